#pragma once
// The splitting job of one take, on a worker thread of its own: it reads
// the take's chunk stream, cuts one wave per note of the sequence (or one
// wave of the whole take), writes each to a temporary WAV file, opens it as
// a new wave and names it from the preset's pattern.
#include "sampler/recorder.h"

#include <optional>
#include <string>
#include <string_view>

namespace QX::recorder_job {

// What the recorder hands to the worker at the take's first block.
struct Take {
    std::recursive_mutex* lock = nullptr; // the plug-in lock
    WaveContext* context = nullptr;
    double samplerate = 0;
    Sampler::Result previous;
    int latency = 0;
    std::optional<Sampler::SequenceProcessor> sequence;
    std::shared_ptr<Sampler::ChunkStream> stream;
    SamplerPreset preset;
    bool octave = true; // the user setting that makes the layout move roots by octaves
};

Sampler::Waves split(Take& take);

// Sets the header's root key and key/velocity zone for a cut of the step
// (none: the whole take) and returns the name the pattern gives it.
std::string name_cut(ZEZuvu::Wave::DataInfo& header, std::string_view pattern,
                     Sampler::SequenceProcessor::Step const* step, SamplerPreset::Sequence const& sequence);

// An absolute file-name pattern inside the temporary folder ($TMPDIR, or
// /tmp when that is not a folder): separators, control characters and ":"
// become "_", a name of dots only is prefixed, long names are cut.
std::string temp_pattern(std::string_view name);

} // namespace QX::recorder_job
