// The general pasteboard as the X clipboard, checked against xclip under a
// private Xvfb: text copied here pastes in another program and back. The
// half that needs the display runs in a fresh copy of this test binary, as
// the pasteboard chooses its display once per process.
#include "ui/macos/pasteboard.h"

#include "platform/pasteboard/pasteboard.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace KRUi;

namespace clipboardx11_test {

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
    if (!qxtest::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    qxtest::PrivateXServer server("64x64x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string output;
    int const rc = server.run(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ClipboardX11Display.*"}, &output);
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
        qxtest::BackgroundProcess other({"xclip", "-quiet", "-i", "-selection", "clipboard", (dir / "text").string()});
        ASSERT_TRUE(qxtest::waitFor([] { return clipboardText() == std::optional<std::string>("from xclip ☺"); }));
        auto t = Clipboard::get();
        EXPECT_FALSE(t->supports(DataFlavour::html()));
    }
    qxtest::writeFile(dir / "uris", "# dropped\r\nfile:///home/u/Sample%201.wav\r\nfile://host/x.wav\r\n");
    {
        qxtest::BackgroundProcess other({"xclip", "-quiet", "-i", "-selection", "clipboard", "-t", "text/uri-list", (dir / "uris").string()});
        ASSERT_TRUE(qxtest::waitFor([] {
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
