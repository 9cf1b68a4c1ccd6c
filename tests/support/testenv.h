#pragma once
// Shared helpers of the test binaries.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qxtest {

// A fresh folder under the test's temporary root, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
private:
    std::filesystem::path path_;
};

// Runs `body` in a forked child and reports how it ended and what it wrote
// to standard error. For code that reads process-wide state once (the
// environment, static loggers) and must be seen from a clean start.
struct ChildResult {
    int exitCode = -1; // -1 when the child died of a signal
    std::string standardError;
    std::string standardOutput;
};
ChildResult runInChild(const std::function<void()>& body);

// Runs a command line (no shell) and returns its exit code.
int runCommand(const std::vector<std::string>& argv, std::string* output = nullptr);

// Whether an executable of that name stands in one of the PATH folders.
bool onPath(const std::string& tool);

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

} // namespace qxtest
