#pragma once
// The opaque bytes value-model widgets keep in the editor's view state.
// Restoring never fails: a bad or short blob leaves the model as it was.
#include "ui/listmodel.h"
#include "ui/valuemodel.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace KRLib::IO { class Reader; }

namespace KRUi {

using ModelState = std::vector<std::uint8_t>;

// The text form of the value.
std::optional<ModelState> save_model_state(ValueModel const& model);
// The number, 8 bytes little-endian.
std::optional<ModelState> save_model_state(NumberModel const& model);
// Lists keep no state: no blob at all.
std::optional<ModelState> save_model_state(ListModel const& model);

void restore_model_state(ModelState const& bytes, ValueModel& model);
void restore_model_state(ModelState const& bytes, NumberModel& model);
void restore_model_state(ModelState const& bytes, ListModel& model);

// The bytes of a component's view state, read to the end of the stream.
ModelState read_model_state(KRLib::IO::Reader& in);

} // namespace KRUi
