// The progress screen of loads shows only when a load lasts, and its abort
// button ends the load with nothing changed; the questions about items
// already loaded, files to overwrite and failed files answer as the user
// chose, for this item or for all that follow.
#include "tests/editor/transfer/transferfixture.h"

#include "editor/commands/bankcommands.h"
#include "editor/core/progress.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/label.h"

#include "ui/button.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/modalsession.h"
#include "ui/skin/lookandfeel.h"

#include <functional>
#include <future>
#include <mutex>

namespace {

using namespace transferfixture;
using editorfixture::BankImage;
using QX::Ui::GlobalTransferHandler;
using QX::Ui::Process;
using Screen = QX::Ui::Process::LoadSaveScreen;

// Called before every item of a load: time passes, the user acts.
struct Tick final : QX::LoadFilter {
    std::function<void(int)> each;
    mutable int n = 0;
    QX::Bank::Loaded loaded(QX::Bank::Item, KRLib::URL const&) const override {
        each(n++);
        return {};
    }
};

struct LoadRig {
    TransferRig rig;
    WidgetWindow win{KRUi::Point(200, 100)};
    std::vector<KRLib::URL> urls;

    explicit LoadRig(int files) {
        QX::Ui::install_global_transfer_handler(*win.frame, rig.editor());
        win.open();
        for (int i = 0; i < files; ++i)
            urls.emplace_back(KRLib::FS::Filename(rig.wave("note" + std::to_string(i) + ".wav", 220 + 110 * i)));
    }
    std::size_t load(Tick const& tick) {
        std::size_t const waves = rig.bank().waves.size();
        GlobalTransferHandler::load(rig.editor(), urls, QX::URLFilter(), &tick, {});
        return rig.bank().waves.size() - waves;
    }
};

TestImage shotOf(KRUi::Frame& frame, std::string const& name) {
    KRUi::Point const size = frame.area().size();
    KRUi::OffscreenGraphics off(size);
    {
        KRUi::BeginDraw pass(off.graphics());
        frame.paint(off.graphics(), KRUi::Rect(KRUi::Point(), size));
    }
    TestImage const image = pixelsOf(off.bitmap()->impl()->image());
    std::string const path = WidgetWindow::pictureFolder() + "/" + name + ".png";
    writeFile(path, writePng(image));
    return image;
}

TEST(ProgressScreen, ShowsOnlyOnceTheLoadHasLasted) {
    // Before item i the screen tells whether the report of item i - 1 made it.
    struct Case {
        double step;      // seconds before each item
        int firstShownAt; // the item whose report made the screen; -1 none
    } const cases[] = {{0.2, -1}, {0.27, 2}, {0.5, 1}, {0.9, 0}};
    for (Case const& c : cases) {
        LoadRig r(4);
        int shown = -1;
        Tick tick;
        tick.each = [&](int i) {
            if (shown < 0 && Screen::current()) shown = i - 1;
            r.win.clock.advance(c.step);
        };
        EXPECT_EQ(r.load(tick), 4u) << c.step;
        EXPECT_EQ(shown, c.firstShownAt) << c.step;
        EXPECT_EQ(Screen::current(), nullptr) << "the screen outlived its load";
        EXPECT_EQ(KRUi::ModalSession::depth(), 0u);
    }
}

TEST(ProgressScreen, AbortButtonEndsTheLoadWithNothingChanged) {
    LoadRig r(4);
    BankImage const before(r.rig.bank());
    bool pictured = false;
    Tick tick;
    tick.each = [&](int i) {
        r.win.clock.advance(0.5);
        Screen* screen = Screen::current();
        if (!screen) return;
        ASSERT_TRUE(screen->enabled());
        ASSERT_TRUE(screen->frame().isOpen());
        EXPECT_EQ(KRUi::ModalSession::depth(), 1u);
        if (!pictured) {
            KRUi::LookAndFeel::apply(screen->frame());
            r.win.driver.flush();
            TestImage const shot = shotOf(screen->frame(), "progress-screen");
            KRUi::Rect const button = screen->abortButton()->area();
            EXPECT_GT(countPixels(shot, KRUi::Rect(button.left, button.top, button.right, button.bottom), isInk), 20)
                << "the abort button has no caption";
            pictured = true;
        }
        KRUi::Button& abort = *screen->abortButton();
        KRUi::Point const at = abort.localToFrame(abort.area().center());
        id window = objc::msg<id>(static_cast<id>(screen->frame().windowHandle()), "window");
        r.win.driver.click(window, NSMakePoint(at.x, at.y));
    };
    EXPECT_EQ(r.load(tick), 0u);
    EXPECT_TRUE(pictured);
    EXPECT_LT(tick.n, 4) << "the load went on after the abort";
    EXPECT_EQ(BankImage(r.rig.bank()).difference(before), "");
    EXPECT_FALSE(r.rig.queue().hasUndo());
    EXPECT_EQ(Screen::current(), nullptr);
}

TEST(ProgressScreen, WithTheSettingOffNothingShowsAndNothingAborts) {
    LoadRig r(3);
    r.rig.editor().settings().useLoadStoreProgress = false;
    bool made = false;
    Tick tick;
    tick.each = [&](int) {
        r.win.clock.advance(0.9);
        if (Screen* s = Screen::current()) {
            made = true;
            EXPECT_FALSE(s->enabled());
            EXPECT_FALSE(s->frame().isOpen());
            EXPECT_EQ(s->abortButton(), nullptr);
        }
    };
    EXPECT_EQ(r.load(tick), 3u);
    EXPECT_TRUE(made);
    EXPECT_EQ(KRUi::ModalSession::depth(), 0u);
}

// Every item a load reaches is reported to the editor's progress, in
// order, and then its end; the screen of a load that lasts shows the items
// it is told of after it opened (the first refresh comes a moment later).
TEST(EditorProgress, ALoadReportsEveryItemThenItsEnd) {
    LoadRig r(4);
    std::vector<QX::Ui::Progress::Value> heard;
    KRLib::notification_registration listening =
        r.rig.editor().progress().add([&](QX::Ui::Progress::Value const& v) { heard.push_back(v); });
    std::vector<std::string> shown;
    Tick tick;
    tick.each = [&](int) {
        if (Screen* s = Screen::current(); s && s->label() && !s->label()->text().empty())
            shown.push_back(s->label()->text());
        r.win.clock.advance(0.5);
    };
    EXPECT_EQ(r.load(tick), 4u);
    ASSERT_EQ(heard.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].mode, QX::Ui::Progress::Mode::Load);
        EXPECT_EQ(heard[i].item, r.urls[i].str());
        EXPECT_FALSE(heard[i].done);
        EXPECT_TRUE(heard[i].abortable);
        EXPECT_EQ(heard[i].source, heard[0].source) << "one load reports";
    }
    EXPECT_TRUE(heard.back().done);
    EXPECT_TRUE(heard.back().item.empty());
    // The screen shows what the progress told it.
    ASSERT_FALSE(shown.empty());
    for (std::string const& text : shown)
        EXPECT_NE(std::find_if(r.urls.begin(), r.urls.end(), [&](KRLib::URL const& u) { return u.str() == text; }),
                  r.urls.end())
            << text;
    EXPECT_EQ(Screen::current(), nullptr);
}

// A save reports every file it writes as well, and one that lasts shows
// the progress screen until it is done.
TEST(EditorProgress, ASaveThatLastsShowsItsProgress) {
    LoadRig r(0);
    std::vector<QX::Ui::Progress::Value> heard;
    bool screened = false;
    KRLib::notification_registration listening =
        r.rig.editor().progress().add([&](QX::Ui::Progress::Value const& v) {
            heard.push_back(v);
            if (Screen* s = Screen::current()) screened = screened || s->frame().isOpen();
            r.win.clock.advance(0.5);
        });
    std::string const file = (r.rig.dir / "Set.qxbank").string();
    qxpanels::script(qxpanels::FileAnswer{{file}, true, {}});
    QX::Ui::saveBank(r.rig.editor(), true);
    EXPECT_EQ(qxpanels::pending(), 0u);
    ASSERT_GE(heard.size(), 5u) << "the bank, its performances, programs and waves";
    for (auto const& v : heard) EXPECT_EQ(v.mode, QX::Ui::Progress::Mode::Save);
    EXPECT_EQ(heard[heard.size() - 2].item, KRLib::URL(KRLib::FS::Filename(file)).str()) << "the bank comes last";
    EXPECT_TRUE(heard.back().done);
    EXPECT_TRUE(screened);
    EXPECT_EQ(Screen::current(), nullptr);
    EXPECT_EQ(KRUi::ModalSession::depth(), 0u);
}

// The items the dialog hands out are the edited bank's, which the engine
// may be playing: a document's change to one runs while no block renders.
TEST(LoadFilterDialogTest, AChangeToAnItemItGaveRunsWhileNoBlockRenders) {
    TransferRig rig;
    QX::Ui::LoadFilterDialog dialog(rig.editor(), QX::Ui::LoadFilterDialog::Mode::KeepLoaded);
    bool ran = false, rendering = true;
    dialog.alter([&] {
        ran = true;
        auto& lock = rig.q->processLock;
        rendering = std::async(std::launch::async, [&lock] {
                        if (!lock.try_lock()) return false;
                        lock.unlock();
                        return true;
                    }).get();
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(rendering) << "a block could render while the item changed";
}

} // namespace
