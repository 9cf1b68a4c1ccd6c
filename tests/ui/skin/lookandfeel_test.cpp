/*
 * Checks the built-in look at three levels: the painters and variables it registers, the styles it
 * gives to components, and the pixels those components paint. Variables are expanded in the
 * sheet's text first, and names left over can then refer to registered backgrounds. Two of the
 * tests style one component twice, first with the built-in skin and then with a sheet of their
 * own, so the second pass also has to replace what the first one set.
 */
#include "tests/ui/skin/canvas.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/painters.h"
#include "ui/skin/styledcomponent.h"

#include "ui/backgrounds.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace KRUi;

TEST(LookAndFeel, RegistersTheBuiltInPaintersAndSharesOneSkin) {
    auto const skin = LookAndFeel::get().skin();
    EXPECT_EQ(skin.get(), LookAndFeel::get().skin().get());
    auto const& named = skin->context()->backgrounds;
    for (char const* name :
         {"#button_background", "#popup_background", "#scroller_button", "#text_background", "#list_background_active",
          "#viewport_background", "#table_header_cell_background", "#table_sort_background", "#dial_background",
          "#dial_background_small", "#checkbox_background", "#radiobutton_background", "#up_icon", "#down_icon",
          "#left_icon", "#right_icon", "#index-placeholder"})
        EXPECT_TRUE(named.count(name)) << name;
    EXPECT_TRUE(dynamic_cast<LookAndFeel::Impl::DialBackground const*>(named.at("#dial_background_small").get()));
    EXPECT_EQ(named.at("#dial_background_small")->size(), Point(24, 24));
    // An exact count, so adding or removing a directive means changing this number as well.
    EXPECT_EQ(skin->context()->directives.size(), 57u);
}

TEST(LookAndFeel, VariablesExpandBeforeParsing) {
    auto const& vars = LookAndFeel::builtinVariables();
    // Lengths are written with six decimals, and the comparison is on the text.
    EXPECT_EQ(vars.at("#scrollbar_line_attributes"), "solid 8.000000px");
    EXPECT_EQ(vars.at("#scrollbar_inset"), "3.000000/3.000000");
    EXPECT_EQ(vars.at("#frame_background"), "rgba(240,240,240,255)");
    EXPECT_EQ(vars.at("#fader_handle_frame"), "rgba(61,123,173,255)1px solid");
    // Variables of the caller's own, used next to the built-in ones.
    LookAndFeel::Items items;
    items.variables["#mine"] = "blue";
    // A name is replaced when a space stands before it: "frame:#scrollbar_color" stays as it is.
    // Names that aren't variables, such as #button_background, also stay and are left for the
    // parser. A name may end at a semicolon or at the end of the text.
    struct Case {
        std::string text, expected;
    } const cases[] = {
        {"a { frame: #scrollbar_color; }", "a { frame: rgba(194,195,201,255); }"},
        {"a { frame:#scrollbar_color; }", "a { frame:#scrollbar_color; }"},
        {"a { background: #button_background; }", "a { background: #button_background; }"},
        {"a { fill: #mine #mine;}", "a { fill: blue blue;}"},
        {" #list_background_active", " rgba(178,224,249,153)"},
    };
    for (auto const& c : cases) EXPECT_EQ(LookAndFeel::substitute(c.text, items), c.expected);
}

TEST(LookAndFeel, StylesWidgetsAndYieldsToSheetsThatImportIt) {
    auto button = KRLib::make_ref<StyledComponent>();
    button->styletype("button");
    LookAndFeel::apply(*button);
    // Asked for every state, a rule without state gives a mapper of the normal state.
    auto const* mapper = dynamic_cast<BackgroundMapper const*>(button->background().get());
    ASSERT_TRUE(mapper);
    EXPECT_TRUE(dynamic_cast<LookAndFeel::Impl::ButtonBackGround const*>(mapper->get(PsuedoNone).get()));

    auto skin = KRLib::make_ref<Skin>();
    // The sheet's own button rule must win over the imported one, while the dial below, which the
    // sheet doesn't mention, shows that the import took effect.
    std::istringstream in("@import \"@default\";\nbutton { background: red; }\n");
    skin->load(in);
    skin->apply(*button);
    ASSERT_TRUE(button->background());
    EXPECT_EQ(button->background()->color(), Color(255, 0, 0, 255));

    auto dial = KRLib::make_ref<StyledComponent>();
    dial->styletype("dial");
    dial->styleclass("small");
    skin->apply(*dial);
    ASSERT_TRUE(dial->background());
    EXPECT_EQ(dial->background()->size(), Point(24, 24)) << "imported rules still apply";
}

TEST(LookAndFeel, StyledBackgroundsPaintThroughTheComponent) {
    auto button = KRLib::make_ref<StyledComponent>();
    button->styletype("button");
    // The area matches the canvas, so the pixel at 12, 12 is the middle of the button.
    button->area(Rect(0, 0, 24, 24), true, true);
    LookAndFeel::apply(*button);
    EXPECT_FALSE(button->noBackground());
    skintest::Canvas plain(24, 24);
    button->paint(plain.g());
    plain.finish();
    EXPECT_EQ(plain.at(12, 12), (skintest::Rgba{225, 225, 225, 255}));

    auto skin = KRLib::make_ref<Skin>();
    // This sheet doesn't import the default look. The button's earlier background has to go, and
    // the canvas's white ground shows through.
    std::istringstream in("button { background: none; }\n");
    skin->load(in);
    skin->apply(*button);
    skintest::Canvas none(24, 24);
    button->paint(none.g());
    none.finish();
    EXPECT_EQ(none.at(12, 12), (skintest::Rgba{255, 255, 255, 255}));
}
