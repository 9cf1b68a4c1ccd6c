/*
 * Gives tests temporary folders, child processes with captured output, and small file helpers.
 * runInChild forks to run a function, while runCommand spawns a program; both send the child's
 * output into pipes, close their own write ends, read through drain() until the end and only then
 * wait for the child. That order matters: the end of a pipe comes only when no write end is open,
 * and a child blocked on a full pipe would never exit.
 */
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qxtest {
namespace {

// Takes over the descriptor and closes it. A read error ends the text just as the end of the pipe
// does.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

} // namespace

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qxdir-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ChildResult runInChild(const std::function<void()>& body) {
    int err[2], out[2];
    if (::pipe(err) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::dup2(out[1], 1);
        ::close(err[0]); ::close(err[1]); ::close(out[0]); ::close(out[1]);
        int code = 0;
        try { body(); } catch (const std::exception& e) {
            std::fprintf(stderr, "uncaught: %s\n", e.what());
            code = 99;
        }
        // _exit runs no exit handlers or static destructors, which belong to the parent's test
        // run, and so flushes no stdio buffers either; this does it by hand.
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(err[1]);
    ::close(out[1]);
    ChildResult result;
    // Standard output is drained after standard error; children in these
    // tests write little, so neither pipe fills.
    result.standardError = drain(err[0]);
    result.standardOutput = drain(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Needs at least the program name in argv. Standard output and standard error share one pipe, so
// output holds both as they arrive. A result of -1 means that the command could not be started,
// with output left untouched, or that a signal ended it.
int runCommand(const std::vector<std::string>& argv, std::string* output) {
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn; the cast only satisfies
    // the C signature.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    if (rc != 0) {
        ::close(pipefd[0]);
        return -1;
    }
    std::string text = drain(pipefd[0]);
    if (output) *output = std::move(text);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Replaces an existing file. A path whose folder does not exist fails to open, and the check after
// the write turns that into an exception.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("could not write " + path.string());
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "";
    std::size_t pos = 0;
    // For "/bin:/usr/bin" the entries are 0 to 4 and 5 to 13; pos then becomes 14, past the size
    // of 13, and the loop ends. Empty entries are skipped.
    while (pos <= list.size()) {
        std::size_t end = list.find(':', pos);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(pos, end - pos);
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        pos = end + 1;
    }
    return false;
}

} // namespace qxtest
