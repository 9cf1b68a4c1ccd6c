/*
 * Saves and restores an instance's host state. An installed codec takes over both directions;
 * without one, the state is a tag, a length-prefixed preset name and one double per parameter, in
 * parameter order.
 */
#include "sampler/quillo.h"

#include "foundation/stream.h"

#include <array>
#include <cstring>

namespace QX {

namespace {
constexpr std::array<char, 4> kStateTag = {'Q', 'X', 'S', '0'};
constexpr std::uint32_t kMaxStateName = 4096;
Quillo::StateCodec state_codec{nullptr, nullptr};
} // namespace

void Quillo::installStateCodec(StateCodec codec) { state_codec = codec; }

bool Quillo::storeChunk(KRLib::IO::OutStream& out, std::string const& path, bool bank) const {
    if (state_codec.store) return state_codec.store(*this, out, path, bank);
    out.write(kStateTag.data(), kStateTag.size());
    // Cutting the name to 4096 bytes keeps the stored length within what loadChunk accepts.
    const std::uint32_t n = std::uint32_t(std::min<std::size_t>(presetName_.size(), kMaxStateName));
    out.write(&n, sizeof n);
    out.write(presetName_.data(), n);
    for (int i = 0; i < parameters()->size(); ++i) {
        const double x = parameters()->value(i);
        out.write(&x, sizeof x);
    }
    return true;
}

bool Quillo::loadChunk(KRLib::IO::InStream& in, std::string const& path, bool bank) {
    if (state_codec.load) return state_codec.load(*this, in, path, bank);
    std::array<char, 4> tag{};
    std::uint32_t n = 0;
    if (in.read(tag.data(), tag.size()) != tag.size() || tag != kStateTag) return false;
    if (in.read(&n, sizeof n) != sizeof n || n > kMaxStateName) return false;
    std::string name(n, '\0');
    if (in.read(name.data(), n) != n) return false;
    // The stream carries no value count, so a state with fewer values than there are parameters
    // now is refused.
    std::vector<double> values(std::size_t(parameters()->size()));
    for (double& x : values)
        if (in.read(&x, sizeof x) != sizeof x) return false;
    // Nothing changes before the whole state is read: a failed load leaves name and parameters
    // alone.
    presetName_ = name;
    for (std::size_t i = 0; i < values.size(); ++i) parameters()->value(int(i), values[i]);
    return true;
}

} // namespace QX
