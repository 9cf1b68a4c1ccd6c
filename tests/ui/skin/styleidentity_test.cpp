/*
 * Checks the names under which components meet selectors, and the helpers of Style that are built
 * on its virtual getters. RecordingStyle hands back the default it is given, so a result shows
 * which default a helper passed on and how it converted the answer. The same style applied to a
 * panel stands for a sheet that says nothing about it.
 */
#include "ui/panel.h"
#include "ui/skin/selector.h"
#include "ui/skin/skin.h"
#include "ui/skin/styledcomponent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KRUi;

namespace {

// Answers its defaults and records what the colour getter was asked.
class RecordingStyle : public Style {
public:
    // Mutable, because the getters are const and still have to note each call.
    mutable std::vector<std::pair<Color, PsuedoClass>> colors;
    Align answer = 0;
    bool answers = false;

    using Style::color;
    // An override hides the other overloads of the same name; the using declaration above keeps
    // the one for state maps callable on this class.
    Color color(Color def, PsuedoClass pc) const override {
        colors.push_back({def, pc});
        return def;
    }
    BrushRef colorBrush(BrushRef def, PsuedoClass) const override { return def; }
    Color fillColor(Color def, PsuedoClass) const override { return def; }
    BrushRef fillBrush(BrushRef def, PsuedoClass) const override { return def; }
    double lineWidth(double def, PsuedoClass) const override { return def; }
    LineStyle lineStyle(LineStyle def, PsuedoClass) const override { return def; }
    BackgroundRef background(BackgroundRef def, PsuedoClass) const override { return def; }
    Color fontColor(Color def, PsuedoClass) const override { return def; }
    BrushRef fontBrush(BrushRef def, PsuedoClass) const override { return def; }
    FontRef font(FontRef def, PsuedoClass) const override { return def; }
    Point inset(Point def, PsuedoClass) const override { return def; }
    Point offset(Point def, PsuedoClass) const override { return def; }
    // The one getter with a switch: it returns the fixed answer once answers is set, so a test can
    // tell the style's value from the default.
    Align alignment(Align def, PsuedoClass) const override { return answers ? answer : def; }
    double spacing(double def, PsuedoClass) const override { return def; }
    StyleFlags styleFlags(StyleFlags def, PsuedoClass) const override { return def; }
    int weight(int def, PsuedoClass) const override { return def; }
    void applyChild(Apply const&, std::string_view, std::string_view, std::vector<std::string> const&,
                    PsuedoClass) const override {}
    void applyChild(Apply const&, Component&) const override {}
    void applyChild(Component&) const override {}
};

} // namespace

TEST(StyleIdentity, ClassesAddInHandleOrder) {
    // Interned in this order before any component uses them.
    style_class_handle const zeta(std::string("zeta-first")), alpha(std::string("alpha-second"));
    StyledComponent c;
    EXPECT_EQ(c.styletype(), "component");
    c.styletype("button").styleid("ok").styleclass("alpha-second");
    // The second name is already set and is not added twice.
    c.styleclass({"zeta-first", "alpha-second"});
    EXPECT_EQ(c.styleclass(), (std::vector<std::string>{"zeta-first", "alpha-second"}));
    c.styleclass("zeta-first");
    EXPECT_EQ(c.styleclass().size(), 2u);
    // An empty list removes all classes, while type and id stay.
    c.styleclass({});
    EXPECT_TRUE(c.styleclass().empty());
    EXPECT_EQ(c.styletype(), "button");
    EXPECT_EQ(c.styleid(), "ok");
    // The coded weight is held within -128 to 127, so 300 and -300 end at the limits instead of
    // wrapping round.
    EXPECT_EQ(c.weight(300).codedWeight(), 127);
    EXPECT_EQ(c.weight(-300).codedWeight(), -128);
}

TEST(StyleIdentity, PerStateMapsAskEachStateWithItsDefault) {
    RecordingStyle s;
    StateMap<Color> in;
    // Just one of the three states has a value. The other two are asked with white, and the result
    // holds all three.
    in.insert({PsuedoOver, Color::Red});
    StateMap<Color> const out = s.color(in);
    ASSERT_EQ(s.colors.size(), 3u);
    EXPECT_EQ(s.colors[0], std::make_pair(Color::White, PsuedoNone));
    EXPECT_EQ(s.colors[1], std::make_pair(Color::Red, PsuedoOver));
    EXPECT_EQ(s.colors[2], std::make_pair(Color::White, PsuedoActive));
    EXPECT_EQ(out.size(), 3u);
}

TEST(StyleIdentity, TextAlignmentConvertsBothWays) {
    RecordingStyle s;
    // The default goes out to the style as one Align value, comes back unchanged and is split into
    // the same pair.
    EXPECT_EQ(s.textAlign({AlignJustified, AlignBottom}, PsuedoNone), std::make_pair(AlignJustified, AlignBottom));
    // Values outside the two enumerations fall back to centre and top.
    EXPECT_EQ(s.textAlign({HoriTxtAlign(7), VertTxtAlign(9)}, PsuedoNone), std::make_pair(AlignCenter, AlignTop));
    s.answers = true;
    s.answer = 0x201;
    EXPECT_EQ(s.textAlign({AlignLeft, AlignTop}, PsuedoNone).first, AlignJustified);
    s.answer = 0x14;
    EXPECT_EQ(s.textAlign({AlignLeft, AlignTop}, PsuedoNone), std::make_pair(AlignRight, AlignMiddle));
}

TEST(StyleIdentity, PanelsAreStyledAsPanes) {
    Panel panel;
    SelectorPartT<prim_styletag> const part = selectorPartOf(nullptr, panel);
    EXPECT_EQ(part.type, style_type_handle(std::string("pane")).handle());
    // Class sets are interned as a whole, so equal handles mean the same set.
    EXPECT_EQ(part.classes, internClasses({"ui-pane"}, false).handle());
    // The layout follows the panel's style: a sheet without "position"
    // gives the defaults.
    RecordingStyle s;
    panel.applyStyle(s);
    // The cast to a reference throws if the layout is of another kind, so the test also requires a
    // FlowLayout.
    EXPECT_EQ(dynamic_cast<FlowLayout&>(panel.layout()).align, AlignBits::Left | AlignBits::Top);
}
