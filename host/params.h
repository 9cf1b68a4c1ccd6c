#pragma once
// Host automation from the command line: "--param INDEX=VALUE[@SECONDS]"
// sets a parameter's normalized value through the Audio Unit parameter
// call at that time of the render, the block split where it falls.
#include "platform/audiounit/AudioUnit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct ParamChange {
    AudioUnitParameterID index = 0;
    AudioUnitParameterValue value = 0;
    double seconds = 0;
};

// "5=0.25@1.5": a normalised value 0 to 1; a missing "@SECONDS" means the
// start. QXCli::UsageError for any other text.
ParamChange parseParam(std::string const& text);

// The changes of one render in time order, handed out as the render
// reaches them.
class ParamSchedule {
public:
    ParamSchedule(std::vector<ParamChange> changes, double rate);

    // Sets every change due at or before `frame` and returns how many of
    // the `frames` that follow may be rendered before the next one. A
    // refused change raises CallFailed with the unit's status.
    std::uint32_t apply(AudioUnit unit, std::uint64_t frame, std::uint32_t frames);

private:
    struct Due {
        std::uint64_t frame;
        ParamChange change;
    };
    std::vector<Due> due_;
    std::size_t next_ = 0;
};

} // namespace qxhost
