// Slot-coloured icons: a label's icon tinted in its program slot's colour,
// re-tinted on the idle tick after the colour changes, and the command
// menu that shows one as its face.
#include "editor/widgets/colormasklabel.h"
#include "editor/widgets/valuemenus.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

// A white silhouette over the whole of a 16 by 16 icon.
class WhiteIcon : public SolidColor {
public:
    WhiteIcon() : SolidColor(Color(255, 255, 255, 255)) {}
    // The fixed size with ResizeNone keeps the icon at 16 by 16 instead of filling the label.
    // Centred in the 30 by 20 label it would span x 17 to 33 and y 12 to 28, around the sampled
    // point (25, 20).
    Point size() const override { return {16, 16}; }
    Resize resizeFlags() const override { return ResizeNone; }
};
KRLib::Ref<Brush> whiteIcon() { return KRLib::make_ref<WhiteIcon>(); }

// The slot editor is built from the rig, so the rig must stay declared first; it is then also
// destroyed last.
struct SlotSetup {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    void recolor(Color c) {
        // The colour has to be written while this object lives, since the edit ends with the
        // scope.
        QX::Ui::Editing edit(rig.editor(), QX::Ui::Editor::State::BankParams, "");
        rig.bank().current->slots.front()->color = c;
    }
};

} // namespace

TEST(ColorMaskLabel, TheIconTakesTheSlotColourAndFollowsIt) {
    SlotSetup s;
    // This first colour is set before the label exists, so the red picture needs no idle tick; the
    // green one below does.
    s.recolor(Color(200, 30, 30));
    WidgetWindow win(Point(60, 40));
    auto label = KRLib::make_ref<QX::Ui::ColorMaskLabel>(s.slot, std::string(), 1u, QX::Ui::ActionMenu::IconOnly);
    label->icon(whiteIcon());
    auto& l = win.put(label, Rect(10, 10, 40, 30));
    win.open();
    ASSERT_NE(l.mask(), nullptr);
    EXPECT_TRUE(nearColor(win.shot("colormasklabel-red").at(25, 20), Rgba{200, 30, 30, 255}));

    const int before = l.invalidations();
    s.recolor(Color(30, 160, 60));
    s.rig.editor().onIdle();
    EXPECT_GT(l.invalidations(), before) << "the new colour repaints the label";
    EXPECT_TRUE(nearColor(win.shot("colormasklabel-green").at(25, 20), Rgba{30, 160, 60, 255}));
}

TEST(ActionMenu, ShowsOnlyItsIconAndRunsTheChosenCommand) {
    SlotSetup s;
    s.recolor(Color(40, 60, 200));
    int ran = 0;
    std::vector<Menu::Item> items{Menu::Item("Duplicate", [&] { ++ran; }), Menu::Item("Delete", [] {})};
    WidgetWindow win(Point(60, 40));
    auto& menu = win.put(KRLib::make_ref<QX::Ui::ActionMenu>(s.slot, items), Rect(10, 10, 40, 30));
    // The cast is unchecked: it relies on the menu's content being a ColorMaskLabel, and must
    // change along with the face's type.
    auto* face = static_cast<QX::Ui::ColorMaskLabel*>(menu.content());
    face->icon(whiteIcon());
    win.open();
    EXPECT_EQ(menu.styleid(), "action-menu");
    EXPECT_EQ(face->text(), "");
    TestImage img = win.shot("actionmenu");
    EXPECT_TRUE(nearColor(img.at(25, 20), Rgba{40, 60, 200, 255}));
    // The answer must be queued before the click, because the menu asks for it while the click is
    // handled. No answer pending afterwards shows that the menu really opened.
    qxpanels::script(qxpanels::MenuAnswer{{"Duplicate"}, {}});
    win.click(Point(25, 20));
    win.run();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(qxpanels::pending(), 0u);
    qxpanels::clearScript();
}
