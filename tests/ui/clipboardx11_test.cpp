// The general pasteboard as the X clipboard, checked against xclip under a
// private Xvfb: text copied here pastes in another program and back. The
// half that needs the display runs in a fresh copy of this test binary, as
// the pasteboard chooses its display once per process.
#include "ui/macos/pasteboard.h"

#include "platform/pasteboard/pasteboard.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace KRUi;

namespace clipboardx11_test {

constexpr auto X11Patience = std::chrono::seconds(20);

// A process of ours, quiet, stopped by its id when the object goes.
class Spawned {
public:
    explicit Spawned(std::vector<std::string> const& argv) {
        std::vector<char*> args;
        for (auto const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Spawned() {
        if (pid_ <= 0 || exited()) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Spawned(Spawned const&) = delete;
    Spawned& operator=(Spawned const&) = delete;
    bool exited() {
        if (pid_ <= 0 || done_) return true;
        int status = 0;
        done_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
        return done_;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
};

template <class F>
bool waitFor(F condition) {
    auto const end = std::chrono::steady_clock::now() + X11Patience;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

std::string xclipOut(char const* target) {
    std::string out;
    qxtest::runCommand({"xclip", "-o", "-selection", "clipboard", "-t", target}, &out);
    return out;
}

std::optional<std::string> clipboardText() {
    auto t = Clipboard::get();
    if (!t || !t->supports(DataFlavour::text())) return std::nullopt;
    return std::any_cast<std::string>(t->data(DataFlavour::text()));
}

} // namespace clipboardx11_test

using namespace clipboardx11_test;

TEST(ClipboardX11, TextPastesInAnotherProgramAndBack) {
    if (!qxtest::onPath("Xvfb") || !qxtest::onPath("xclip")) GTEST_SKIP() << "Xvfb or xclip missing";
    std::optional<Spawned> server;
    std::string display;
    for (int n = 73; n < 99 && display.empty(); ++n) {
        std::string const name = ":" + std::to_string(n);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
        server.emplace(std::vector<std::string>{"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "64x64x24"});
        if (waitFor([&] { return server->exited() || std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); }) &&
            !server->exited())
            display = name;
        else
            server.reset();
    }
    if (display.empty()) GTEST_SKIP() << "no X server could be started";
    ::setenv("DISPLAY", display.c_str(), 1);
    std::string output;
    int const rc = qxtest::runCommand(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ClipboardX11Display.*"}, &output);
    ::unsetenv("DISPLAY");
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Runs only under the display the test above provides.
TEST(DISABLED_ClipboardX11Display, RoundTrips) {
    ASSERT_TRUE(pasteboard::x11Connected());

    Clipboard::put(std::make_unique<TextSelection>("Grüße aus Quillo", "<b>Grüße</b>"));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "Grüße aus Quillo");
    EXPECT_EQ(xclipOut("text/html"), "<b>Grüße</b>");
    EXPECT_EQ(clipboardText(), "Grüße aus Quillo"); // still ours

    std::vector<std::string> const paths{"/tmp/a b.wav", "/tmp/kick.aif"};
    Clipboard::put(std::make_unique<SimpleSelection<std::vector<std::string>>>(DataFlavour::file_list(), paths));
    EXPECT_EQ(xclipOut("text/uri-list"), "file:///tmp/a%20b.wav\r\nfile:///tmp/kick.aif\r\n");

    qxtest::TempDir dir;
    qxtest::writeFile(dir / "text", "from xclip ☺");
    {
        Spawned other({"xclip", "-quiet", "-i", "-selection", "clipboard", (dir / "text").string()});
        ASSERT_TRUE(waitFor([] { return clipboardText() == std::optional<std::string>("from xclip ☺"); }));
        auto t = Clipboard::get();
        EXPECT_FALSE(t->supports(DataFlavour::html()));
    }
    qxtest::writeFile(dir / "uris", "# dropped\r\nfile:///home/u/Sample%201.wav\r\nfile://host/x.wav\r\n");
    {
        Spawned other({"xclip", "-quiet", "-i", "-selection", "clipboard", "-t", "text/uri-list", (dir / "uris").string()});
        ASSERT_TRUE(waitFor([] {
            auto t = Clipboard::get();
            return t && t->supports(DataFlavour::file_list());
        }));
        auto const got = std::any_cast<std::vector<std::string>>(Clipboard::get()->data(DataFlavour::file_list()));
        EXPECT_EQ(got, (std::vector<std::string>{"/home/u/Sample 1.wav", "/x.wav"}));
    }
    // Copying again takes the clipboard back from the other program.
    Clipboard::put(std::make_unique<TextSelection>("mine again"));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "mine again");
}
