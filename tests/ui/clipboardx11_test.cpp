// The general pasteboard as the X clipboard, checked against xclip under a
// private Xvfb: text copied here pastes in another program and back; text
// selected in a text view is the selection xclip reads from PRIMARY, and a
// middle click pastes what xclip put there. The halves that need the
// display run in a fresh copy of this test binary, as the pasteboard
// chooses its display once per process.
#include "ui/macos/pasteboard.h"

#include "platform/pasteboard/pasteboard.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"
#include "ui/dropdown.h"
#include "ui/macos/platformedit.h"
#include "ui/modeladaptors.h"
#include "ui/textedit.h"
#include "ui/textview.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace KRUi;

namespace clipboardx11_test {

std::string xclipOut(char const* target, char const* selection = "clipboard") {
    std::string out;
    qxtest::runCommand({"xclip", "-o", "-selection", selection, "-t", target}, &out);
    return out;
}

// Runs the display half of a test in a fresh copy of this binary under a
// private Xvfb.
void runOnADisplay(char const* suite) {
    if (!qxtest::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    qxtest::PrivateXServer server("64x64x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string output;
    int const rc = server.run({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               std::string("--gtest_filter=DISABLED_") + suite + ".*"},
                              &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

std::optional<std::string> clipboardText() {
    auto t = Clipboard::get();
    if (!t || !t->supports(DataFlavour::text())) return std::nullopt;
    return std::any_cast<std::string>(t->data(DataFlavour::text()));
}

} // namespace clipboardx11_test

using namespace clipboardx11_test;

TEST(ClipboardX11, TextPastesInAnotherProgramAndBack) { runOnADisplay("ClipboardX11Display"); }

TEST(ClipboardX11, SelectedTextIsTheSelectionAndAMiddleClickPastesAnotherProgramsSelection) {
    runOnADisplay("SelectionX11Display");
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
        // Another machine's file names none here.
        EXPECT_EQ(got, (std::vector<std::string>{"/home/u/Sample 1.wav"}));
    }
    // Copying again takes the clipboard back from the other program.
    Clipboard::put(std::make_unique<TextSelection>("mine again"));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "mine again");
}

// Runs only under the display the test above provides.
TEST(DISABLED_SelectionX11Display, SelectAndMiddleClick) {
    ASSERT_TRUE(pasteboard::x11Connected());
    WidgetWindow win{Point(240, 80)};
    TextView& view = win.put(KRLib::make_ref<TextView>("first line", 0), Rect(10, 10, 230, 28));
    view.focusable(true);
    win.open();
    auto at = [&](std::uint64_t position) {
        Rect const r = view.impl().hitTest(position, false).rect;
        return view.area().topLeft() + view.insets + Point(r.left + 1, (r.top + r.bottom) / 2);
    };
    struct Gesture {
        char const* what;
        std::function<void()> select;
        char const* selected;
    } const gestures[] = {
        {"a drag", [&] { win.press(at(6)); win.drag(at(10)); win.release(at(10)); }, "line"},
        {"a double click", [&] { win.click(at(1), 0, appkit::Driver::Left, 1); win.click(at(1), 0, appkit::Driver::Left, 2); }, "first"},
    };
    for (auto const& g : gestures) {
        SCOPED_TRACE(g.what);
        g.select();
        win.run();
        EXPECT_EQ(xclipOut("UTF8_STRING", "primary"), g.selected);
    }
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "text", "Grüße ");
    qxtest::BackgroundProcess other({"xclip", "-quiet", "-i", "-selection", "primary", (dir / "text").string()});
    // Once xclip has it, a middle click at the start pastes it there.
    ASSERT_TRUE(qxtest::waitFor([] { return xclipOut("UTF8_STRING", "primary") == "Grüße "; }));
    win.click(at(0), 0, appkit::Driver::Middle);
    win.run();
    EXPECT_EQ(view.text(), "Grüße first line");
    // A field that edits only when asked starts editing at a middle click,
    // with the text pasted where it was clicked.
    auto& field = win.put(KRLib::make_ref<TextField>(0, TextFlag::EditOnDoubleClick), Rect(10, 30, 230, 48));
    field.text("take");
    win.run();
    win.click(field.area().topLeft() + field.insets + Point(1, 8), 0, appkit::Driver::Middle);
    win.run();
    EXPECT_TRUE(field.isEditing());
    EXPECT_EQ(field.shownText(), "Grüße take");
    // So does the text of an editable list's field, as the editor's names.
    auto const names = std::make_shared<ListModelAdaptor<std::vector<std::string>>>(std::vector<std::string>{"Organ"});
    auto& list = win.put(KRLib::make_ref<Dropdown>(names, nullptr, nullptr, 10, 0), Rect(10, 52, 150, 74));
    list.selection()->select(0, ListSelectionModel::Replace);
    win.run();
    win.click(list.area().topLeft() + Point(4, 11), 0, appkit::Driver::Middle);
    win.run();
    auto const* editing = dynamic_cast<TextField*>(list.editor());
    ASSERT_NE(editing, nullptr) << "the middle click did not start the editing";
    EXPECT_EQ(editing->shownText(), "Grüße Organ");
}
