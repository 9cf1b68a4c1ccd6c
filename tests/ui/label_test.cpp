// Labels: the text of a model, icon frames chosen by a number, layout that
// follows the text, the label event, and pictures.
#include "tests/support/widgetwindow.h"
#include "ui/graphics.h"
#include "ui/label.h"

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

// An icon of eleven 10 by 10 frames, numbered 0 to 10, that fills its rectangle with red and
// records the number of each frame drawn. The list is mutable because paint is const.
class LbFrames : public Background {
public:
    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass) const override {
        painted.push_back(frame);
        g.fillColor(Color(200, 30, 30, 255));
        g.drawRect(r, Filled);
    }
    Point size() const override { return {10, 10}; }
    int length() const override { return 11; }
    Resize resizeFlags() const override { return ResizeNone; }
    mutable std::vector<int> painted;
};

// Counts the Recompute events that reach it and still hands each event on to Component, so the
// base class's own handling is not cut off.
class LbParent : public Component {
public:
    void notify(Event::Object const& e) override {
        if (e.code == Recompute) ++recomputes;
        Component::notify(e);
    }
    int recomputes = 0;
};

// Paints a component without a window, into an image of its own size, so the area must be set
// first. The draw pass is declared after the image and therefore ends before the image is
// destroyed.
void lbPaint(Component& c) {
    OffscreenGraphics off(c.area().size());
    BeginDraw pass(off.graphics());
    c.paint(off.graphics());
}

} // namespace

// With a range of 0 to 10 and eleven frames the value is the frame number. Values outside the
// range stop at its ends: 20 gives frame 10 and -3 gives frame 0.
TEST(Label, NumberPicksTheIconFrame) {
    struct Case {
        long long value;
        int frame;
    } const cases[] = {{5, 5}, {20, 10}, {-3, 0}, {0, 0}, {10, 10}, {7, 7}};
    for (auto const& c : cases) {
        auto number = std::make_shared<TestNumber>(0, 10, 0);
        number->typeValue0(c.value); // outside the range too
        auto icon = KRLib::make_ref<LbFrames>();
        auto label = KRLib::make_ref<Label>(std::shared_ptr<ValueModel>(number), icon, 0u, 0x1000u);
        label->area(Rect(0, 0, 30, 20), true, true);
        lbPaint(*label);
        EXPECT_EQ(label->iconFrame(), c.frame) << c.value;
        EXPECT_EQ(icon->painted, std::vector<int>{c.frame}) << c.value;
    }
}

// With 0 characters the width follows the content, so a new text must reach the parent as a
// Recompute; with a width of 4 characters the size stays and the parent hears nothing.
TEST(Label, ContentSizedLabelsMakeTheLayoutFollowTheirText) {
    struct Case {
        unsigned chars;
        bool relayout;
    } const cases[] = {{0, true}, {4, false}};
    for (auto const& c : cases) {
        auto parent = KRLib::make_ref<LbParent>();
        auto* label = static_cast<Label*>(parent->addChild(KRLib::make_ref<Label>("ab", c.chars, 0u)));
        // Taken after addChild, so that an event caused by the adding is not counted for the new
        // text.
        int const before = parent->recomputes;
        label->text("a much longer text");
        EXPECT_EQ(parent->recomputes > before, c.relayout) << c.chars;
        EXPECT_EQ(label->text(), "a much longer text");
    }
}

TEST(Label, FollowsItsModelUnlessTheTextIsHidden) {
    auto model = std::make_shared<SimpleModel<std::string>>(std::string("one"));
    auto shown = KRLib::make_ref<Label>(std::shared_ptr<ValueModel>(model), 0u, 0u);
    auto hidden = KRLib::make_ref<Label>(std::shared_ptr<ValueModel>(model), KRLib::make_ref<LbFrames>(), 0u, 0x1000u);
    EXPECT_EQ(shown->text(), "one");
    shown->icon(KRLib::make_ref<LbFrames>());
    // A label that hides its text ignores the new string and keeps its icon, but it must still
    // repaint, as an icon can show the value.
    int const repaints = hidden->invalidations();
    model->value(Value(std::string("two")));
    EXPECT_EQ(shown->text(), "two");
    EXPECT_FALSE(shown->icon()) << "a new value clears the explicit icon";
    EXPECT_EQ(hidden->text(), "one");
    EXPECT_TRUE(hidden->icon());
    EXPECT_GT(hidden->invalidations(), repaints);
}

// The event replaces text and icon together: the number 42 becomes "42", and a second event
// without an icon takes away the first one's.
TEST(Label, LabelEventShowsAValueAndAnIcon) {
    auto label = KRLib::make_ref<Label>("x", 0u, 0u);
    auto icon = KRLib::make_ref<LbFrames>();
    label->notify(LabelTextEvent(nullptr, Value(42ll), icon));
    EXPECT_EQ(label->text(), "42");
    EXPECT_EQ(label->icon().get(), icon.get());
    label->notify(LabelTextEvent(nullptr, Value(std::string("--")), {}));
    EXPECT_EQ(label->text(), "--");
    EXPECT_FALSE(label->icon());
}

TEST(Label, TakesNoMouseAndSizes) {
    auto label = KRLib::make_ref<Label>("text", 0u, 0u);
    EXPECT_FALSE(label->mouseEnabled());
    EXPECT_EQ(label->resizeFlags(), ResizeHorizontal);
    EXPECT_EQ(KRLib::make_ref<Label>("text", 5u, 0u)->resizeFlags(), ResizeNone);
    EXPECT_EQ(KRLib::make_ref<Label>("text", 0u, 0x2u)->resizeFlags(), ResizeVertical);
    EXPECT_EQ(KRLib::make_ref<Label>(0u)->resizeFlags(), ResizeNone);
    // Text widths depend on the font, so sizes are only compared with each other. The 10 is the
    // icon's side: beside the text it adds width, with IconTop it adds height.
    Point const narrow = KRLib::make_ref<Label>("a", 0u, 0u)->minimalSize();
    Point const wide = KRLib::make_ref<Label>("a wider text", 0u, 0u)->minimalSize();
    EXPECT_GT(wide.x, narrow.x);
    EXPECT_EQ(wide.y, narrow.y);
    Point const withIcon = KRLib::make_ref<Label>("a", KRLib::make_ref<LbFrames>(), 0u, 0u)->minimalSize();
    EXPECT_GE(withIcon.x, narrow.x + 10);
    Point const iconAbove = KRLib::make_ref<Label>("a", KRLib::make_ref<LbFrames>(), 0u, Label::IconTop)->minimalSize();
    EXPECT_GE(iconAbove.y, narrow.y + 10);
}

TEST(Label, PaintsTextAndIconWhereTheFlagsPlaceThem) {
    struct Case {
        char const* name;
        StyleFlags flags;
        bool enabled;
        Rect iconSide; // where the red icon lies, in the label's coordinates
    } const cases[] = {
        {"plain", 0, true, Rect(0, 0, 20, 30)},
        {"icon-right", Label::IconRight, true, Rect(100, 0, 120, 30)},
        {"disabled", 0, false, Rect(0, 0, 20, 30)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetWindow win(Point(140, 50));
        auto& label = win.put(KRLib::make_ref<Label>("Caption", KRLib::make_ref<LbFrames>(), 0u, c.flags), Rect(10, 10, 130, 40));
        label.enabled(c.enabled);
        win.open();
        TestImage const img = win.shot("label-" + std::string(c.name));
        // From the label's coordinates to the window's: (100, 0, 120, 30) becomes (110, 10, 130,
        // 40).
        Rect const icon = c.iconSide.offset(Point(10, 10));
        int const red = countPixels(img, icon, [](Rgba p) { return p.r > p.g + 40 && p.r > p.b + 40; });
        // A 10 by 10 icon covers 100 points, so more than 60 red pixels are asked for; for a
        // disabled label a single one is enough.
        EXPECT_GT(red, c.enabled ? 60 : 0);
        EXPECT_GT(countPixels(img, Rect(40, 10, 100, 40), isInk), c.enabled ? 20 : 0) << "the text";
    }
}
