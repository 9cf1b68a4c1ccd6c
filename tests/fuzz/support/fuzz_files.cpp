/*
 * Turns one fuzz input into a set of named files on disk, and builds a small WAV in memory.
 * splitFiles cuts the input at marker lines and replaces unacceptable names; ScratchFolder then
 * writes the set into a fresh temporary directory that its destructor removes. The set holds at
 * least the main file, even for an empty input.
 */
#include "tests/fuzz/support/fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace qxfuzz {

namespace {

constexpr std::string_view FileMarker = "\n--8<-- ";
constexpr std::size_t MostFiles = 16;
constexpr std::size_t LongestName = 64;

bool acceptableName(std::string_view name) {
    // No slash is allowed and no leading dot, so "..", "/etc/x" and hidden names all fail and an
    // accepted name stays directly inside the folder.
    if (name.empty() || name.size() > LongestName || name[0] == '.') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return true;
}

void putU32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

void putU16(std::string& s, std::uint16_t v) {
    s += char(v);
    s += char(v >> 8);
}

} // namespace

std::vector<InputFile> splitFiles(std::string_view input, const std::string& mainName) {
    std::vector<InputFile> files{{mainName, {}}};
    std::size_t at = 0;
    for (;;) {
        // Once 16 files exist no marker is looked for, so the last file takes the whole rest,
        // markers included. For "A\n--8<-- b\nB" the marker is at 1, the name at 9, and the next
        // file starts at 11.
        const std::size_t marker = files.size() < MostFiles ? input.find(FileMarker, at) : std::string_view::npos;
        files.back().bytes.assign(input.substr(at, marker == std::string_view::npos ? std::string_view::npos : marker - at));
        if (marker == std::string_view::npos) break;
        const std::size_t nameAt = marker + FileMarker.size();
        const std::size_t end = input.find('\n', nameAt);
        const std::string_view name = input.substr(nameAt, end == std::string_view::npos ? end : end - nameAt);
        files.push_back({acceptableName(name) ? std::string(name) : "file" + std::to_string(files.size()), {}});
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return files;
}

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qxfuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern is the real path only after this call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScratchFolder::write(const std::string& name, std::string_view bytes) const {
    std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void ScratchFolder::write(const std::vector<InputFile>& files) const {
    for (const InputFile& f : files) write(f.name, f.bytes);
}

std::string smallWave(unsigned frames) {
    std::string fmt, data;
    putU16(fmt, 1);
    putU16(fmt, 1);
    putU32(fmt, 8000);
    putU32(fmt, 16000);
    putU16(fmt, 2);
    putU16(fmt, 16);
    // The unsigned subtraction wraps and the cast brings it back: i = 0 gives -10000, i = 50 gives
    // 9850, and i = 51 starts again at -9753.
    for (unsigned i = 0; i < frames; ++i) putU16(data, std::uint16_t(std::int16_t((i * 397) % 20000 - 10000)));
    std::string body = "WAVEfmt ";
    putU32(body, std::uint32_t(fmt.size()));
    body += fmt + "data";
    putU32(body, std::uint32_t(data.size()));
    body += data;
    std::string riff = "RIFF";
    putU32(riff, std::uint32_t(body.size()));
    return riff + body;
}

} // namespace qxfuzz
