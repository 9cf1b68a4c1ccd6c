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
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/qxwave/analyze.h"

namespace {

using namespace ZEZuvu::Wave;

// A value without a case of its own takes the default, so the result is a static string and not
// null.
const char* formatName(AudioFormat f) {
    switch (f) {
    case AudioFormat::Pcm8: return "Pcm8";
    case AudioFormat::Pcm: return "Pcm";
    case AudioFormat::Float: return "Float";
    default: return "Unspecified";
    }
}

int info(const std::string& path) {
    QXCli::checkInput(path);
    KRLib::FS::Filename name(path);
    File file(name);
    const DataInfo& d = file.info();
    // The casts make small integers print as numbers: a stream writes a char-sized integer as a
    // character, so an uncast root of 60 could come out as "<".
    std::cout << "parser: " << KRLib::fourcc_text(d.type) << "\n"
              << "format: " << formatName(d.format) << " " << d.bits << " bits\n"
              << "rate: " << d.rate << "\n"
              << "channels: " << unsigned(d.channels) << "\n"
              << "frames: " << d.frames << "\n"
              << "root: " << int(d.root) << "\n"
              << "fine: " << int(d.fine) << "\n"
              << "markers: " << d.start << " " << d.end << "\n"
              << "tempo: " << d.tempo << "\n";
    // Bounds are optional, and without them the line is left out, so the number of output lines
    // varies.
    if (d.bounds)
        std::cout << "bounds: " << int(d.bounds->lowKey) << " " << int(d.bounds->highKey) << " "
                  << int(d.bounds->lowVel) << " " << int(d.bounds->highVel) << "\n";
    // Slices and loops share one list and print in its order; the first word tells them apart. The
    // mode indexes ModeNames directly and must be a valid index.
    for (const Loop& l : d.loops) {
        std::cout << (l.slice() ? "slice: " : "loop: ") << LoopBase::ModeNames[l.mode] << " " << l.start << " "
                  << l.end << " xfade " << l.xfade << " repeat " << l.repeat << " name " << l.name << "\n";
    }
    return 0;
}

// Collects the entire dump in memory, 4 bytes per sample, so 48000 stereo frames take 384000
// bytes. An exception during parsing or processing leaves before stage() and commit() are reached.
int dump(const std::string& path, const std::string& out) {
    QXCli::checkInput(path);
    QXCli::checkDistinct({{"OUT.f32", out}}, {{"FILE", path}});
    QXCli::Output target(out);
    KRLib::FS::Filename name(path);
    File file(name);
    const DataInfo& d = file.info();
    KRLib::IO::ByteStream output;
    std::vector<float> frames;
    file.source()->process(
        [&](const Data& data, unsigned offset, unsigned count) {
            // The count is widened before multiplying so that the product doesn't wrap in 32 bits.
            // The vector's capacity is reused from block to block.
            frames.resize(std::size_t(count) * d.channels);
            // Interleaves the separate channel arrays: with 2 channels, channel 1 of frame 3 goes
            // to index 3 * 2 + 1 = 7. Reading starts at offset, writing at 0.
            for (unsigned i = 0; i < count; ++i)
                for (unsigned c = 0; c < d.channels; ++c) frames[std::size_t(i) * d.channels + c] = data.channel(c)[offset + i];
            for (float& f : frames) f = KRLib::IO::convert_order<KRLib::IO::LE>(f);
            output.write(frames.data(), frames.size() * sizeof(float));
            return true;
        },
        0, 0xFFFFFFFFu);
    output.flush();
    target.stage(output.data());
    target.commit();
    return 0;
}

const char* const Usage =
    "usage: qxwave info FILE\n"
    "       qxwave dump FILE OUT.f32\n"
    "       qxwave analyze FILE\n"
    "  info: the wave's format, rate, channels, frames, root, markers and loops\n"
    "  dump: its frames as raw interleaved 32-bit floats, as the wave source delivers them\n"
    "  analyze: pitch and loop analysis of the wave\n";

// Matches command and word count together, then sorts out the errors: "dump a.wav" has two words,
// fits no branch and, as a known command, ends in the wrong-number error.
int body(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    QXCli::Args a(args);
    while (a.next()) {
        if (!a.word()) a.unknown();
        words.push_back(a.current());
    }
    if (words.empty()) throw QXCli::UsageError("A command is needed");
    const std::string& command = words[0];
    if (command == "info" && words.size() == 2) return info(words[1]);
    if (command == "dump" && words.size() == 3) return dump(words[1], words[2]);
    if (command == "analyze" && words.size() == 2) {
        // Unlike info() and dump(), analyze() doesn't check its path itself.
        QXCli::checkInput(words[1]);
        return QXWave::analyze(words[1], std::cout);
    }
    if (command != "info" && command != "dump" && command != "analyze") throw QXCli::UsageError("Unknown command " + command);
    throw QXCli::UsageError("Wrong number of files for " + command);
}

} // namespace

int main(int argc, char** argv) { return QXCli::run(argc, argv, "qxwave", Usage, body); }
