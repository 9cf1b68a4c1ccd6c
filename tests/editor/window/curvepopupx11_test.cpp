// The slot strip's velocity-curve button on a private X display, used by
// the person at it through the X server alone (xdotool): a click opens the
// curve editor in a window of its own, at least as large as the editor
// asks, which takes the curve type picked in its on-screen menu and a stroke
// drawn across its steps; the notes the instance plays then follow the
// drawn curve, and the pop-up closes when the editor's frame is activated. Skipped without Xvfb
// or xdotool.
#include "editor/curves/modcurveeditor.h"
#include "editor/editorview.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/window/mainwindow.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/menulayout.h"
#include "sampler/programslot.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Xlib's macros come after every other header.
#include "tests/editor/window/editorx11fixture.h"

#if __has_include(<X11/Xlib.h>)

namespace {

namespace Curve = ZEZuvu::Modulation::Curve;
using Button = QX::Ui::ModCurveButton<QX::ProgramSlot, Curve::VelMapping>;
using CurveEditor = QX::Ui::ModCurveEditor<QX::ProgramSlot, Curve::VelMapping>;
using editorx11fixture::patience;
using M = qxpanels::MenuMetrics;

Button* velocityButton(KRUi::Component& c) {
    if (auto* b = dynamic_cast<Button*>(&c); b && b->visible()) return b;
    for (auto const& child : c.children())
        if (Button* b = velocityButton(*child)) return b;
    return nullptr;
}

class CurvePopupOnX11 : public editorx11fixture::EditorOnX11 {
protected:
    // The peak of a fresh note of the first slot at a velocity.
    float level(int velocity) {
        {
            std::lock_guard lock(rig.q->processLock);
            rig.q->killAllVoices();
        }
        rig.render(2);
        rig.left.clear();
        rig.send({ZEZuvu::MidiEvent(ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::NoteOn, 0, 69, std::uint8_t(velocity)), 0)});
        rig.render(16);
        return enginefixture::peak(rig.left, rig.left.size() / 2);
    }
    // A point of a component of the pop-up, on the screen.
    static std::pair<int, int> onScreen(qxtest::XUser& u, unsigned long popup, KRUi::Component const& c, KRUi::Point p) {
        KRUi::Point const at = c.localToFrame(p + c.area().topLeft());
        qxtest::XUser::Geometry const g = u.geometry(popup);
        return {g.x + int(at.x), g.y + int(at.y)};
    }
};

} // namespace

TEST_F(CurvePopupOnX11, TheVelocityCurveDrawnInItsPopupSetsTheLevelOfNotes) {
    Button* button = velocityButton(frame());
    ASSERT_NE(button, nullptr) << "the slot strip shows no velocity-curve button";
    ASSERT_FALSE(rig.bank().current->slots.empty());
    QX::ProgramSlot const& slot = *rig.bank().current->slots.front();
    float const loudBefore = level(120);
    ASSERT_GT(loudBefore, 0.01f);

    unsigned long popup = 0;
    KRUi::Point wanted, shown;
    CurveEditor* panel = nullptr;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const before = u.windows();
        click(u, *button);
        popup = u.newWindow(before);
        if (!u.showsPainted(popup)) return;
        qxtest::XUser::Geometry const g = u.geometry(popup);
        shown = KRUi::Point(g.width, g.height);
    });
    ASSERT_NE(popup, 0u) << "no pop-up window was mapped";
    ASSERT_NE(button->popup(), nullptr);
    ASSERT_EQ(button->popup()->children().size(), 1u);
    panel = dynamic_cast<CurveEditor*>(button->popup()->children()[0].get());
    ASSERT_NE(panel, nullptr);
    wanted = panel->minimalSize();
    EXPECT_GE(shown.x, wanted.x);
    EXPECT_GE(shown.y, wanted.y);

    // "User" from the curve type's menu, then a stroke along the bottom of
    // every step: the drawn curve makes every note all but silent.
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const before = u.windows();
        auto const type = onScreen(u, popup, panel->typeMenu(), KRUi::Point(panel->typeMenu().area().width() / 2, panel->typeMenu().area().height() / 2));
        u.move(type.first, type.second, {"click", "1"});
        unsigned long const menu = u.newMenu(before);
        if (!u.showsPainted(menu)) return;
        // Its rows stand in the order of the entries, none a separator.
        auto const& entries = panel->typeMenu().entries;
        int row = 0;
        while (row < int(entries.size()) && entries[std::size_t(row)]->title() != "User") ++row;
        qxtest::XUser::Geometry const g = u.geometry(menu);
        int const y = g.y + int(M::border + M::padding + (row + 0.5) * M::rowHeight);
        u.move(g.x + g.width / 2, y, {"click", "1"});
        if (!u.gone(menu)) return;
        EXPECT_TRUE(qxtest::waitFor([&] { return panel->stepView().mouseEnabled(); }));
        auto& view = panel->stepView();
        KRUi::Rect const in = view.inner();
        auto const from = onScreen(u, popup, view, KRUi::Point(in.left + 1, in.bottom - 1));
        auto const to = onScreen(u, popup, view, KRUi::Point(in.right - 1, in.bottom - 1));
        u.move(from.first, from.second, {"mousedown", "1"});
        for (int i = 1; i <= 8; ++i)
            u.move(from.first + (to.first - from.first) * i / 8, from.second);
        u.xdotool({"mouseup", "1"});
        // What the menu covered is painted again before the picture.
        EXPECT_TRUE(qxtest::waitFor([&] { return u.painted(popup) > 0.999; })) << "a part of the pop-up stays unpainted";
        writeFile(WidgetWindow::pictureFolder() + "/editor-x11-curve-popup.png", writePng(u.image(popup)));
    });
    ASSERT_NE(slot.velocityCurve, nullptr);
    EXPECT_EQ(slot.velocityCurve->shape, Curve::User);
    EXPECT_LT(level(120), loudBefore / 4) << "the notes do not follow the curve drawn";

    // The editor's frame taking the focus back closes the pop-up.
    frame().events().notify(std::string(KRUi::Frame::Activated));
    bool gone = false;
    act([&](qxtest::XUser& u) { gone = u.gone(popup); });
    EXPECT_TRUE(gone) << "the pop-up outlived its frame's activation";
    EXPECT_EQ(button->popup(), nullptr);
}

#endif
