// qxwave: inspect a wave file, or dump its frames as raw interleaved 32-bit
// floats exactly as the wave source delivers them.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/coresupport.h"
#include "foundation/stream.h"
#include "foundation/ustring.h"
#include "plugin/wave/wavesource.h"
#include "tools/qxwave/analyze.h"

namespace {

using namespace ZEZuvu::Wave;

const char* formatName(AudioFormat f) {
    switch (f) {
    case AudioFormat::Pcm8: return "Pcm8";
    case AudioFormat::Pcm: return "Pcm";
    case AudioFormat::Float: return "Float";
    default: return "Unspecified";
    }
}

int info(const std::string& path) {
    KRLib::FS::Filename name(path);
    File file(name);
    const DataInfo& d = file.info();
    std::cout << "parser: " << KRLib::fourcc_text(d.type) << "\n"
              << "format: " << formatName(d.format) << " " << d.bits << " bits\n"
              << "rate: " << d.rate << "\n"
              << "channels: " << unsigned(d.channels) << "\n"
              << "frames: " << d.frames << "\n"
              << "root: " << int(d.root) << "\n"
              << "fine: " << int(d.fine) << "\n"
              << "markers: " << d.start << " " << d.end << "\n"
              << "tempo: " << d.tempo << "\n";
    if (d.bounds)
        std::cout << "bounds: " << int(d.bounds->lowKey) << " " << int(d.bounds->highKey) << " "
                  << int(d.bounds->lowVel) << " " << int(d.bounds->highVel) << "\n";
    for (const Loop& l : d.loops) {
        std::cout << (l.slice() ? "slice: " : "loop: ") << LoopBase::ModeNames[l.mode] << " " << l.start << " "
                  << l.end << " xfade " << l.xfade << " repeat " << l.repeat << " name " << l.name << "\n";
    }
    return 0;
}

int dump(const std::string& path, const std::string& out) {
    KRLib::FS::Filename name(path);
    File file(name);
    const DataInfo& d = file.info();
    KRLib::IO::FileOutStream output{KRLib::FS::Filename(out)};
    std::vector<float> frames;
    file.source()->process(
        [&](const Data& data, unsigned offset, unsigned count) {
            frames.resize(std::size_t(count) * d.channels);
            for (unsigned i = 0; i < count; ++i)
                for (unsigned c = 0; c < d.channels; ++c) frames[std::size_t(i) * d.channels + c] = data.channel(c)[offset + i];
            for (float& f : frames) f = KRLib::IO::convert_order<KRLib::IO::LE>(f);
            output.write(frames.data(), frames.size() * sizeof(float));
            return true;
        },
        0, 0xFFFFFFFFu);
    output.flush();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "info") return info(args[1]);
        if (args.size() == 3 && args[0] == "dump") return dump(args[1], args[2]);
        if (args.size() == 2 && args[0] == "analyze") return QXWave::analyze(args[1], std::cout);
    } catch (...) {
        std::cerr << "qxwave: " << std::current_exception() << "\n";
        return 1;
    }
    std::cerr << "usage: qxwave info FILE\n       qxwave dump FILE OUT.f32\n       qxwave analyze FILE\n";
    return 2;
}
