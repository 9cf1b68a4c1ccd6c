// Colour dots of a program slot: painted in the slot's colour, repainted
// when an edit changes it and only then.
#include "editor/widgets/colordot.h"

#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

struct DotSetup {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win{Point(60, 40)};
    QX::Ui::ColorDot* dot = nullptr;
    DotSetup() {
        dot = &win.put(KRLib::make_ref<QX::Ui::ColorDot>(slot), Rect(10, 10, 30, 30));
        win.open();
    }
    void recolor(Color c) {
        rig.bank().current->slots.front()->color = c;
        rig.editor().notify(QX::Ui::Editor::State::Structure, QX::Ui::Editor::EditChange);
    }
};

bool isRed(Rgba p) { return nearColor(p, Rgba{220, 30, 40, 255}); }
bool isGreen(Rgba p) { return nearColor(p, Rgba{20, 180, 60, 255}); }

} // namespace

TEST(ColorDot, PaintsTheSlotColourAndFollowsItsChanges) {
    DotSetup s;
    s.recolor(Color(220, 30, 40));
    TestImage red = s.win.shot("colordot-red");
    // The middle of the dot carries the colour; the corners of its square stay ground.
    EXPECT_TRUE(isRed(red.at(20, 20)));
    EXPECT_FALSE(isRed(red.at(11, 11)));
    EXPECT_FALSE(isRed(red.at(5, 20)));
    EXPECT_GT(countPixels(red, Rect(10, 10, 30, 30), isRed), 200);
    EXPECT_EQ(s.dot->color(), Color(220, 30, 40));

    s.recolor(Color(20, 180, 60));
    TestImage green = s.win.shot("colordot-green");
    EXPECT_TRUE(isGreen(green.at(20, 20)));
    EXPECT_EQ(countPixels(green, Rect(10, 10, 30, 30), isRed), 0);
}

TEST(ColorDot, AnEditThatKeepsTheColourRepaintsNothing) {
    DotSetup s;
    s.recolor(Color(220, 30, 40));
    s.win.shot("colordot-kept");
    const int before = s.dot->invalidations();
    s.recolor(Color(220, 30, 40));
    s.rig.bank().current->slots.front()->color = Color(20, 180, 60);
    // Only a finished change counts; a beginning edit is not one.
    s.rig.editor().notify(QX::Ui::Editor::State::Structure, QX::Ui::Editor::EditBegin);
    EXPECT_EQ(s.dot->invalidations(), before);
    s.rig.editor().notify(QX::Ui::Editor::State::Structure, QX::Ui::Editor::EditChange);
    EXPECT_EQ(s.dot->invalidations(), before + 1);
    EXPECT_TRUE(isGreen(s.win.shot("colordot-kept").at(20, 20)));
}

TEST(ColorDot, MinimalSizeIsTwiceTheInsetPlusEight) {
    DotSetup s;
    EXPECT_EQ(s.dot->inset().x, 1);
    EXPECT_EQ(s.dot->minimalSize().x, 10);
    EXPECT_EQ(s.dot->minimalSize().y, 10);
}
