// The panels' one-line field and what a middle click pastes into it from
// another program (xclip holding the X display's PRIMARY selection), in a
// fresh copy of this test binary under a private Xvfb, as the pasteboard
// chooses its display once per process. Skipped without Xvfb or xclip.
#include "platform/appkitpanels/panelfield.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace qxpanels;

TEST(PanelFieldX11, AMiddleClickPastesOneLineOfPlainText) {
    if (!qxtest::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    if (!pasteboard::x11::targetsOfType("public.utf8-plain-text").size()) GTEST_SKIP() << "built without X support";
    qxtest::PrivateXServer server("640x480x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string output;
    int const rc = server.run(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_PanelFieldDisplay.*"}, &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Runs only under the display the test above provides. What another
// program selected goes in as the field holds text: one line of it, a tab
// as a blank, no other control character, and text that is not UTF-8
// with U+FFFD for what is not.
TEST(DISABLED_PanelFieldDisplay, PastesOneLineOfPlainText) {
    ASSERT_TRUE(std::getenv("DISPLAY"));
    struct Case {
        std::string selected, pasted;
    } const cases[] = {
        {"Kick 1", "Kick 1"},
        {"first line\r\nsecond", "first line"},
        {"cell one\tcell two", "cell one cell two"},
        {std::string("name\0rest", 9), "name"},
        {"bell\x07 and escape\x1b[0m", "bell and escape[0m"},
        {"caf\xe9 \xc3\xa9", "caf\xef\xbf\xbd \xc3\xa9"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd"},
    };
    qxtest::TempDir dir;
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pasted);
        auto const file = dir / ("selected" + std::to_string(++n));
        qxtest::writeFile(file, c.selected);
        // A program of another client holds PRIMARY until the next takes it.
        qxtest::BackgroundProcess other({"xclip", "-quiet", "-i", "-selection", "primary", "-t", "UTF8_STRING", file.string()});
        ASSERT_TRUE(qxtest::waitFor([&] {
            auto const text = pasteboard::x11::selectionText();
            return text && !text->empty() && text->back() == c.selected.back();
        })) << other.state();
        PanelField field;
        field.setText("[]");
        CGRect const box = CGRectMake(0, 0, 400, PanelField::height);
        // At the very start of the field.
        ASSERT_TRUE(field.pasteSelection(box, 0));
        EXPECT_EQ(field.text(), c.pasted + "[]");
        EXPECT_EQ(field.caret(), c.pasted.size());
        other.stop(1);
    }
}
