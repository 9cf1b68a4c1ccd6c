// VU meters painted at levels: the lit part of the bar follows the level,
// in every direction the flags give.
#include "tests/support/widgetwindow.h"
#include "ui/graphics.h"
#include "ui/vumeter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KRUi;

namespace {

// The bright gradient of the lit part against the dim one.
bool vmLit(Rgba p) { return std::max(p.r, p.g) > 200; }

// The meter is 100 pixels long and 20 across in either direction, so one unit of the 0 to 100
// range is one pixel. The starting level may lie outside that range.
struct VmSetup {
    WidgetWindow win{Point(140, 120)};
    std::shared_ptr<TestNumber> model;
    VuMeter* meter = nullptr;
    Rect area;
    VmSetup(long long level, StyleFlags flags) : model(std::make_shared<TestNumber>(0, 100, level)) {
        area = (flags & VuMeter::HorizontalFlag) ? Rect(10, 40, 110, 60) : Rect(20, 10, 40, 110);
        meter = &win.put(KRLib::make_ref<VuMeter>(model, flags), area);
        win.open();
    }
    // Lit or not at a fraction along the meter's length (0 at the top or left).
    bool litAt(TestImage const& img, double along) const {
        // Samples the centre line along the longer side: at 0.25 a vertical meter is read at y =
        // 10 + 25 = 35.
        Point p = area.center();
        if (area.width() > area.height()) p.x = area.left + along * area.width();
        else p.y = area.top + along * area.height();
        return vmLit(img.at(int(p.x), int(p.y)));
    }
};

// A background of eleven frames, 0 to 10, that draws nothing and notes which frame it was asked
// for. painted is mutable because paint is const.
class VmFrames : public Background {
public:
    using Background::paint;
    void paint(Graphics&, Rect const&, int frame, PsuedoClass) const override { painted.push_back(frame); }
    int length() const override { return 11; }
    Resize resizeFlags() const override { return ResizeBoth; }
    mutable std::vector<int> painted;
};

} // namespace

TEST(VuMeter, LitPartFollowsTheLevelInEveryDirection) {
    struct Case {
        char const* name;
        StyleFlags flags;
        long long level;
        bool startLit, endLit; // at a quarter and at three quarters of the length
    } const cases[] = {
        {"half", 0, 50, false, true},          {"over the top", 0, 150, true, true},
        {"below the bottom", 0, -10, false, false}, {"growing down", 0x40, 50, true, false},
        {"horizontal", 0x1, 50, true, false},  {"horizontal from the right", 0x11, 50, false, true},
        {"low", 0, 20, false, false},           {"high", 0, 80, true, true},
    };
    // Without flags the bar grows from the bottom: 50 lights y from 60 down, so 85 is lit and 35
    // is not. At 20 the bar stops short of the lower sample, at 80 it covers both.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        VmSetup s(c.level, c.flags);
        std::string name = c.name;
        for (char& ch : name)
            if (ch == ' ') ch = '-';
        TestImage const img = s.win.shot("vumeter-" + name);
        EXPECT_EQ(s.litAt(img, 0.25), c.startLit);
        EXPECT_EQ(s.litAt(img, 0.75), c.endLit);
    }
}

TEST(VuMeter, BarHeightTracksTheLevelAsItMoves) {
    VmSetup s(0, 0);
    // The last step falls from 100 to 40, so the bar must also shrink.
    for (long long level : {0, 10, 35, 60, 85, 100, 40}) {
        s.model->typeValue(level);
        TestImage const img = s.win.shot("vumeter-level-" + std::to_string(level));
        int lit = 0;
        // Adds one for each lit row of the centre column; with a height of 100 the count should
        // match the level within 3.
        for (int y = int(s.area.top); y < int(s.area.bottom); ++y) lit += vmLit(img.at(int(s.area.center().x), y));
        EXPECT_NEAR(lit, level * s.area.height() / 100, 3) << level;
    }
}

TEST(VuMeter, MultiFrameBarsShowTheFrameOfTheLevel) {
    struct Case {
        long long level;
        int frame;
    } const cases[] = {{0, 0}, {50, 5}, {100, 10}, {140, 10}, {-5, 0}, {99, 9}};
    // The frame is the level's share of ten steps, rounded down and kept within 0 to 10: 99 gives
    // 9.9 and so 9, 140 gives 10, -5 gives 0.
    for (auto const& c : cases) {
        auto m = KRLib::make_ref<VuMeter>(std::make_shared<TestNumber>(0, 100, c.level), 0u);
        m->area(Rect(0, 0, 10, 50), true, true);
        auto frames = KRLib::make_ref<VmFrames>();
        m->meter(frames);
        OffscreenGraphics off(Point(10, 50));
        {
            BeginDraw pass(off.graphics());
            m->paint(off.graphics());
        }
        // Comparing with a one-element list also demands that the meter painted its frame once.
        EXPECT_EQ(frames->painted, std::vector<int>{c.frame}) << c.level;
    }
}

TEST(VuMeter, StyleIdentityAndSizes) {
    // A null model is enough here, as the style classes and resize flags follow from the style
    // flags.
    auto plain = KRLib::make_ref<VuMeter>(nullptr, 0u);
    auto reversed = KRLib::make_ref<VuMeter>(nullptr, 0x40u);
    EXPECT_EQ(plain->styletype(), "vumeter");
    EXPECT_EQ(plain->styleclass(), std::vector<std::string>{"ui-vumeter"});
    auto classes = reversed->styleclass();
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<std::string>{"reverse", "ui-vumeter"}));
    EXPECT_EQ(plain->resizeFlags(), ResizeHorizontal);
    EXPECT_EQ(KRLib::make_ref<VuMeter>(nullptr, 0x2u)->resizeFlags(), ResizeVertical);
}
