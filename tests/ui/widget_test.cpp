// The edit bracket, model following, ranged stepping and view state that
// every control shares, on a bare ranged widget.
#include "tests/support/widgetwindow.h"
#include "ui/skin/styledcomponent.h"
#include "ui/widget.h"

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

// Drives a bare ranged widget, bound to a number model or to none, and checks both the model's
// value and the edit events the widget reports. An EditLog records those events as letters: B when
// a bracket opens, C for a change, E when it closes; each take() returns what came since the last
// one. Some tests call the widget directly, while the key and wheel tests place it in a window,
// give it focus and turn the loop before reading results. The number lives in storage shared with
// the model, so tests can change it from either side.
class WgProbe : public RangedWidget<StyledComponent> {
public:
    explicit WgProbe(std::shared_ptr<NumberModel> m) : RangedWidget(std::move(m)) {
        focusable(true);
        keyEnabled(true);
        wheelEnabled(true);
        mouseEnabled(true);
    }
    using RangedWidget::saveState;
};

struct WgNumber {
    long long v = 0;
};

// The lambda holds a shared pointer to the number, so the reference it returns stays valid for as
// long as the model keeps the lambda, even after this function returns.
std::shared_ptr<NumberModel> wgModel(long long min, long long max, long long value, long long def = 0) {
    auto n = std::make_shared<WgNumber>();
    n->v = value;
    return wrap_ref([n]() -> long long& { return n->v; }, min, max, def);
}

} // namespace

TEST(WidgetBase, BracketsOpenCloseAndNest) {
    auto w = KRLib::make_ref<WgProbe>(nullptr);
    EditLog log(*w);
    // With no bracket open, a single modification reports a complete one of its own, and the
    // widget is not left editing. Inside an open bracket the same call adds only C.
    w->modified();
    EXPECT_EQ(log.take(), "BCE");
    EXPECT_FALSE(w->editing());
    w->beginEdit();
    w->modified();
    EXPECT_EQ(log.take(), "BC");
    EXPECT_TRUE(w->editing());
    w->beginEdit(); // a bracket left open is closed first
    EXPECT_EQ(log.take(), "EB");
    {
        WgProbe::Editing inner(*w);
    }
    EXPECT_EQ(log.take(), "") << "a scope inside an open bracket leaves it open";
    w->endEdit();
    // The second call finds no open bracket and must add nothing, so the log holds one E.
    w->endEdit();
    EXPECT_EQ(log.take(), "E");
}

TEST(WidgetBase, DetachingAnEditingWidgetClosesItsBracket) {
    auto parent = KRLib::make_ref<Frame>();
    auto w = KRLib::make_ref<WgProbe>(wgModel(0, 10, 5));
    parent->addChild(w);
    EditLog log(*w);
    w->beginEdit();
    // The local reference keeps the widget alive after its parent lets go, so the log and
    // editing() can still be used below.
    parent->removeChild(w.get());
    EXPECT_EQ(log.take(), "BE");
    EXPECT_FALSE(w->editing());
}

TEST(WidgetBase, ModelChangesOutsideAGestureOnlyRepaint) {
    auto m = wgModel(0, 127, 0);
    auto w = KRLib::make_ref<WgProbe>(m);
    EditLog log(*w);
    int const before = w->invalidations();
    m->typeValue(64);
    EXPECT_EQ(log.take(), "");
    EXPECT_GT(w->invalidations(), before);
    w->beginEdit();
    m->typeValue(65);
    // Setting 65 again changes nothing, so the bracket holds one C, not two.
    m->typeValue(65);
    w->endEdit();
    EXPECT_EQ(log.take(), "BCE") << "inside a bracket each real change reports once";
    w->model(nullptr);
    m->typeValue(3);
    EXPECT_EQ(log.take(), "") << "a released model is no longer heard";
}

TEST(WidgetBase, KeysAndWheelStepOnePercentAndStopAtTheEnds) {
    struct Case {
        long long min, max, start;
        // A wheel amount counts in steps and may be fractional: half a step on 0..44 still moves
        // one whole unit, 20 to 21. On 0..150 one percent is 1.5 units, and the step from 20 lands
        // on 21. A gesture that cannot move the value still opens and closes its bracket, hence BE
        // without C.
        char const* gesture; // U D L R: keys; +n -n: wheel
        long long expected;
        char const* events;
    } const cases[] = {
        {0, 100, 50, "U", 51, "BCE"},
        {0, 100, 50, "R", 51, "BCE"},
        {0, 100, 50, "L", 49, "BCE"},
        // On a range narrower than a hundred units a step moves one unit
        // each way: Up and the wheel on a knob of 45 beat lengths did nothing.
        {0, 10, 5, "U", 6, "BCE"},
        {0, 10, 5, "R", 6, "BCE"},
        {0, 10, 5, "D", 4, "BCE"},
        {0, 10, 10, "U", 10, "BE"},
        {0, 44, 0, "U", 1, "BCE"},
        {0, 44, 20, "+1", 21, "BCE"},
        {0, 44, 20, "-1", 19, "BCE"},
        {0, 44, 20, "+0.5", 21, "BCE"},
        {-48, 48, 0, "U", 1, "BCE"},
        {-48, 48, 0, "D", -1, "BCE"},
        {0, 150, 20, "U", 21, "BCE"},
        {0, 127, 127, "U", 127, "BE"},
        {0, 127, 0, "D", 0, "BE"},
        {0, 127, 126, "+3", 127, "BCE"},
        {0, 127, 0, "-5", 0, "BE"},
        {0, 100, 50, "+2", 52, "BCE"},
        // One percent of a hundred units is one unit, whatever the product
        // of the percent and the range rounds to.
        {0, 100, 28, "U", 29, "BCE"},
        {0, 100, 56, "U", 57, "BCE"},
        {0, 100, 57, "R", 58, "BCE"},
        {1, 101, 58, "U", 59, "BCE"},
        {-50, 50, 0, "U", 1, "BCE"},
        {-50, 50, -50, "D", -50, "BE"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.gesture) + " from " + std::to_string(c.start));
        WidgetWindow win;
        auto m = wgModel(c.min, c.max, c.start);
        auto& w = win.put(KRLib::make_ref<WgProbe>(m), Rect(10, 10, 50, 50));
        win.open();
        w.takeFocus();
        // Created after the focus is taken, so that only the gesture's own events are logged.
        EditLog log(w);
        std::string const g = c.gesture;
        if (g == "U") win.key(NSUpArrowFunctionKey, 126);
        else if (g == "D") win.key(NSDownArrowFunctionKey, 125);
        else if (g == "L") win.key(NSLeftArrowFunctionKey, 123);
        else if (g == "R") win.key(NSRightArrowFunctionKey, 124);
        else win.wheel(Point(30, 30), std::stod(g));
        win.run();
        EXPECT_EQ(m->typeValue(), c.expected);
        EXPECT_EQ(log.take(), c.events);
    }
}

TEST(WidgetBase, DisabledWidgetIgnoresKeysAndWheel) {
    WidgetWindow win;
    auto m = wgModel(0, 100, 50);
    auto& w = win.put(KRLib::make_ref<WgProbe>(m), Rect(10, 10, 50, 50));
    win.open();
    // Focus is taken while the widget is still enabled, so the key is refused because of the
    // disabling and not for want of focus.
    w.takeFocus();
    w.enabled(false);
    EditLog log(w);
    win.key(NSUpArrowFunctionKey, 126);
    win.wheel(Point(30, 30), 4);
    win.run();
    EXPECT_EQ(m->typeValue(), 50);
    EXPECT_EQ(log.take(), "");
}

TEST(WidgetBase, RangesAcrossZeroAreBidirectional) {
    struct Case {
        long long min, max;
        bool bidirectional;
    } const cases[] = {{-50, 50, true}, {0, 50, false}, {-10, 0, false}, {-1, 1, true}};
    for (auto const& c : cases) {
        auto w = KRLib::make_ref<WgProbe>(wgModel(c.min, c.max, 0));
        EXPECT_EQ((w->psuedoClass() & PsuedoBidirectional) != 0, c.bidirectional) << c.min << ".." << c.max;
    }
    EXPECT_EQ(KRLib::make_ref<WgProbe>(nullptr)->psuedoClass() & PsuedoBidirectional, 0);
}

TEST(WidgetBase, PositionsMapToValuesTruncatedAndClamped) {
    auto wp = KRLib::make_ref<WgProbe>(wgModel(0, 127, 0));
    WgProbe& w = *wp;
    // Positions are percentages of the range: 10 gives 12.7 and is cut to 12, 99.9 gives 126.873
    // and is cut to 126. Positions beyond either end stop at 0 or 127.
    struct Case {
        double position;
        long long expected;
    } const cases[] = {{0, 0}, {10, 12}, {50, 63}, {100, 127}, {130, 127}, {-5, 0}, {99.9, 126}};
    for (auto const& c : cases) {
        w.updateQuantized(c.position, ButtonState{});
        EXPECT_EQ(w.model()->typeValue(), c.expected) << c.position;
    }
    w.model()->typeValue(127);
    EXPECT_DOUBLE_EQ(w.vpos(0, 127), 100);
    // The range passed in, not the model's own, sets the scale: 127 of 254 is 50 percent.
    EXPECT_DOUBLE_EQ(w.vpos(0, 254), 50);
    auto raw = KRLib::make_ref<WgProbe>(wgModel(-20, 120, 110));
    EXPECT_DOUBLE_EQ(raw->vpos(0, 100), 110) << "over 0..100 the raw value";
}

TEST(WidgetBase, NumberViewStateIsEightBytesAndShortBlobsAreIgnored) {
    auto m = wgModel(0, 127, 42);
    auto wp = KRLib::make_ref<WgProbe>(m);
    WgProbe& w = *wp;
    ModelState const saved = *w.save_state();
    // The value is stored lowest byte first, so 42 sits in the first byte and the other seven are
    // zero.
    EXPECT_EQ(saved, (ModelState{42, 0, 0, 0, 0, 0, 0, 0}));
    w.restore_state(ModelState{1, 2, 3});
    EXPECT_EQ(m->typeValue(), 42);
    // 0xe8 is 232 and 0x03 in the second byte adds 768, making 1000; restoring it is held to the
    // model's maximum, 127.
    w.restore_state(ModelState{0xe8, 0x03, 0, 0, 0, 0, 0, 0}); // 1000
    EXPECT_EQ(m->typeValue(), 127);
    auto none = KRLib::make_ref<WgProbe>(nullptr);
    EXPECT_FALSE(none->save_state());
    // A full-length state given to a widget without a model must simply be survived; there is no
    // value to check.
    none->restore_state(saved);
}
