/*
 * Runs the opener as a child process and blocks until it exits, turning its exit status into the
 * result.
 */
#include "platform/foundation/workspace.h"

#include <cerrno>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

bool NSWorkspaceOpenURL(const std::string& url) {
    if (url.empty()) return false;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // A signal may interrupt the wait; retrying on EINTR still collects the child's status.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
