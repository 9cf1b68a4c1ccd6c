// Text sliders changed by vertical drags, arrow keys, the wheel and typing,
// reset by Command-click, with their edit brackets and pictures.
#include "tests/support/widgetwindow.h"
#include "ui/textslider.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KRUi;

namespace {

constexpr Point tsText{28, 21}; // on the digits

struct TsSetup {
    WidgetWindow win{Point(160, 50)};
    std::shared_ptr<TestNumber> model;
    TextSlider* slider = nullptr;
    explicit TsSetup(long long value = 50, StyleFlags flags = 0) : model(std::make_shared<TestNumber>(0, 100, value, 20)) {
        slider = &win.put(KRLib::make_ref<TextSlider>(model, 0, flags), Rect(20, 10, 120, 32));
        win.open();
    }
    long long value() const { return model->typeValue(); }
    void key(char16_t k, unsigned short code, NSUInteger mods = 0) {
        win.key(k, code, mods);
        win.run();
    }
};

} // namespace

TEST(TextSlider, VerticalDragsSlideTheValue) {
    struct Case {
        char const* name;
        std::vector<double> ys; // pointer heights of the drag, from the press at 21
        NSUInteger mods;
        long long expected;
        char const* events;
    };
    Case const cases[] = {
        {"up 20 raises 4 percent", {11, 1}, 0, 54, "BCCE"},
        {"down 10 lowers 2 percent", {31}, 0, 48, "BCE"},
        {"steps below one percent accumulate", {19, 18, 17, 16}, 0, 51, "BCE"},
        {"Command-click resets the default", {}, NSEventModifierFlagCommand, 20, "BCE"},
        {"a press without a drag changes nothing", {}, 0, 50, "BE"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // As the parameter panels make them: typing starts on a double click,
        // so a press selects no text that it could drag away.
        TsSetup s(50, TextFlag::EditOnDoubleClick);
        EditLog log(*s.slider);
        s.win.press(tsText, c.mods);
        Point last = tsText;
        for (double y : c.ys) s.win.drag(last = Point(tsText.x, y), c.mods);
        s.win.release(last, c.mods);
        s.win.run();
        EXPECT_EQ(s.value(), c.expected);
        EXPECT_EQ(log.take(), c.events);
        EXPECT_FALSE(s.slider->editing()) << "no bracket left open";
        EXPECT_EQ(s.slider->shownText(), std::to_string(c.expected));
    }
    // A double click starts typing; a drag over the text then selects it
    // and leaves the value alone.
    TsSetup s(50, TextFlag::EditOnDoubleClick);
    s.win.click(tsText);
    s.win.click(tsText, 0, appkit::Driver::Left, 2);
    s.win.run();
    EXPECT_TRUE(s.slider->isEditing());
    s.slider->selectionRange(TextSelectionRange{0, 0});
    s.win.press(Point(23, 21));
    s.win.drag(Point(40, 16));
    s.win.release(Point(40, 16));
    s.win.run();
    EXPECT_EQ(s.slider->selection(), "50");
    EXPECT_EQ(s.value(), 50);
}

TEST(TextSlider, ArrowKeysSlideAndTypingStartsAnEdit) {
    TsSetup s(5, TextFlag::EditOnDoubleClick);
    EditLog log(*s.slider);
    s.slider->takeFocus();
    s.win.run();
    EXPECT_FALSE(s.slider->isEditing());
    s.key(NSUpArrowFunctionKey, 126);
    s.key(NSRightArrowFunctionKey, 124);
    s.key(NSLeftArrowFunctionKey, 123);
    s.key(NSDownArrowFunctionKey, 125);
    s.key(NSDownArrowFunctionKey, 125);
    EXPECT_EQ(s.value(), 4);
    EXPECT_EQ(log.take(), "BCEBCEBCEBCEBCE");
    // A digit starts editing with the caret before the old text.
    s.win.driver.type(s.win.window, "7");
    s.win.run();
    EXPECT_TRUE(s.slider->isEditing());
    EXPECT_EQ(s.slider->shownText(), "74");
    EXPECT_EQ(s.value(), 4) << "typing alone changes nothing";
    // Left and Right move the caret now; Up and Down still slide.
    s.key(NSRightArrowFunctionKey, 124);
    EXPECT_EQ(s.slider->selectionRange(), (TextSelectionRange{2, 2}));
    EXPECT_EQ(log.take(), "");
    s.key(13, 36);
    EXPECT_EQ(s.value(), 74);
    EXPECT_EQ(log.take(), "BCE") << "the committed value inside one bracket";
    EXPECT_FALSE(s.slider->isEditing());
    s.slider->takeFocus();
    s.win.driver.type(s.win.window, "9");
    s.win.run();
    s.key(NSUpArrowFunctionKey, 126);
    EXPECT_EQ(s.value(), 75);
    EXPECT_EQ(s.slider->shownText(), "75") << "the value shows also while typing";
    log.take();
    s.win.driver.type(s.win.window, "x");
    s.key(27, 53);
    EXPECT_EQ(s.value(), 75) << "Escape commits nothing";
    EXPECT_EQ(log.take(), "");
}

// A field over fewer than a hundred values (a choice of 45 beat lengths):
// each arrow moves one value, up as well as down, and while typing too.
TEST(TextSlider, ArrowKeysMoveOneValueOnANarrowRange) {
    TsSetup s(5, TextFlag::EditOnDoubleClick);
    s.slider->model(std::make_shared<TestNumber>(0, 44, 20));
    auto const& m = s.slider->model();
    s.slider->takeFocus();
    s.win.run();
    EditLog log(*s.slider);
    s.key(NSUpArrowFunctionKey, 126);
    EXPECT_EQ(m->typeValue(), 21);
    s.key(NSRightArrowFunctionKey, 124);
    EXPECT_EQ(m->typeValue(), 22);
    s.key(NSDownArrowFunctionKey, 125);
    s.key(NSLeftArrowFunctionKey, 123);
    EXPECT_EQ(m->typeValue(), 20);
    EXPECT_EQ(log.take(), "BCEBCEBCEBCE");
    s.win.driver.type(s.win.window, "3");
    s.win.run();
    ASSERT_TRUE(s.slider->isEditing());
    s.key(NSUpArrowFunctionKey, 126);
    EXPECT_EQ(m->typeValue(), 21);
    EXPECT_EQ(s.slider->shownText(), "21");
    s.key(27, 53);
    // A drag still moves by its percent: one percent of 44 values, a fifth
    // of a value per unit of travel, changes nothing until it adds up.
    s.win.press(tsText);
    s.win.drag(Point(tsText.x, tsText.y - 5));
    s.win.run();
    EXPECT_EQ(m->typeValue(), 21);
    s.win.drag(Point(tsText.x, tsText.y - 15));
    s.win.release(Point(tsText.x, tsText.y - 15));
    s.win.run();
    EXPECT_EQ(m->typeValue(), 22);
}

// A value finer than the text it shows, as parameters in milliseconds or
// percent are: the text is the rounded value.
class FineNumber : public NumberModel {
public:
    explicit FineNumber(double v) : v_(v) {}
    using NumberModel::typeValue;
    long long minValue() const override { return 0; }
    long long maxValue() const override { return 100; }
    long long defaultTypeValue() const override { return 0; }
    long long typeValue() const override { return std::llround(v_); }
    void typeValue0(long long v) override { v_ = double(v); }
    double v_;
};

TEST(TextSlider, CommittingTheShownTextLeavesAFinerValueAlone) {
    struct Case {
        char const* name;
        char16_t key;
        unsigned short code;
    };
    for (Case c : {Case{"Return", 13, 36}, Case{"Tab", u'\t', 48}, Case{"Escape", 27, 53}}) {
        SCOPED_TRACE(c.name);
        WidgetWindow win{Point(160, 50)};
        auto model = std::make_shared<FineNumber>(50.4);
        TextSlider& slider = win.put(KRLib::make_ref<TextSlider>(model, 0, TextFlag::EditOnDoubleClick), Rect(20, 10, 120, 32));
        win.open();
        win.click(tsText);
        win.click(tsText, 0, appkit::Driver::Left, 2);
        win.run();
        ASSERT_TRUE(slider.isEditing());
        EditLog log(slider);
        EXPECT_EQ(slider.shownText(), "50");
        win.key(c.key, c.code);
        win.run();
        win.frame->focus(nullptr);
        win.run();
        EXPECT_FALSE(slider.isEditing());
        EXPECT_EQ(model->v_, 50.4);
        EXPECT_EQ(log.take(), "") << "no edit, so no undo step";
    }
}

TEST(TextSlider, TheWheelSlidesAndDisabledSlidersIgnoreEverything) {
    TsSetup s;
    EditLog log(*s.slider);
    s.win.move(tsText);
    s.win.wheel(tsText, 3);
    s.win.run();
    EXPECT_EQ(s.value(), 53);
    EXPECT_EQ(log.take(), "BCE");
    s.slider->enabled(false);
    s.win.press(tsText);
    s.win.drag(Point(tsText.x, 1));
    s.win.release(Point(tsText.x, 1));
    s.win.wheel(tsText, 3);
    s.key(NSUpArrowFunctionKey, 126);
    s.win.driver.type(s.win.window, "1");
    s.key(13, 36);
    EXPECT_EQ(s.value(), 53);
    EXPECT_EQ(log.take(), "");
}

TEST(TextSlider, PicturesOfItsStates) {
    TsSetup s(42);
    Rect const inner(23, 13, 117, 29);
    auto tinted = [](Rgba p) { return p.b > p.r + 10; };
    TestImage const plain = s.win.shot("textslider-plain");
    EXPECT_GT(countPixels(plain, inner, isInk), 10) << "the digits";
    s.win.move(tsText);
    s.win.shot("textslider-hovered");
    s.slider->takeFocus();
    TestImage const focused = s.win.shot("textslider-focused");
    EXPECT_GT(countPixels(focused, inner, tinted), 20) << "the digits selected for typing";
    s.win.frame->focus(nullptr);
    s.slider->enabled(false);
    TestImage const disabled = s.win.shot("textslider-disabled");
    EXPECT_GT(countPixels(disabled, inner, isInk), 0);
}

// A value of more characters than the slider was made for is squeezed into
// it while shown: every digit stays in the field, none is cut at its edge.
// While the value is typed it is laid out at its full size.
TEST(TextSlider, AValueWiderThanTheSliderIsSqueezedIntoIt) {
    WidgetWindow win(Point(200, 60));
    auto model = std::make_shared<TestNumber>(0, 99999999, 1234567, 0);
    auto& narrow = win.put(KRLib::make_ref<TextSlider>(model, 5, 0), Rect(10, 10, 70, 32));
    win.open();
    win.run();
    narrow.area(Rect(10, 10, 10 + narrow.cachedMinimalSize().x, 10 + narrow.cachedMinimalSize().y), true, true);
    win.run();
    TestImage const shown = win.shot("textslider-squeezed");
    Rect const a = narrow.area();
    Rect const box(a.left + narrow.insets.x, a.top + narrow.insets.y, a.right - narrow.insets.x, a.bottom - narrow.insets.y);
    // Columns of ink, left to right: seven digits apart from one another.
    int digits = 0;
    bool inside = false;
    int right = 0;
    for (int x = int(box.left); x < int(box.right); ++x) {
        bool const ink = countPixels(shown, Rect(x, box.top, x + 1, box.bottom), isInk) > 0;
        if (ink && !inside) ++digits;
        if (ink) right = x;
        inside = ink;
    }
    EXPECT_EQ(digits, 7);
    EXPECT_LT(right, int(box.right) - 1) << "the last digit ends inside the field";
}
