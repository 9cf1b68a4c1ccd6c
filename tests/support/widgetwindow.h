#pragma once
// A window of the built-in look holding widgets, driven as a user drives
// it through the headless driver; its pictures go as PNG files into
// widget-pictures/ under the folder the test runs in.
#include "tests/support/imagefiles.h"
#include "ui/frame.h"
#include "ui/widget.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <string>
#include <vector>

class WidgetWindow {
public:
    explicit WidgetWindow(KRUi::Point size = {160, 100});
    ~WidgetWindow();

    template <class W>
    W& put(KRLib::Ref<W> w, KRUi::Rect r) {
        frame->addChild(w);
        w->area(r, true, true);
        return *w;
    }
    // Styles the tree with the built-in look and opens the window.
    void open();
    // The look of the product's own window: its default skin from the built
    // bundle. False when the bundle has none.
    bool useDefaultSkin();

    void move(KRUi::Point p);
    void press(KRUi::Point p, NSUInteger mods = 0, appkit::Driver::Button b = appkit::Driver::Left, NSInteger clicks = 1);
    void release(KRUi::Point p, NSUInteger mods = 0, appkit::Driver::Button b = appkit::Driver::Left, NSInteger clicks = 1);
    void click(KRUi::Point p, NSUInteger mods = 0, appkit::Driver::Button b = appkit::Driver::Left, NSInteger clicks = 1);
    void drag(KRUi::Point p, NSUInteger mods = 0);
    void wheel(KRUi::Point p, double dy, NSUInteger mods = 0);
    // A key press and release: the function-key character or a plain one.
    void key(char16_t ch, unsigned short code = 0, NSUInteger mods = 0);
    void keyDown(char16_t ch, unsigned short code = 0, NSUInteger mods = 0);
    void keyUp(char16_t ch, unsigned short code = 0, NSUInteger mods = 0);
    void leave();
    // Hands out what is queued.
    void run();

    // The window as painted now; also written as widget-pictures/NAME.png,
    // and as painted under the product's default skin as
    // widget-pictures/skinned/NAME.png.
    TestImage shot(std::string const& name);
    void skinnedShot(std::string const& name);
    // Off for a test that gives its widgets looks by hand, which the
    // restyling of the skinned picture would replace.
    bool skinnedShots = true;
    static std::string pictureFolder();

    cf::VirtualClock clock;
    appkit::Driver driver;
    KRLib::Ref<KRUi::Frame> frame;
    id window = nullptr;
    KRUi::Point size;
};

// The edit events of a widget as letters: B "EDITBEGI", C "EDITCHNG", E "EDITEND ".
class EditLog {
public:
    template <class W>
    explicit EditLog(W& w) {
        registration_ = w.addWidgetListener([this](KRUi::WidgetEvent& e) {
            if (e.code == KRUi::Event::EditBegin) text += 'B';
            else if (e.code == KRUi::Event::EditChange) text += 'C';
            else if (e.code == KRUi::Event::EditEnd) text += 'E';
            else text += '?';
        });
    }
    std::string take() { return std::exchange(text, std::string()); }
    std::string text;

private:
    KRLib::notification_registration registration_;
};

// Pixel tests.
bool nearColor(Rgba p, Rgba q, int tolerance = 24);
// Dark enough to be ink on a light ground.
bool isInk(Rgba p);
int countPixels(TestImage const& img, KRUi::Rect r, bool (*pred)(Rgba));

// A number over a range whose default value is its default number.
class TestNumber : public KRUi::NumberModel {
public:
    TestNumber(long long min, long long max, long long value, long long def = 0)
        : min_(min), max_(max), def_(def), v_(value) {}
    using KRUi::NumberModel::typeValue;
    long long minValue() const override { return min_; }
    long long maxValue() const override { return max_; }
    long long defaultTypeValue() const override { return def_; }
    long long typeValue() const override { return v_; }
    void typeValue0(long long v) override { v_ = v; }

private:
    long long min_, max_, def_, v_;
};
