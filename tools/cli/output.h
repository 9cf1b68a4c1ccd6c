#pragma once
// Output files of the tools. A path names what the user means: relative to
// the working folder, through a symbolic link to its target. A regular file
// (or a new name) is replaced only by a complete file: the bytes go to a
// temporary file beside it, which is renamed over it at the end and removed
// on every failure. Anything else that stands at the path (a device node, a
// pipe) is written through, never replaced; a folder is refused.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace QXCli {

// An input file named on the command line: std::runtime_error "The file
// PATH does not exist" (or "cannot be read"). A folder passes.
void checkInput(std::string const& path);

// An input that is read as a file: a folder there is std::runtime_error
// "Cannot read PATH: it is a folder" (its size as a file means nothing).
void checkFile(std::string const& path);

// The whole of a file, read in large pieces (a pipe too): std::runtime_error
// "Cannot open PATH" or "Cannot read PATH".
std::vector<std::uint8_t> readFile(std::string const& path);

// Whether the path names the file standard output goes to (/dev/stdout, a
// file standard output was sent to): what a command says of its work then
// goes to standard error, not into the output.
bool isStandardOutput(std::string const& path);

// The absolute path an output option means. A folder to write into that
// does not exist is a UsageError naming it, as is a path naming a folder.
std::string outputPath(std::string const& path);

// A file named on the command line, by the option (or the word of the
// usage) that names it.
struct NamedFile {
    std::string option;
    std::string path;
};

// The files of one command are told apart before any work: two outputs
// that are one file (by any spelling, link or hard link) would each
// replace the other, and an output that is one of the inputs would replace
// what the command reads. Either is a UsageError naming both options.
// Outputs written through (a device, a pipe) may be shared; empty paths
// are passed over.
void checkDistinct(std::vector<NamedFile> const& outputs, std::vector<NamedFile> const& inputs = {});

// One output file in two steps, so several outputs of a command either all
// appear or none replaces what was there: `stage` writes the bytes (to the
// temporary file, or holds them for a device), `commit` puts them in place.
// An output dropped without its commit leaves nothing behind.
class Output {
public:
    // A folder where no file can be made is found out here: std::runtime_error
    // "Cannot write PATH: reason".
    explicit Output(std::string const& path);
    ~Output();
    Output(Output const&) = delete;
    Output& operator=(Output const&) = delete;

    std::string const& path() const { return path_; }
    // Throws std::runtime_error "Cannot write PATH: reason".
    void stage(std::span<const std::uint8_t> bytes);
    // Stages a file in pieces, so a long one is never whole in memory:
    // `append` adds to the end of what is staged, `overwrite` replaces bytes
    // staged already (a header whose sizes are known at the end). A device
    // holds the pieces until the commit. Same errors as `stage`.
    void append(std::span<const std::uint8_t> bytes);
    void overwrite(std::uint64_t at, std::span<const std::uint8_t> bytes);
    void commit();

private:
    std::string path_;   // as the user gave it, for messages
    std::string target_; // what the links lead to
    std::string temp_;   // the temporary file while staged
    int fd_ = -1;        // the temporary file while pieces are staged
    int staged_ = -1;    // where a signal finds the temporary file
    bool through_ = false;
    std::vector<std::uint8_t> held_;

    void fail(int reason);
    void close();
};

// A signal that ends the process (SIGINT, SIGTERM, SIGHUP) removes the
// temporary files of the outputs staged then, and ends it as it would
// have; one the process ignores stays ignored. Called once at the start.
void removeStagedOnSignals();

// Stages and commits one output.
void writeFile(std::string const& path, std::span<const std::uint8_t> bytes);

} // namespace QXCli
