/*
 * Reads one parameter change from its command line text and plays a list of them out over a
 * render. The schedule turns seconds into frames once, sorts them, and then only moves forward:
 * each call sets what has come due and shortens the block so that the next change falls on a
 * block's start.
 */
#include "host/params.h"

#include "host/status.h"
#include "tools/cli/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace qxhost {

namespace {

template <class T>
bool whole(std::string const& text, T& out) {
    // The number must use up the whole text: "12x" stops early and an empty text fails.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

ParamChange parseParam(std::string const& text) {
    const auto fail = [&] { return QXCli::UsageError("Bad value for --param: '" + text + "' (INDEX=VALUE[@SECONDS])"); };
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) throw fail();
    const std::size_t at = text.find('@', eq);
    const std::string index = text.substr(0, eq);
    const std::string value = text.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1);
    ParamChange c;
    unsigned long long i = 0;
    double v = 0, s = 0;
    if (!whole(index, i) || i > 0xFFFFFFFFull || !whole(value, v) || !std::isfinite(v)) throw fail();
    if (!(v >= 0 && v <= 1))
        throw QXCli::UsageError("Bad value for --param: '" + text + "' (a normalised value 0 to 1)");
    // An "@" with nothing after it is refused, as the empty text is no number.
    if (at != std::string::npos && (!whole(text.substr(at + 1), s) || !(s >= 0 && s <= 3600))) throw fail();
    c.index = AudioUnitParameterID(i);
    c.value = AudioUnitParameterValue(v);
    c.seconds = s;
    return c;
}

ParamSchedule::ParamSchedule(std::vector<ParamChange> changes, double rate) {
    for (ParamChange const& c : changes) due_.push_back({std::uint64_t(std::llround(c.seconds * rate)), c});
    std::stable_sort(due_.begin(), due_.end(), [](Due const& a, Due const& b) { return a.frame < b.frame; });
}

std::uint32_t ParamSchedule::apply(AudioUnit unit, std::uint64_t frame, std::uint32_t frames) {
    for (; next_ < due_.size() && due_[next_].frame <= frame; ++next_) {
        ParamChange const& c = due_[next_].change;
        check(AudioUnitSetParameter(unit, c.index, kAudioUnitScope_Global, 0, c.value, 0),
              "AudioUnitSetParameter(" + std::to_string(c.index) + ")");
    }
    // The loop has passed everything due by `frame`, so the difference is at least 1. At frame
    // 71936 with a change at 72000, a block of 512 is cut to 64.
    if (next_ < due_.size()) frames = std::uint32_t(std::min<std::uint64_t>(frames, due_[next_].frame - frame));
    return frames;
}

} // namespace qxhost
