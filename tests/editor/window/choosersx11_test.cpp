// The editor's file choosers, colour panel and tooltips on a private X
// display, used by the person at it through the X server alone (xdotool),
// never by the panels' script: Save as in the head bar shows the save
// panel, a typed name and Return write the bank that qxbank reads back;
// saving over a file asks first; the wave panel's Load opens the open
// panel, where a typed path leads to the folder and a double click loads
// the wave; the slot's colour swatch opens the colour panel and the colour
// picked there lands in the slot; resting on the swatch shows its tooltip
// with its text. Each panel leaves its picture. Skipped without Xvfb,
// xdotool or sox.
#include "editor/slots/slotpanel.h"
#include "editor/slots/slotstrip.h"
#include "editor/window/headpanel.h"
#include "platform/appkitpanels/colorform.h"
#include "platform/appkitpanels/fileform.h"
#include "tests/editor/arpeggiator/paneldriver.h"
#include "tests/editor/transfer/transferfixture.h"
#include "ui/colorswatch.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Xlib's macros come after every other header.
#include "tests/editor/window/editorx11fixture.h"

#if __has_include(<X11/Xlib.h>)

namespace {

namespace fs = std::filesystem;
using editorx11fixture::patience;

// HOME names the folder for the object's life: the panels start there.
class CxHome {
public:
    explicit CxHome(std::string const& folder) {
        if (char const* h = std::getenv("HOME")) old_ = h;
        ::setenv("HOME", folder.c_str(), 1);
    }
    ~CxHome() {
        if (old_) ::setenv("HOME", old_->c_str(), 1);
        else ::unsetenv("HOME");
    }
    CxHome(CxHome const&) = delete;
    CxHome& operator=(CxHome const&) = delete;

private:
    std::optional<std::string> old_;
};

class EditorChoosersOnX11 : public editorx11fixture::EditorOnX11 {
protected:
    std::string qxbankInfo(std::string const& file) const {
        std::string out;
        qxtest::runCommand({std::string(QX_BIN_DIR) + "/qxbank", "info", file}, &out);
        return out;
    }
    // Turns the editor's loop until the condition holds.
    bool settle(std::function<bool()> const& done) {
        return qxtest::waitFor([&] {
            win.driver.run(0.01);
            return done();
        }, patience);
    }
    QX::Ui::SlotPanel::SlotView& firstSlot() {
        QX::Ui::SlotPanel::SlotView* found = nullptr;
        frame().enumerate([&](KRUi::Component& c) {
            if (!found) found = dynamic_cast<QX::Ui::SlotPanel::SlotView*>(&c);
        });
        if (!found) throw std::runtime_error("no slot shows");
        return *found;
    }
    // The points of the window the person clicks, found on the main thread.
    KRUi::Point middle(KRUi::Component const& c) const { return paneldriver::middle(c); }
    void clickWindow(qxtest::XUser& u, KRUi::Point p, int clicks = 1) const { clickAt(u, windowX, p.x, p.y, clicks); }

    // Save as with the name typed: the panel, and whether it took the focus.
    struct Saved {
        unsigned long panel = 0;
        bool focused = false, closed = false;
    };
    void typeName(qxtest::XUser& u, std::vector<unsigned long> const& shown, std::string const& name, Saved& s,
                  std::string const& picture) {
        s.panel = u.newDialog(shown);
        if (!u.showsPainted(s.panel)) return;
        if (!picture.empty()) editorx11fixture::EditorOnX11::picture(u, s.panel, picture);
        s.focused = qxtest::waitFor([&] { return u.focus() == s.panel; });
        if (!s.focused) return;
        // The proposed name's stem is selected: the typing replaces it.
        u.xdotool({"type", "--delay", "30", name});
        u.xdotool({"key", "Return"});
    }

    // Answers, with Escape, every dialog that shows now and did not before
    // the steps (a progress window about to close is given a moment): a
    // step that failed must not leave one up, since the editor's loop sits
    // in its modal loop until it is answered and the test would never end.
    static void closeWhatWasLeftOpen(qxtest::XUser& u, std::vector<unsigned long> const& before) {
        for (int round = 0; round < 8; ++round) {
            unsigned long const left = u.newWindow(before, [&u](unsigned long w) { return !u.overrideRedirect(w); }, 0);
            if (!left) return;
            if (qxtest::waitFor([&] { return !u.shows(left); }, 5)) continue;
            u.xdotool({"windowfocus", std::to_string(left)});
            qxtest::waitFor([&] { return u.focus() == left; }, 10);
            u.xdotool({"key", "Escape"});
            u.gone(left);
        }
    }

    qxtest::TempDir home;
    CxHome homeVariable{home.path().string()};
};

} // namespace

TEST_F(EditorChoosersOnX11, SaveAsWritesTheBankUnderTheTypedNameForQxbankToRead) {
    KRUi::Point const saveAs = middle(frame().head().button("save-as", "bank"));
    Saved s;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const shown = u.windows();
        clickWindow(u, saveAs);
        typeName(u, shown, "Choosers bank", s, "editor-x11-save-panel");
        s.closed = u.gone(s.panel);
    });
    ASSERT_NE(s.panel, 0u) << "no save panel was mapped";
    EXPECT_TRUE(s.focused) << "the panel did not take the keyboard focus";
    EXPECT_TRUE(s.closed) << "Return did not close the panel";
    fs::path const file = home / "Choosers bank.qxbank";
    ASSERT_TRUE(settle([&] { return fs::exists(file); })) << "no bank file was written";
    std::string const info = qxbankInfo(file.string());
    EXPECT_NE(info.find("program \"Sines\""), std::string::npos) << info;
    EXPECT_NE(info.find("performance \"Other\""), std::string::npos) << info;
}

TEST_F(EditorChoosersOnX11, SavingOverAFileAsksFirst) {
    fs::path const file = home / "Existing.qxbank";
    qxtest::writeFile(file, "old");
    KRUi::Point const saveAs = middle(frame().head().button("save-as", "bank"));
    Saved s;
    unsigned long question = 0, overwrite = 0;
    bool replaceKeyed = false;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const before = u.windows();
        std::vector<unsigned long> shown = before;
        clickWindow(u, saveAs);
        typeName(u, shown, "Existing", s, "");
        if (s.panel) {
            shown.push_back(s.panel);
            question = u.newDialog(shown);
        }
        if (u.showsPainted(question)) {
            editorx11fixture::EditorOnX11::picture(u, question, "editor-x11-replace-question");
            replaceKeyed = qxtest::waitFor([&] { return u.focus() == question; });
            if (replaceKeyed) u.xdotool({"key", "r"}); // Replace
            s.closed = u.gone(s.panel);
            // The editor asks before it writes over a file the bank's items
            // would go to (none is in the way here): the save ends with its
            // question or with the file written. Its question is known by
            // its title; a long save's progress window shows on the way.
            qxtest::waitFor([&] {
                overwrite = u.newWindow({}, [&u](unsigned long x) { return u.title(x) == "Overwrite item?"; }, 0);
                return overwrite || qxtest::readFile(file) != "old";
            });
            if (overwrite && qxtest::waitFor([&] { return u.focus() == overwrite; })) {
                u.xdotool({"key", "Return"}); // Yes
                u.gone(overwrite);
            }
        }
        closeWhatWasLeftOpen(u, before);
    });
    ASSERT_NE(s.panel, 0u) << "no save panel was mapped";
    ASSERT_NE(question, 0u) << "saving over the file asked nothing";
    EXPECT_TRUE(replaceKeyed) << "the panel's question did not take the keyboard focus";
    EXPECT_TRUE(s.closed) << "Replace did not close the panel";
    ASSERT_TRUE(settle([&] { return qxtest::readFile(file) != "old"; })) << "the file was not replaced";
    EXPECT_NE(qxbankInfo(file.string()).find("program \"Sines\""), std::string::npos);
}

TEST_F(EditorChoosersOnX11, TheOpenPanelLoadsAWaveFoundByATypedPathAndADoubleClick) {
    if (!qxtest::onPath("sox")) GTEST_SKIP() << "sox is not installed";
    qxtest::TempDir dir;
    fs::create_directories(dir / "Tones");
    transferfixture::soxWave(dir, "Tones/Tone A.wav", 440);
    std::size_t const waves = rig.bank().waves.size();
    // The slot's wave pane opens on its fold button.
    QX::Ui::SlotPanel::SlotView& slot = firstSlot();
    KRUi::Point const fold = middle(slot.foldButton(3));
    act([&](qxtest::XUser& u) { clickWindow(u, fold); });
    ASSERT_TRUE(settle([&] { return slot.pane(3).visible(); })) << "the wave pane did not open";
    std::vector<KRUi::Button*> const loads = paneldriver::styled<KRUi::Button>(slot.pane(3), "load");
    ASSERT_FALSE(loads.empty());
    KRUi::Point const load = middle(*loads.front());

    unsigned long panel = 0;
    bool closed = false;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const shown = u.windows();
        clickWindow(u, load);
        panel = u.newDialog(shown);
        if (!u.showsPainted(panel)) return;
        qxtest::waitFor([&] { return u.focus() == panel; });
        u.xdotool({"key", "ctrl+l"});
        u.xdotool({"type", "--delay", "20", (dir / "Tones").string()});
        u.xdotool({"key", "Return"});
        // The form shows the folder; its one file is the first row. The
        // form is the main thread's: its loop looks where the row is.
        std::optional<qxpanels::FileFormGeometry> shownGeometry;
        qxtest::XUser::onMainLoop([&] {
            if (NSSavePanel* shownPanel = qxpanels::shownFilePanel()) shownGeometry = qxpanels::fileFormGeometry(*shownPanel);
        });
        if (!shownGeometry) return;
        qxpanels::FileFormGeometry const fg = *shownGeometry;
        CGPoint const row = fg.row(0);
        qxtest::waitFor([&] {
            TestImage const now = u.image(panel);
            return now.width > 0 &&
                   countPixels(now, KRUi::Rect(fg.rows.origin.x, row.y - 8, fg.rows.origin.x + 200, row.y + 8), isInk) > 20;
        });
        editorx11fixture::EditorOnX11::picture(u, panel, "editor-x11-open-panel");
        clickAt(u, panel, row.x, row.y, 2);
        closed = u.gone(panel);
    });
    ASSERT_NE(panel, 0u) << "no open panel was mapped";
    EXPECT_TRUE(closed) << "the double click did not confirm the wave";
    ASSERT_TRUE(settle([&] { return rig.bank().waves.size() == waves + 1; })) << "no wave was loaded";
    EXPECT_EQ(rig.bank().waves.back()->name, "Tone A.wav");
}

TEST_F(EditorChoosersOnX11, AColourPickedInTheColourPanelLandsInTheSlot) {
    QX::Ui::SlotPanel::SlotView& slot = firstSlot();
    std::vector<KRUi::ColorSwatch*> const swatches = paneldriver::styled<KRUi::ColorSwatch>(slot.strip(), "color");
    ASSERT_FALSE(swatches.empty());
    KRUi::Point const swatch = middle(*swatches.front());
    QX::ProgramSlot& model = *rig.bank().current->slots.front();
    qxpanels::ColorFormGeometry const g = qxpanels::colorFormGeometry(qxpanels::defaultSwatches().size());
    std::array<CGFloat, 4> const picked = qxpanels::defaultSwatches()[3];
    unsigned long panel = 0;
    bool closed = false;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const shown = u.windows();
        clickWindow(u, swatch);
        panel = u.newDialog(shown);
        if (!u.showsPainted(panel)) return;
        CGRect const s = g.swatches[3];
        clickAt(u, panel, s.origin.x + s.size.width / 2, s.origin.y + s.size.height / 2);
        // Shown in the panel at once.
        qxtest::waitFor([&] {
            TestImage const shot = u.image(panel);
            return shot.width > 0 && nearColor(shot.at(int(g.shown.origin.x) + 10, int(g.shown.origin.y) + 10),
                                               Rgba{std::uint8_t(std::lround(picked[0] * 255)),
                                                    std::uint8_t(std::lround(picked[1] * 255)),
                                                    std::uint8_t(std::lround(picked[2] * 255)), 255},
                                               3);
        });
        editorx11fixture::EditorOnX11::picture(u, panel, "editor-x11-colour-panel");
        clickAt(u, panel, g.done.origin.x + g.done.size.width / 2, g.done.origin.y + g.done.size.height / 2);
        closed = u.gone(panel);
    });
    ASSERT_NE(panel, 0u) << "no colour panel was mapped";
    EXPECT_TRUE(closed) << "Done did not close the panel";
    ASSERT_TRUE(settle([&] { return model.color.r == std::lround(picked[0] * 255); }));
    EXPECT_EQ(model.color.g, std::lround(picked[1] * 255));
    EXPECT_EQ(model.color.b, std::lround(picked[2] * 255));
}

TEST_F(EditorChoosersOnX11, ATooltipShowsItsText) {
    QX::Ui::SlotPanel::SlotView& slot = firstSlot();
    std::vector<KRUi::ColorSwatch*> const swatches = paneldriver::styled<KRUi::ColorSwatch>(slot.strip(), "color");
    ASSERT_FALSE(swatches.empty());
    KRUi::Point const swatch = middle(*swatches.front());
    unsigned long tip = 0;
    TestImage shot;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const shown = u.windows();
        qxtest::XUser::Geometry const w = u.geometry(windowX);
        u.move(w.x + int(swatch.x), w.y + int(swatch.y));
        tip = u.newWindow(shown, [&u](unsigned long x) { return u.overrideRedirect(x) && u.geometry(x).height < 40; });
        if (!u.showsPainted(tip)) return;
        shot = u.image(tip);
        editorx11fixture::EditorOnX11::picture(u, tip, "editor-x11-tooltip");
        u.move(w.x + 5, w.y + 5);
        u.gone(tip);
    });
    ASSERT_NE(tip, 0u) << "no tooltip window was mapped";
    ASSERT_GT(shot.width, 20);
    EXPECT_LT(shot.width, 200) << "the tooltip is not sized to its text";
    EXPECT_TRUE(nearColor(shot.at(3, 3), Rgba{0xFF, 0xF5, 0xC2, 0xFF}, 4)) << "the pale ground";
    EXPECT_GT(countPixels(shot, KRUi::Rect(0, 0, shot.width, shot.height), isInk), 40) << "no text shows";
}

#endif
