#pragma once
// Destructive edits of a wave through a transform over its source: each
// operation reads the source and produces the new wave as the transform's
// result (a new memory source, or data streamed into a sink). The source
// is never written, so a failure part-way leaves the wave as it was.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "plugin/wave/wavedata.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class Processing {
public:
    // Frames handed to block functions at a time by the transforms.
    static constexpr unsigned BlockFrames = 1024;

    explicit Processing(Transform& transform, std::optional<Range> range = std::nullopt);

    std::shared_ptr<Source> range_transform(const BlockFunction& block);
    std::shared_ptr<Source> normalize();
    std::shared_ptr<Source> boost(float factor);
    std::shared_ptr<Source> trim();
    std::shared_ptr<Source> cut();
    std::shared_ptr<Source> reverse();
    std::shared_ptr<Source> dc_remove();
    std::shared_ptr<Source> mono2stereo();
    std::shared_ptr<Source> stereo2mono();
    std::shared_ptr<Source> swap_channels();
    std::shared_ptr<Source> fade_in();
    std::shared_ptr<Source> fade_out();

    // The indices of the source's loops that the last result holds, in the
    // order of its list: a cut or trim drops some and moves the rest up,
    // and whoever played a loop follows it by these.
    const std::vector<std::size_t>& keptLoops() const noexcept { return kept_; }

private:
    // Markers instead of a range that covers the whole wave.
    Range editRange() const;
    std::shared_ptr<Source> gain(float factor);

    Transform* transform_;
    const DataInfo* info_;
    Range range_;
    std::vector<std::size_t> kept_;
};

} // namespace ZEZuvu::Wave
