#pragma once
// Waves for the model's tests: sine notes in memory or written as WAV files
// through the library's own writer, opened against a context whose buffer
// size the test chooses.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/url.h"
#include "plugin/wave/wavesource.h"
#include "sampler/wave.h"
#include "sampler/wavecontext.h"
#include "tests/plugin/wave/wavwrite.h"

namespace modelfixture {

struct Note {
    std::uint32_t frames = 1000;
    std::uint8_t channels = 1;
    std::int8_t root = -1;
    std::int8_t fine = 0;
    std::vector<ZEZuvu::Wave::Loop> loops = {};
    std::uint32_t start = 0;
    std::uint32_t end = ~0u; // all frames
};

inline ZEZuvu::Wave::DataInfo infoOf(const Note& n) {
    ZEZuvu::Wave::DataInfo info;
    info.frames = n.frames;
    info.channels = n.channels;
    info.rate = 44100;
    info.bits = 16;
    info.format = ZEZuvu::Wave::AudioFormat::Pcm;
    info.root = n.root;
    info.fine = n.fine;
    info.start = n.start;
    info.end = std::min(n.end, n.frames);
    info.loops = n.loops;
    return info;
}

inline ZEZuvu::Wave::Data sine(std::uint32_t frames, std::uint8_t channels, double hz = 440.0) {
    ZEZuvu::Wave::Data data(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i)
            data.channel(c)[i] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
    return data;
}

inline KRLib::URL urlOf(const std::filesystem::path& p) { return KRLib::URL(KRLib::FS::Filename(p.string())); }

// A wave read from memory, named by its URL.
inline KRLib::Ref<QX::Wave> memoryWave(QX::WaveContext& context, const Note& n = {},
                                       const std::string& url = "file:///nowhere/note.wav") {
    const ZEZuvu::Wave::DataInfo info = infoOf(n);
    ZEZuvu::Wave::File file(std::make_shared<ZEZuvu::Wave::RamSource>(info, sine(n.frames, n.channels)));
    return KRLib::make_ref<QX::Wave>(KRLib::URL(url), std::move(file), context);
}

inline std::filesystem::path writeNote(const std::filesystem::path& path, const Note& n) {
    wavfixture::writeWave(path, infoOf(n), sine(n.frames, n.channels));
    return path;
}

// A wave opened from a file written for it.
inline KRLib::Ref<QX::Wave> fileWave(QX::WaveContext& context, const std::filesystem::path& path, const Note& n) {
    return KRLib::make_ref<QX::Wave>(urlOf(writeNote(path, n)), context);
}

} // namespace modelfixture
