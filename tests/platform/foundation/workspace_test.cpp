/*
 * Checks that opening a URL runs xdg-open from PATH and reports its success or failure. PATH is
 * changed in a child process, which leaves the test program's own environment alone and hands the
 * verdict back as its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "platform/foundation/workspace.h"
#include "tests/support/testenv.h"

namespace {

// A stand-in opener on PATH records its arguments, one a line, which proves
// that the URL arrives as one argument without a shell's interpretation.
TEST(Workspace, OpensUrlWithXdgOpenWithoutAShell) {
    qxtest::TempDir dir;
    const auto log = dir / "args.txt";
    // The script's last command sets its exit status: 1 when the first argument is "fail",
    // otherwise 0.
    qxtest::writeFile(dir / "xdg-open",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                          "'; done\n[ \"$1\" != fail ]\n");
    ::chmod((dir / "xdg-open").c_str(), 0755);
    auto result = qxtest::runInChild([&] {
        ::setenv("PATH", dir.path().c_str(), 1);
        const bool ok = NSWorkspaceOpenURL("file:///a b/$(touch x);c.wav");
        const bool failed = !NSWorkspaceOpenURL("fail");
        std::exit(ok && failed ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(qxtest::readFile(log), "file:///a b/$(touch x);c.wav\nfail\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(Workspace, MissingOpenerFails) {
    qxtest::TempDir dir;
    auto result = qxtest::runInChild([&] {
        ::setenv("PATH", dir.path().c_str(), 1);
        // The folder on PATH is empty, so a false result is the pass and exits with 0.
        std::exit(NSWorkspaceOpenURL("http://example.org/") ? 1 : 0);
    });
    EXPECT_EQ(result.exitCode, 0);
}

} // namespace
