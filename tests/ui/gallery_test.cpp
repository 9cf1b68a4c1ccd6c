// One picture of every widget in the built-in look, for a person to look
// at: widget-pictures/gallery.png beside the test binary's folder.
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/colorswatch.h"
#include "ui/dial.h"
#include "ui/fader.h"
#include "ui/label.h"
#include "ui/menu.h"
#include "ui/radiobutton.h"
#include "ui/spinner.h"
#include "ui/textedit.h"
#include "ui/textslider.h"
#include "ui/textview.h"
#include "ui/vumeter.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace KRUi;

// Widgets are placed by hand in window coordinates, as left, top, right and bottom, and are all in
// place before open and the picture. The assertions ask little, because judging the look is left
// to the person who opens the picture.
TEST(Gallery, EveryWidgetInTheBuiltInLook) {
    WidgetWindow win(Point(420, 230));
    // Each call makes a model of its own, so no two widgets here move together.
    auto level = [](long long v) { return std::make_shared<TestNumber>(0, 100, v); };
    win.put(KRLib::make_ref<Label>("Label", 0u, 0u), Rect(10, 10, 90, 30));
    win.put(KRLib::make_ref<Button>("Button", 0u, Button::Standard), Rect(10, 40, 90, 64));
    auto& toggle = win.put(KRLib::make_ref<Button>("Toggle on", 0u, Button::Toggle), Rect(10, 72, 90, 96));
    toggle.state(true);
    win.put(KRLib::make_ref<Checkbox>("Check box", 0u, 0u), Rect(100, 10, 200, 30));
    auto& checked = win.put(KRLib::make_ref<Checkbox>("Checked", 0u, 0u), Rect(100, 36, 200, 56));
    checked.state(true);
    // Both buttons join the group before the second is switched on, so the choice falls in a group
    // that is already complete.
    auto group = KRLib::make_ref<ButtonGroup>();
    auto& r1 = win.put(KRLib::make_ref<Radiobutton>(nullptr, "Radio one", 0u, 0u), Rect(100, 62, 200, 82));
    auto& r2 = win.put(KRLib::make_ref<Radiobutton>(nullptr, "Radio two", 0u, 0u), Rect(100, 86, 200, 106));
    r1.group(group);
    r2.group(group);
    r2.state(true);
    win.put(KRLib::make_ref<Dial>(level(30)), Rect(210, 10, 250, 50));
    auto& small = win.put(KRLib::make_ref<Dial>(level(80)), Rect(260, 18, 284, 42));
    small.styleclass("small");
    win.put(KRLib::make_ref<Fader>(level(70)), Rect(300, 10, 320, 150));
    win.put(KRLib::make_ref<Fader>(level(40), 0x1u), Rect(100, 116, 280, 136));
    win.put(KRLib::make_ref<VuMeter>(level(65)), Rect(330, 10, 346, 150));
    win.put(KRLib::make_ref<VuMeter>(level(90), 0x2u), Rect(356, 10, 372, 150));
    win.put(KRLib::make_ref<VuMeter>(level(45), 0x1u), Rect(10, 146, 280, 160));
    auto& swatch = win.put(KRLib::make_ref<ColorSwatch>(), Rect(210, 60, 250, 90));
    swatch.value(Color(30, 90, 200, 255));
    // A small list model that keeps just an index. It starts at 1, so value is "Saw", prev is
    // "Sine" and next is "Square": the spinner is shown with a neighbour on both sides.
    struct Waves : SpinnerModel {
        int at = 1;
        char const* names[3] = {"Sine", "Saw", "Square"};
        using ValueModel::value;
        Value value() const override { return Value(std::string(names[at])); }
        Value defaultValue() const override { return Value(std::string(names[0])); }
        // The text is looked up among the names; one that matches none of them leaves the index as
        // it was.
        void value0(Value const& v) override {
            for (int i = 0; i < 3; ++i)
                if (v.text() == names[i]) at = i;
        }
        // At either end of the list an empty Value is returned instead of wrapping round, which
        // also keeps the index inside names.
        Value prev() const override { return at > 0 ? Value(std::string(names[at - 1])) : Value(); }
        Value next() const override { return at < 2 ? Value(std::string(names[at + 1])) : Value(); }
    };
    auto waves = std::make_shared<Waves>();
    // Spinner and label get the same model object, so the text shown is that of the entry the
    // spinner stands on.
    win.put(KRLib::make_ref<Spinner>(waves, KRLib::make_ref<Label>(std::shared_ptr<ValueModel>(waves), 6u, 0u)),
            Rect(10, 104, 90, 128));
    auto wave = std::make_shared<SimpleModel<std::string>>(std::string("Saw"));
    // The model holds "Saw" and the items carry the same texts as their values, so the second item
    // is the one that matches the selection.
    auto menu = KRLib::make_ref<Menu>(wave, 6u, Menu::CheckSelected);
    for (char const* name : {"Sine", "Saw", "Square"}) menu->add(Menu::Item(Value(std::string(name)), 0));
    win.put(menu, Rect(210, 94, 290, 112));
    win.put(KRLib::make_ref<TextField>(std::make_shared<SimpleModel<std::string>>(std::string("Text field")), 0u, 0u),
            Rect(10, 170, 110, 192));
    auto& prefixed = win.put(KRLib::make_ref<PrefixTextField>(std::make_shared<SimpleModel<std::string>>(std::string("Kick")), 0u, 0u),
                             Rect(10, 198, 110, 220));
    prefixed.prefixNumbers(3);
    prefixed.prefixNumber(7);
    win.put(KRLib::make_ref<TextSlider>(level(42), 0u, 0u), Rect(120, 170, 180, 192));
    win.put(KRLib::make_ref<TextView>("A text view\nof two lines"), Rect(190, 170, 330, 220));
    win.open();
    // The name given here is the file name that the next check looks for, without its extension.
    TestImage const img = win.shot("gallery");
    EXPECT_TRUE(std::filesystem::exists(WidgetWindow::pictureFolder() + "/gallery.png"));
    // The threshold is low, 200 of 96600 pixels: it catches a blank picture, not a changed look.
    EXPECT_GT(countPixels(img, Rect(0, 0, 420, 230), isInk), 200);
}
