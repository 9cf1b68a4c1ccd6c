/*
 * Opens a URL by running xdg-open with the absolute URL as its one argument, and waits for it to
 * exit. Failure to start and a nonzero exit both report kLSApplicationNotFoundErr.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "platform/corefoundation/CFURL.h"
#include "platform/corefoundation/LaunchServices.h"
#include "platform/corefoundation/cfstring_impl.h"

extern char** environ;

extern "C" OSStatus LSOpenCFURLRef(CFURLRef url, CFURLRef* launchedURL) {
    if (launchedURL) *launchedURL = nullptr;
    CFURLRef absolute = CFURLCopyAbsoluteURL(url);
    if (!absolute) return -50;
    std::string text = cf::text(CFURLGetString(absolute));
    CFRelease(absolute);
    char program[] = "xdg-open";
    char* argv[] = {program, text.data(), nullptr};
    pid_t pid;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return kLSApplicationNotFoundErr;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated so the child is still collected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kLSApplicationNotFoundErr;
}
