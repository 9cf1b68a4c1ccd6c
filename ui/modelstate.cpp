#include "ui/modelstate.h"

#include "foundation/stream.h"

#include <string>

namespace KRUi {

std::optional<ModelState> save_model_state(ValueModel const& model) {
    std::string const text = model.value().text();
    return ModelState(text.begin(), text.end());
}

std::optional<ModelState> save_model_state(NumberModel const& model) {
    auto const n = static_cast<std::uint64_t>(model.typeValue());
    ModelState out(8);
    for (int i = 0; i < 8; ++i) out[std::size_t(i)] = std::uint8_t(n >> (8 * i));
    return out;
}

std::optional<ModelState> save_model_state(ListModel const&) { return std::nullopt; }

void restore_model_state(ModelState const& bytes, ValueModel& model) {
    try {
        model.value(Value(std::string(bytes.begin(), bytes.end())));
    } catch (...) {
        // A stale blob is not worth an error: the model keeps its value.
    }
}

void restore_model_state(ModelState const& bytes, NumberModel& model) {
    if (bytes.size() < 8) return;
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = n << 8 | bytes[std::size_t(i)];
    try {
        model.typeValue(static_cast<long long>(n));
    } catch (...) {
    }
}

void restore_model_state(ModelState const&, ListModel&) {}

ModelState read_model_state(KRLib::IO::Reader& in) {
    ModelState bytes;
    std::int64_t const n = in.avail();
    if (n <= 0) return bytes;
    bytes.resize(std::size_t(n));
    in.readx(bytes.data(), bytes.size());
    return bytes;
}

} // namespace KRUi
