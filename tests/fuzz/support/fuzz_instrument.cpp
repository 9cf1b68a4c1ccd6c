/*
 * Gives instrument importers a folder of sample files and a way to load waves. The first call to
 * instrumentFile builds the folder, later calls reuse it, and it is deleted when the process
 * destroys its static objects. instrumentSources does not build it; the loader it returns makes a
 * new wave object on every call, all with one shared context.
 */
#include "tests/fuzz/support/fuzz_instrument.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "foundation/filename.h"
#include "sampler/wave.h"
#include "sampler/wavecontext.h"

namespace qxfuzz {

namespace {

namespace fs = std::filesystem;

void putU32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}
void putU16(std::string& s, std::uint16_t v) {
    s += char(v);
    s += char(v >> 8);
}

// A mono 16-bit WAV of a short ramp.
std::string smallWave(std::uint32_t frames) {
    std::string fmt, data;
    putU16(fmt, 1);
    putU16(fmt, 1);
    putU32(fmt, 8000);
    putU32(fmt, 16000);
    putU16(fmt, 2);
    putU16(fmt, 16);
    for (std::uint32_t i = 0; i < frames; ++i) putU16(data, std::uint16_t(std::int16_t((i * 397) % 20000 - 10000)));
    std::string body = "WAVEfmt ";
    putU32(body, std::uint32_t(fmt.size()));
    body += fmt + "data";
    putU32(body, std::uint32_t(data.size()));
    body += data;
    std::string riff = "RIFF";
    // The body is 36 bytes plus two per frame, so 400 frames give a RIFF size of 836.
    putU32(riff, std::uint32_t(body.size()));
    return riff + body;
}

void write(const fs::path& p, const std::string& bytes) {
    // An output stream makes no directories, so without this "Samples/a.wav" could not be written.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Folder {
    fs::path path;
    // The process id keeps fuzz processes that run side by side out of each other's folder.
    Folder() : path(fs::temp_directory_path() / ("qxfuzz-instrument-" + std::to_string(::getpid()))) {
        write(path / "a.wav", smallWave(400));
        write(path / "b.wav", smallWave(50));
        write(path / "Samples/a.wav", smallWave(120));
        write(path / "inc.sfz", "<region> sample=b.wav lokey=10 loop_mode=loop_continuous\n#define $K 64\n");
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}

} // namespace

std::string instrumentFile(const std::string& name) { return (folder().path / name).string(); }

QX::SFZSources instrumentSources() {
    // Static, so it still exists when the loader runs after this function has returned, and the
    // lambda needs no capture for it.
    static QX::DeferredWaveContext context;
    QX::SFZSources sources;
    sources.loadWave = [](const std::string& file) {
        return KRLib::make_ref<QX::Wave>(KRLib::URL(KRLib::FS::Filename(file)), context);
    };
    return sources;
}

} // namespace qxfuzz
