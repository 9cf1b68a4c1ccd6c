#pragma once
// Inputs of several files: what breaks readers of outside data most often
// comes in sets (an instrument with its includes and samples, a document
// with its waves and icon). One fuzz input holds a set: the bytes up to the
// first marker line are the main file, and each line
//   --8<-- NAME
// starts a file of that name (letters, digits, ".", "-" and "_", not
// starting with a dot, at most 64 bytes; at most 16 files). The files are
// written into a private folder that goes, with all it holds, when the
// folder object does.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qxfuzz {

struct InputFile {
    std::string name;
    std::string bytes;
};

std::vector<InputFile> splitFiles(std::string_view input, const std::string& mainName);

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, std::string_view bytes) const;
    void write(const std::vector<InputFile>& files) const;

private:
    std::filesystem::path path_;
};

// A mono 16-bit WAV of a short ramp, for samples an input names but does
// not carry.
std::string smallWave(unsigned frames);

} // namespace qxfuzz
