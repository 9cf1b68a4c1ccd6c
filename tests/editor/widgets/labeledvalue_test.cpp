// A field that reads its name over its value keeps that picture when a
// person touches it: hovered, focused and typed into, the value's text
// stands on the line it stood on at rest, under its name.
#include "editor/widgets/labeledvalue.h"

#include "tests/support/widgetwindow.h"
#include "ui/textslider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using KRUi::Point;
using KRUi::Rect;
using Field = QX::Ui::LabeledValue<KRUi::TextSlider>;

// The first and last rows of a band of the picture that hold text: pixels
// far from the band's own ground, sampled at its left end.
struct Rows {
    std::optional<int> top, bottom;
    bool operator==(Rows const&) const = default;
};

Rows inkRows(TestImage const& img, int left, int right, int top, int bottom) {
    Rgba const ground = img.at(left, bottom - 1);
    auto far = [&](Rgba p) {
        return std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b) > 90;
    };
    Rows rows;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (far(img.at(x, y))) {
                if (!rows.top) rows.top = y;
                rows.bottom = y;
                break;
            }
    return rows;
}

std::string text(Rows const& r) {
    return r.top ? std::to_string(*r.top) + ".." + std::to_string(*r.bottom) : std::string("none");
}

} // namespace

TEST(LabeledValue, TheValueStaysOnItsLineHoveredFocusedAndTyped) {
    WidgetWindow win{Point(160, 70)};
    auto model = std::make_shared<TestNumber>(0, 100, 50, 20);
    auto made = KRLib::make_ref<Field>("Gain", model, 5u);
    Field& field = win.put(made, Rect(20, 10, 120, 10 + made->minimalSize().y));
    win.open();
    win.run();
    Rect const r = field.area();
    // Inside the frame: the name's half above, the value's below.
    int const left = int(r.left) + 2, right = int(r.right) - 2;
    int const top = int(r.top) + 2, middle = int(r.center().y), bottom = int(r.bottom) - 2;
    auto look = [&](std::string const& name) {
        TestImage const img = win.shot(name);
        return std::pair{inkRows(img, left, right, top, middle), inkRows(img, left, right, middle, bottom)};
    };
    auto const [restName, restValue] = look("labeledvalue-rest");
    ASSERT_TRUE(restName.top && restValue.top) << "the name over the value at rest";

    struct Case {
        char const* what;
        std::function<void()> touch;
    } const cases[] = {
        {"hovered", [&] { win.move(r.center()); }},
        {"focused, the pointer gone", [&] {
             field.takeFocus();
             win.move(Point(150, 65));
         }},
        {"typed into, the caret between blinks", [&] {
             win.driver.type(win.window, "1");
             win.run();
             ASSERT_TRUE(field.isEditing());
             ASSERT_EQ(field.shownText(), "150");
             win.driver.run(0.65);
             ASSERT_FALSE(field.caretPhase());
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.touch();
        win.run();
        auto const [name, value] = look(std::string("labeledvalue-") + c.what);
        EXPECT_EQ(name, restName) << text(name) << " for the name, at rest " << text(restName);
        EXPECT_EQ(value, restValue) << text(value) << " for the value, at rest " << text(restValue);
    }
    // A press on the value's line while typing puts the caret under it:
    // before the text at its left end, after it past its right.
    struct Press {
        double x;
        std::uint64_t caret;
    } const presses[] = {{r.left + 4, 0}, {r.right - 4, 3}};
    for (auto const& p : presses) {
        win.click(Point(p.x, r.bottom - 6));
        win.run();
        ASSERT_TRUE(field.isEditing());
        EXPECT_EQ(field.selectionRange(), (KRUi::TextSelectionRange{p.caret, p.caret})) << p.x;
    }
}
