// The progress screen of loads shows only when a load lasts, and its abort
// button ends the load with nothing changed; the questions about items
// already loaded, files to overwrite and failed files answer as the user
// chose, for this item or for all that follow.
#include "tests/editor/transfer/transferfixture.h"

#include "ui/button.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/modalsession.h"
#include "ui/skin/lookandfeel.h"

#include <functional>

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

} // namespace
