// The tests' private X server: servers started side by side get displays
// of their own with the screen asked for, programs run against them see
// that display while the test's own DISPLAY stays, and a server is gone
// with its object.
#include "platform/pasteboard/pasteboardx11.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>
#undef None

namespace {

std::optional<std::string> xvfbDisplayVariable() {
    char const* v = std::getenv("DISPLAY");
    return v ? std::optional<std::string>(v) : std::nullopt;
}

struct XvfbScreen {
    int width = 0, height = 0;
};

// A bare connection to the server's socket, which reads the end of the
// stream once the server is gone (another server may take the same display
// number at once, so the name alone tells nothing).
int xvfbSocketTo(std::string const& name) {
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string const path = "/tmp/.X11-unix/X" + name.substr(1);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool xvfbClosed(int fd) {
    bool closed = false;
    qxtest::waitFor([&] {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c;
        closed = ::read(fd, &c, 1) <= 0;
        return true;
    });
    ::close(fd);
    return closed;
}

std::optional<XvfbScreen> xvfbScreenOf(std::string const& name) {
    Display* d = pasteboard::x11::openDisplay(name.c_str());
    if (!d) return std::nullopt;
    XvfbScreen s{DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    XCloseDisplay(d);
    return s;
}

TEST(PrivateXServer, ServersSideBySideTakeTheirOwnDisplaysAndGoWithTheirObjects) {
    if (!qxtest::onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    int firstSocket = -1, secondSocket = -1;
    {
        qxtest::PrivateXServer first("320x200x24");
        qxtest::PrivateXServer second("64x48x24");
        ASSERT_TRUE(first.running()) << first.problem();
        ASSERT_TRUE(second.running()) << second.problem();
        EXPECT_NE(first.name(), second.name());
        EXPECT_EQ(first.name().front(), ':');

        auto const a = xvfbScreenOf(first.name()), b = xvfbScreenOf(second.name());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->width, 320);
        EXPECT_EQ(a->height, 200);
        EXPECT_EQ(b->width, 64);
        EXPECT_EQ(b->height, 48);
        firstSocket = xvfbSocketTo(first.name());
        secondSocket = xvfbSocketTo(second.name());
        ASSERT_GE(firstSocket, 0);
        ASSERT_GE(secondSocket, 0);
    }
    EXPECT_TRUE(xvfbClosed(firstSocket)) << "the server outlived its object";
    EXPECT_TRUE(xvfbClosed(secondSocket)) << "the server outlived its object";
}

TEST(PrivateXServer, ProgramsSeeItsDisplayAndTheTestKeepsItsOwn) {
    if (!qxtest::onPath("Xvfb") || !qxtest::onPath("printenv")) GTEST_SKIP() << "Xvfb or printenv missing";
    qxtest::PrivateXServer server("64x48x24");
    ASSERT_TRUE(server.running()) << server.problem();
    std::optional<std::string> const before = xvfbDisplayVariable();
    // With and without a DISPLAY of the test's own.
    for (std::optional<std::string> const& own : {std::optional<std::string>(":977"), std::optional<std::string>()}) {
        if (own) ::setenv("DISPLAY", own->c_str(), 1);
        else ::unsetenv("DISPLAY");
        std::string output;
        EXPECT_EQ(server.run({"printenv", "DISPLAY"}, &output), 0);
        EXPECT_EQ(output, server.name() + "\n");
        EXPECT_EQ(xvfbDisplayVariable(), own);
        {
            qxtest::DisplayVariable set(server.name());
            EXPECT_EQ(xvfbDisplayVariable(), server.name());
        }
        EXPECT_EQ(xvfbDisplayVariable(), own);
    }
    if (before) ::setenv("DISPLAY", before->c_str(), 1);
    else ::unsetenv("DISPLAY");
}

TEST(PrivateXServer, AProgramThatCannotRunHasExitedAtOnce) {
    qxtest::BackgroundProcess missing({"qx-no-such-program-here"});
    EXPECT_TRUE(missing.exited());
    missing.stop(); // and stopping it is harmless
}

// A server blocked on a client that stopped reading leaves SIGTERM pending:
// a teardown that waited for it hung a whole test run.
TEST(PrivateXServer, AProcessThatIgnoresTermIsKilledAfterTheGrace) {
    qxtest::TempDir dir;
    auto const log = (dir.path() / "log").string();
    qxtest::BackgroundProcess deaf({"sh", "-c", "trap '' TERM; echo deaf; exec sleep 60"}, -1, log);
    // Signalled before its trap is set, it would end by the SIGTERM itself.
    ASSERT_TRUE(qxtest::waitFor([&] { return qxtest::readFile(log).find("deaf") != std::string::npos; }));
    deaf.stop(0.2);
    EXPECT_EQ(deaf.state(), "killed by signal 9");
}

} // namespace
