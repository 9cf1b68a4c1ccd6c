// The open and save panels on the screen, run headless and used through
// the driver as a person uses them: typed paths, typing to select, double
// clicks, Backspace, the columns' sort orders, several files at once,
// names typed when saving (the type's extension added, a file in the way
// asked about), a new folder, a folder chosen, Escape and the close box.
// Each form leaves its picture.
#include "platform/appkit/controls.h"
#include "platform/appkitpanels/fileform.h"
#include "platform/appkitpanels/filelisting.h"
#include "tests/platform/appkitpanels/panelsfixture.h"
#include "tests/support/testenv.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using panelsfixture::OnScreen;
namespace fs = std::filesystem;

namespace {

// The panel, retained for the test.
class FfPanel {
public:
    // The panel is retained for the life of this object, so that `chosen`, `directory` and `URL()`
    // can still be read after runModal has returned. The destructor gives the reference back.
    explicit FfPanel(NSSavePanel* panel) : panel_(panel) { CFRetain(panel_); }
    ~FfPanel() { CFRelease(panel_); }
    // A copy would hold the same pointer without a retain of its own, and the two destructors
    // would then release one reference twice.
    FfPanel(FfPanel const&) = delete;
    FfPanel& operator=(FfPanel const&) = delete;
    NSSavePanel& operator*() const { return *panel_; }
    NSSavePanel* operator->() const { return panel_; }

private:
    NSSavePanel* panel_;
};

// FfPanel can be neither copied nor moved, so it comes back by value only because the return
// expression builds it in place. A named local returned here would not compile. The open panel is
// held as its base, NSSavePanel.
FfPanel ffOpen() { return FfPanel(NSOpenPanel::openPanel()); }
FfPanel ffSave() { return FfPanel(NSSavePanel::savePanel()); }

// The tests share one small folder and click its rows by number. In name order, folders first, row
// 0 is Kits, row 1 Loops, and rows 2 to 4 are a.wav, b.wav and c.wav. A file or folder added to
// the constructor can shift these rows and break the tests that count on them.
class FileForm : public OnScreen {
protected:
    FileForm() {
        fs::create_directories(dir / "Kits");
        fs::create_directories(dir / "Loops");
        // The sizes are out of step with the names, so that sorting by size cannot pass for
        // sorting by name. Largest first gives a (300), c (200), b (100).
        qxtest::writeFile(dir / "a.wav", std::string(300, 'x'));
        qxtest::writeFile(dir / "b.wav", std::string(100, 'x'));
        qxtest::writeFile(dir / "c.wav", std::string(200, 'x'));
        // The one file in Kits: once a panel is in that folder, row 0 is d.wav, and a chosen d.wav
        // proves that the panel got there. Loops stays empty for the opposite reason.
        qxtest::writeFile(dir / "Kits" / "d.wav", "x");
    }
    std::string at(std::string const& name) const { return (dir / name).string(); }
    NSPoint point(CGPoint p) const { return NSMakePoint(p.x, p.y); }
    NSPoint middle(CGRect r) const { return NSMakePoint(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2); }
    // Command-L comes first so that the text is taken as a path and not as typing to select in the
    // list. The Return at the end takes the path. When it names a folder the panel stays up, and
    // confirming a file needs another Return.
    void typePath(id w, std::string const& path) {
        key(w, u'l', NSEventModifierFlagCommand);
        driver.type(w, path);
        key(w, u'\r');
    }
    // Two clicks at one point make the double click. The second passes 0 for no modifier keys and
    // a click count of 2.
    void doubleClick(id w, NSPoint p) {
        driver.click(w, p);
        driver.click(w, p, appkit::Driver::Left, 0, 2);
    }

    qxtest::TempDir dir;
};

} // namespace

TEST_F(FileForm, ATypedPathAndTypingToSelectChooseAFile) {
    FfPanel panel = ffOpen();
    panel->directory = dir.path().string();
    // The steps are handed over before runModal, which does not return until the panel closes.
    // They run meanwhile, with the panel's window as `w`, so they have to end with something that
    // closes it.
    then("file-open-panel", [&](id w) {
        typePath(w, at("Kits"));
        // Typing "d" selects d.wav, the one name in Kits. The Return after it confirms the file,
        // whereas the Return inside typePath only moved the panel to the folder.
        key(w, u'd');
        key(w, u'\r');
    });
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Kits/d.wav")}));
    EXPECT_FALSE(objc::msg<BOOL>(shown, "isVisible"));
    EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), owner) << "the window it opened over is key again";
    // The listing shows folders first, then files, ink on white.
    qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
    // The rectangle is given by two corners and not by a size: it covers 200 by 100 from the top
    // left of the rows. Over 100 ink pixels there mean that the rows were really drawn.
    EXPECT_GT(countPixels(picture, KRUi::Rect(g.rows.origin.x, g.rows.origin.y, g.rows.origin.x + 200, g.rows.origin.y + 100),
                          isInk),
              100);
}

TEST_F(FileForm, ADoubleClickEntersAFolderAndConfirmsAFile) {
    FfPanel panel = ffOpen();
    panel->directory = dir.path().string();
    then("", [&](id w) {
        qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
        // Both double clicks use the same point. The first goes into Kits, whose listing then puts
        // d.wav in row 0, so the geometry read beforehand still serves for the second.
        doubleClick(w, point(g.row(0))); // Kits
        doubleClick(w, point(g.row(0))); // d.wav
    });
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Kits/d.wav")}));
}

TEST_F(FileForm, BackspaceGoesUpAndKeepsTheFolderItLeftUnderTheCursor) {
    FfPanel panel = ffOpen();
    panel->directory = at("Kits");
    then("", [&](id w) {
        // 0x7F is the delete character, which AppKit gets from the Backspace key. It takes the
        // panel from Kits up to the folder that holds it.
        key(w, 0x7F);
        key(w, u'\r'); // Kits again, under the cursor
        key(w, 0x7F);
        // Two steps down from Kits in row 0 pass Loops and reach a.wav in row 2. With the cursor
        // left on another row, the Return would confirm something else.
        key(w, NSDownArrowFunctionKey); // Loops
        key(w, NSDownArrowFunctionKey); // a.wav
        key(w, u'\r');
    });
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("a.wav")}));
}

TEST_F(FileForm, AClickOnAColumnsHeadSortsByItAndASecondTurnsTheOrder) {
    // `clicks` counts the clicks on the size column's head. With none the order stays by name and
    // c.wav is last. One click gives a, c, b, so End picks b.wav. Two give b, c, a, so End picks
    // a.wav.
    struct Case {
        char const* what;
        int clicks;
        char const* last; // the file End picks
    } const cases[] = {{"by name", 0, "c.wav"}, {"by size, largest first", 1, "b.wav"}, {"by size, smallest first", 2, "a.wav"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FfPanel panel = ffOpen();
        panel->directory = dir.path().string();
        then(c.clicks == 1 ? "file-open-by-size" : "", [&](id w) {
            qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
            // The middle of the size column is found from the header's right edge, going left past
            // the scroll bar and the date column and then half of the size column. A change in the
            // columns' order must be followed here.
            CGFloat const sizeX = CGRectGetMaxX(g.header) - qxpanels::FilePanelMetrics::scrollBar -
                                  qxpanels::FilePanelMetrics::dateColumn - qxpanels::FilePanelMetrics::sizeColumn / 2;
            for (int i = 0; i < c.clicks; ++i) driver.click(w, NSMakePoint(sizeX, g.header.origin.y + 10));
            // The click puts the list's cursor on row 0 before End is pressed. That row is a
            // folder in each of the three orders, and a single click selects it without going in.
            driver.click(w, point(g.row(0)));
            key(w, NSEndFunctionKey);
            key(w, u'\r');
        });
        EXPECT_EQ(panel->runModal(), NSModalResponseOK);
        EXPECT_EQ(panel->chosen, (std::vector<std::string>{at(c.last)}));
    }
}

TEST_F(FileForm, ShiftAndCtrlChooseSeveralFilesWhereThePanelAllowsIt) {
    // With several allowed, the Shift click extends a.wav to rows 2 to 4 and the Command click
    // takes b.wav out again, which leaves a and c. With one allowed, the same clicks each replace
    // the choice, so the last one, on b.wav, stands.
    struct Case {
        char const* what;
        bool multiple;
        std::vector<std::string> chosen;
    } const cases[] = {{"several", true, {"a.wav", "c.wav"}}, {"one", false, {"b.wav"}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FfPanel panel = ffOpen();
        panel->directory = dir.path().string();
        panel->allowsMultipleSelection = c.multiple;
        then("", [&](id w) {
            qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
            driver.click(w, point(g.row(2)));                                     // a.wav
            driver.click(w, point(g.row(4)), appkit::Driver::Left, NSEventModifierFlagShift); // to c.wav
            driver.click(w, point(g.row(3)), appkit::Driver::Left, NSEventModifierFlagCommand); // not b.wav
            driver.click(w, middle(g.confirm));
        });
        EXPECT_EQ(panel->runModal(), NSModalResponseOK);
        // The vectors are compared in order as well as content, so the files must come back as
        // a.wav, then c.wav.
        std::vector<std::string> expected;
        for (auto const& name : c.chosen) expected.push_back(at(name));
        EXPECT_EQ(panel->chosen, expected);
    }
}

TEST_F(FileForm, SavingTakesTheTypedNameWithTheTypesExtension) {
    FfPanel panel = ffSave();
    panel->directory = dir.path().string();
    panel->nameFieldStringValue = "Untitled.qxbank";
    panel->allowedFileTypes = {"qxbank"};
    then("file-save-panel", [&](id w) {
        // The name without its extension is selected: typing replaces it.
        driver.type(w, "My bank");
        key(w, u'\r');
    });
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    // The extension must stand in the result once: typing over "Untitled" has to give neither "My
    // bank" alone nor "My bank.qxbank.qxbank".
    EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("My bank.qxbank")}));
}

// A panel given no folder opens where the last one saved or opened, as
// "Save as" of a bank goes back to the folder of the last save.
TEST_F(FileForm, APanelGivenNoFolderOpensWhereTheLastOneWasConfirmed) {
    {
        // Each step has a block of its own, so the test's reference to one panel is dropped before
        // the next panel is asked for.
        FfPanel panel = ffSave();
        panel->directory = dir.path().string();
        panel->nameFieldStringValue = "Untitled.qxbank";
        panel->allowedFileTypes = {"qxbank"};
        then("file-save-panel-first", [&](id w) {
            // The typed name carries a folder, taken from the directory the panel shows. The
            // folder confirmed is therefore Kits, not the one set as `directory`, and Kits is what
            // the next two panels have to open in.
            driver.type(w, "Kits/First");
            key(w, u'\r');
        });
        // ASSERT and not EXPECT, as the later steps mean nothing unless this save was confirmed.
        ASSERT_EQ(panel->runModal(), NSModalResponseOK);
        ASSERT_EQ(panel->chosen, (std::vector<std::string>{at("Kits/First.qxbank")}));
    }
    {
        // No directory is set on this panel. "Second" can end up in Kits only if the folder of the
        // confirmed path was kept.
        FfPanel panel = ffSave();
        panel->nameFieldStringValue = "Untitled.qxbank";
        panel->allowedFileTypes = {"qxbank"};
        then("file-save-panel-again", [&](id w) {
            driver.type(w, "Second");
            key(w, u'\r');
        });
        ASSERT_EQ(panel->runModal(), NSModalResponseOK);
        EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Kits/Second.qxbank")})) << "the save went elsewhere";
    }
    {
        // An open panel has to start from the folder a save panel left. Typing "d" finds d.wav in
        // Kits; the folder above it has no such file.
        FfPanel panel = ffOpen();
        then("file-open-panel-after-save", [&](id w) {
            key(w, u'd');
            key(w, u'\r');
        });
        ASSERT_EQ(panel->runModal(), NSModalResponseOK);
        EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Kits/d.wav")}));
    }
}

TEST_F(FileForm, SavingOverAFileAsksFirstAndCancelGoesBackToThePanel) {
    // The file must be there before the panel runs. "Song" is typed without an extension, so the
    // question also shows that the name is checked after ".qxbank" has been added.
    qxtest::writeFile(dir / "Song.qxbank", "old");
    FfPanel panel = ffSave();
    panel->directory = dir.path().string();
    panel->allowedFileTypes = {"qxbank"};
    std::vector<std::string> asked;
    // Both scripted answers share this look. It captures `asked` by reference, which is fine as
    // the alerts come up inside runModal, while the vector is still in scope.
    auto look = [&](NSAlert& a) {
        asked.push_back(a.messageText);
        EXPECT_EQ(a.buttons.at(a.defaultIndex())->title, "Cancel") << "Return keeps the file";
        EXPECT_EQ(a.buttons.at(a.cancelIndex())->title, "Cancel");
    };
    // The answers are queued before the panel runs and are used in this order: the first Return
    // meets Cancel, the second Replace. Swapped, the panel would close at the first Return.
    qxpanels::script(qxpanels::AlertAnswer{"Cancel", false, look});
    qxpanels::script(qxpanels::AlertAnswer{"Replace", false, look});
    bool stillUp = false;
    then("", [&](id w) {
        driver.type(w, "Song");
        key(w, u'\r');
        // Read between the two Returns, since after runModal the panel is gone either way. The
        // second Return asks again about the name still in the field.
        stillUp = objc::msg<BOOL>(w, "isVisible");
        key(w, u'\r');
    });
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    EXPECT_TRUE(stillUp) << "Cancel left the panel";
    // The vector holds the same text twice, once for each Return, so a replacement made without
    // asking again would fail here.
    EXPECT_EQ(asked, (std::vector<std::string>(2, "“Song.qxbank” already exists. Do you want to replace it?")));
    EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Song.qxbank")}));
}

TEST_F(FileForm, TheNewFolderButtonMakesAFolderAndGoesIntoIt) {
    FfPanel panel = ffSave();
    panel->directory = dir.path().string();
    then("", [&](id w) {
        qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
        driver.click(w, middle(g.newFolder));
        driver.type(w, "Takes");
        key(w, u'\r');
        // The click brings the typing back to the name field after the folder was made, and
        // Command-A selects what the field holds, so that "first" replaces it and is not added to
        // it.
        driver.click(w, middle(g.name));
        key(w, u'a', NSEventModifierFlagCommand);
        driver.type(w, "first");
        key(w, u'\r');
    });
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    EXPECT_TRUE(fs::is_directory(dir / "Takes"));
    // This panel has no allowed types, so the name stays "first", with no extension. The path runs
    // through Takes, which shows that the panel went into the new folder.
    EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Takes/first")}));
}

TEST_F(FileForm, AFolderPanelChoosesTheSelectedFolderOrTheOneItShows) {
    // With `select` the click on row 0 picks Kits and the confirm button returns it. Without it
    // nothing is selected, and the same button has to return the folder on show.
    struct Case {
        char const* what;
        bool select;
        char const* chosen;
    } const cases[] = {{"the selected one", true, "Kits"}, {"the one it shows", false, ""}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FfPanel panel = ffOpen();
        panel->canChooseFiles = false;
        panel->canChooseDirectories = true;
        panel->directory = dir.path().string();
        then(c.select ? "file-folder-panel" : "", [&](id w) {
            qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
            if (c.select) driver.click(w, point(g.row(0)));
            driver.click(w, middle(g.confirm));
        });
        EXPECT_EQ(panel->runModal(), NSModalResponseOK);
        // The case with no name compares with the folder itself. Calling at() with an empty name
        // would append a slash, as fs::path does, and the strings would differ.
        EXPECT_EQ(panel->chosen, (std::vector<std::string>{*c.chosen ? at(c.chosen) : dir.path().string()}));
    }
}

TEST_F(FileForm, EscapeCancelAndTheCloseBoxChooseNothing) {
    struct Case {
        char const* what;
        // 0 presses Escape, 1 clicks the Cancel button and 2 sends performClose:, the message that
        // stands for a click on the close box.
        int how;
    } const cases[] = {{"Escape", 0}, {"Cancel", 1}, {"the close box", 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FfPanel panel = ffOpen();
        panel->directory = dir.path().string();
        then("", [&](id w) {
            qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
            driver.click(w, point(g.row(2))); // a file is chosen while the panel runs
            if (c.how == 0) key(w, 0x1B);
            else if (c.how == 1) driver.click(w, middle(g.cancel));
            else objc::msg<void>(w, "performClose:", static_cast<id>(nullptr));
        });
        EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
        // A file was selected when the panel was closed, so an empty `chosen` shows that a
        // selection alone is not a choice.
        EXPECT_TRUE(panel->chosen.empty());
        EXPECT_FALSE(objc::msg<BOOL>(shown, "isVisible"));
    }
}

// The running form's panel and views belong to the main thread: a look
// from another (a person's thread in a test) refreshes the views' arrays
// under the form's own looks, losing one of them. Such a look is refused
// there, and answered on the main thread.
TEST_F(FileForm, TheRunningFormIsLookedAtOnTheMainThreadAlone) {
    struct Look {
        char const* what;
        std::function<void(NSSavePanel&)> look;
    } const looks[] = {
        {"the shown panel", [](NSSavePanel&) { (void)qxpanels::shownFilePanel(); }},
        {"the geometry", [](NSSavePanel& p) { (void)qxpanels::fileFormGeometry(p); }},
        {"the controls", [](NSSavePanel& p) { (void)qxpanels::fileFormControls(p); }},
    };
    FfPanel panel = ffOpen();
    panel->directory = dir.path().string();
    // An accessory view with one button in it gives fileFormControls something to find.
    id accessory = objc::msg<id>(objc::msg<id>(NSViewClass(), "alloc"), "initWithFrame:", NSMakeRect(0, 0, 120, 30));
    id box = objc::msg<id>(objc::msg<id>(NSButtonClass(), "alloc"), "initWithFrame:", NSMakeRect(5, 5, 100, 20));
    objc::msg<void>(accessory, "addSubview:", box);
    // alloc gave the test a reference, and the parent view keeps its own since addSubview:, so
    // this one is given up. The same is done with `accessory` once the panel has it.
    objc::msg<void>(box, "release");
    panel->setAccessoryView(accessory);
    objc::msg<void>(accessory, "release");
    std::vector<std::string> refused, answered;
    then("", [&](id w) {
        for (Look const& l : looks) {
            std::thread other([&] {
                // The refusal has to be caught inside the thread. An exception that leaves a
                // thread's function ends the whole process through std::terminate.
                try {
                    l.look(*panel);
                } catch (std::logic_error const&) {
                    refused.push_back(l.what);
                }
            });
            // Joining here keeps the two threads apart: `refused` is written before the main
            // thread goes on, and the panel is never looked at from both at once.
            other.join();
            // The same look, now on the main thread. It must return without throwing for its name
            // to reach `answered`.
            l.look(*panel);
            answered.push_back(l.what);
        }
        // One control, although the accessory is two views: the button counts and the plain view
        // around it does not.
        EXPECT_EQ(qxpanels::fileFormControls(*panel).size(), 1u);
        key(w, 0x1B);
    });
    EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
    std::vector<std::string> const all{"the shown panel", "the geometry", "the controls"};
    EXPECT_EQ(refused, all);
    EXPECT_EQ(answered, all);
}

TEST_F(FileForm, APlaceOfTheApplicationTakesThePanelThere) {
    // The token is what takes the source away again. The source captures the fixture by reference,
    // so it must not stay registered after the test.
    std::size_t const token =
        qxpanels::addPlacesSource([&] { return std::vector<qxpanels::UserPlace>{{"My kits", at("Kits")}}; });
    FfPanel panel = ffOpen();
    // The panel starts in Loops, which is empty, so row 0 can be d.wav only after the click on the
    // place has moved the panel to Kits.
    panel->directory = at("Loops");
    then("", [&](id w) {
        qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
        std::vector<qxpanels::PlaceEntry> const places = qxpanels::places();
        // The application's places come last in the column, so the last index is "My kits"
        // whatever volumes the machine has.
        driver.click(w, point(g.place(places.size() - 1)));
        driver.click(w, point(g.row(0)));
        key(w, u'\r');
    });
    // EXPECT lets the test go on to removePlacesSource after a failure; an ASSERT would return
    // first and leave the source registered for later tests.
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    qxpanels::removePlacesSource(token);
    EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Kits/d.wav")}));
}

// More places than the column holds: the column scrolls by the wheel, by
// its scroll bar's thumb and by presses on the bar below the thumb, and the
// last place, brought into view, takes the panel there.
TEST_F(FileForm, ThePlacesColumnScrollsToPlacesBelowItsEnd) {
    using F = qxpanels::FilePanelMetrics;
    // Forty places lead to the empty Loops folder and the last one to Kits. A click that lands on
    // another of these places leaves no d.wav to choose, so a scroll that stops short fails the
    // test.
    std::vector<qxpanels::UserPlace> many;
    for (int i = 0; i < 40; ++i) many.push_back({"Loops " + std::to_string(i), at("Loops")});
    many.push_back({"My kits", at("Kits")});
    std::size_t const token = qxpanels::addPlacesSource([&] { return many; });
    struct Case {
        char const* how;
        std::function<void(id, qxpanels::FileFormGeometry const&, CGRect track)> scroll;
    } const cases[] = {
        {"wheel",
         [&](id w, qxpanels::FileFormGeometry const& g, CGRect) {
             // The wheel is turned with the pointer over the middle of the places column, so that
             // this column scrolls and not the list of files. A step of -1 moves towards the end.
             for (int i = 0; i < 40; ++i) driver.wheel(w, middle(g.places), 0, -1);
         }},
        {"thumb",
         [&](id w, qxpanels::FileFormGeometry const&, CGRect track) {
             // The column has not been scrolled yet, so the thumb is at the top of its track and a
             // point 4 below the top is on it.
             NSPoint const thumb = NSMakePoint(track.origin.x + track.size.width / 2, track.origin.y + 4);
             driver.press(w, thumb);
             // The drag goes 40 past the foot of the track. The thumb has to stop at the end,
             // whatever its length.
             NSPoint const end = NSMakePoint(thumb.x, CGRectGetMaxY(track) + 40);
             driver.dragTo(w, end);
             driver.release(w, end);
         }},
        {"pages",
         [&](id w, qxpanels::FileFormGeometry const&, CGRect track) {
             // A press 3 above the foot of the track is below the thumb and moves the column on,
             // until the thumb itself has come down to that point.
             for (int i = 0; i < 10; ++i)
                 driver.click(w, NSMakePoint(track.origin.x + track.size.width / 2, CGRectGetMaxY(track) - 3));
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.how);
        FfPanel panel = ffOpen();
        panel->directory = at("Loops");
        then(std::string("file-places-") + c.how, [&](id w) {
            qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
            std::size_t const n = qxpanels::places().size();
            // Were there room for the whole column, there would be no bar to test. The script then
            // reports it and presses Escape, since returning without closing the panel would leave
            // runModal waiting.
            if (CGFloat(n) * F::rowHeight <= g.placeRows.size.height) {
                ADD_FAILURE() << "the places fit";
                return key(w, 0x1B);
            }
            // The bar takes the last `scrollBar` units at the right of the column and runs the
            // full height of its rows.
            CGRect const track = CGRectMake(CGRectGetMaxX(g.placeRows) - F::scrollBar, g.placeRows.origin.y, F::scrollBar,
                                            g.placeRows.size.height);
            // The bar shows: its thumb is darker than the column's ground.
            EXPECT_LT(picture.at(int(track.origin.x + track.size.width / 2), int(track.origin.y + 6)).r, 200);
            c.scroll(w, g, track);
            // The scrolled column is drawn before the window is copied, so that the second picture
            // shows the end of the column.
            driver.flush();
            CGImageRef image = appkit::copyWindowImage(w);
            writeFile(WidgetWindow::pictureFolder() + "/file-places-" + c.how + "-end.png", writePng(pixelsOf(image)));
            // copyWindowImage hands over an image that the caller owns. It is released once its
            // pixels have been written out.
            CGImageRelease(image);
            // The last place now ends the column.
            driver.click(w, NSMakePoint(g.place(0).x, CGRectGetMaxY(g.placeRows) - F::rowHeight / 2));
            driver.click(w, point(g.row(0)));
            key(w, u'\r');
        });
        EXPECT_EQ(panel->runModal(), NSModalResponseOK);
        EXPECT_EQ(panel->chosen, (std::vector<std::string>{at("Kits/d.wav")}));
    }
    qxpanels::removePlacesSource(token);
}

// Linux lets a name hold any bytes but "/" and NUL: a name in Latin-1 is no
// UTF-8. The panel's URLs name the file on disk byte for byte, and its row
// shows the name (the bytes that are no text as replacement characters).
TEST_F(FileForm, AFileWhoseNameIsNoUtf8IsChosenByItsBytesAndShowsItsName) {
    // 0xE9 opens a longer sequence in UTF-8 but no further bytes follow, and 0x80 is a
    // continuation byte with nothing before it. In such literals the character after a hex escape
    // must not be a hex digit, or the compiler takes it into the escape.
    struct Case {
        char const* what;
        std::string name;
    } const cases[] = {
        {"Latin-1", "caf\xE9.wav"}, {"UTF-8", "caf\xC3\xA9.wav"}, {"a stray continuation byte", "x\x80y.wav"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path const folder = dir / "Odd";
        // The folder is emptied for each case, so that row 0 is this case's file and not one from
        // the case before.
        fs::remove_all(folder);
        fs::create_directories(folder);
        qxtest::writeFile(folder / c.name, "x");
        FfPanel panel = ffOpen();
        panel->directory = folder.string();
        then(&c == cases ? "file-open-name-not-utf8" : "", [&](id w) {
            driver.click(w, point(qxpanels::fileFormGeometry(*panel).row(0)));
            key(w, u'\r');
        });
        ASSERT_EQ(panel->runModal(), NSModalResponseOK);
        std::string const path = (folder / c.name).string();
        EXPECT_EQ(panel->chosen, (std::vector<std::string>{path}));
        // The URL is read back as the bytes of the path on disk, with no text conversion between.
        // A null URL or a failed call gives "(none)", which equals no path, so the comparison
        // fails with something readable.
        auto bytesOf = [](CFURLRef url) {
            char buffer[4096] = {};
            auto* out = reinterpret_cast<UInt8*>(buffer);
            if (!url || !CFURLGetFileSystemRepresentation(url, true, out, sizeof buffer)) return std::string("(none)");
            return std::string(buffer);
        };
        EXPECT_EQ(bytesOf(panel->URL()), path);
        // The downcast holds because ffOpen made this panel; one from ffSave is no NSOpenPanel.
        CFArrayRef urls = static_cast<NSOpenPanel&>(*panel).URLs();
        ASSERT_EQ(CFArrayGetCount(urls), 1);
        EXPECT_EQ(bytesOf(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls, 0))), path);
        // The name's cell holds ink: the row is not left blank.
        qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);
        int const x = int(g.rows.origin.x), y = int(g.rows.origin.y);
        int const row = int(qxpanels::FilePanelMetrics::rowHeight);
        // The strip is one row high and starts 26 in from the left, so ink in other rows or at the
        // row's left edge does not count for the name.
        EXPECT_GT(countPixels(picture, KRUi::Rect(x + 26, y, x + 120, y + row), isInk), 20);
    }
}

// A folder given by a URL is the folder of those bytes.
TEST_F(FileForm, AFolderGivenByTheURLOfANameThatIsNoUtf8IsThatFolder) {
    std::string const folder = at("Caf\xE9");
    fs::create_directories(folder);
    // In the URL the byte 0xE9 is written as %E9, so the URL's text can be read as UTF-8 although
    // the name cannot. The slash at the end marks a folder and must not turn up in `directory`.
    std::string const url = "file://" + dir.path().string() + "/Caf%E9/";
    CFURLRef u = CFURLCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<UInt8 const*>(url.data()), CFIndex(url.size()),
                                      kCFStringEncodingUTF8, nullptr);
    ASSERT_NE(u, nullptr);
    FfPanel panel = ffOpen();
    panel->setDirectoryURL(u);
    // The test owns the URL it created and drops it before reading `directory`, so the result
    // cannot lean on the test's reference.
    CFRelease(u);
    EXPECT_EQ(panel->directory, folder);
}
