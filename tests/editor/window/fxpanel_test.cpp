// The effect panel edits the six send effects of the active performance:
// each change is one undo step, and the instance renders the change at once.
#include "editor/window/fxpanel.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QX::Ui;
using ZEZuvu::MidiEvent;
namespace Midi = ZEZuvu::Midi;

namespace {

KRUi::Point middle(KRUi::Component const& c) {
    KRUi::Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct FxRig : editorfixture::EditorRig {
    Ui& ui = editor();
    WidgetWindow win{{900, 300}};
    FXPanel* panel = nullptr;

    FxRig() {
        auto p = KRLib::make_ref<FXPanel>(ui);
        panel = p.get();
        win.put(p, KRUi::Rect(0, 0, 900, 300));
        win.open();
        win.run();
    }
    void click(KRUi::Component const& c) {
        win.click(middle(c));
        win.run();
    }
    QX::Effect const& effect(std::size_t i) const { return bank().current->effects[i]; }
    // A fresh note of the first slot, rendered for a while.
    std::vector<float> play() {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        left.clear();
        send({MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, 69, 127), 0)});
        render(8);
        return left;
    }
};

double difference(std::vector<float> const& a, std::vector<float> const& b) {
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, double(std::fabs(a[i] - b[i])));
    return d;
}

} // namespace

TEST(FXPanel, SixEditorsStandInThreeRowsOfTwo) {
    FxRig rig;
    rig.win.shot("fx-panel");
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        KRUi::Rect const r = rig.panel->unit(i).area();
        KRUi::Rect const first = rig.panel->unit(i % 2).area();
        KRUi::Rect const left = rig.panel->unit(i - i % 2).area();
        EXPECT_DOUBLE_EQ(r.left, first.left);
        EXPECT_DOUBLE_EQ(r.top, left.top);
        if (i >= 2) {
            EXPECT_GT(r.top, rig.panel->unit(i - 2).area().top);
        }
        if (i % 2) {
            EXPECT_GT(r.left, left.left);
        }
    }
    KRUi::Point const whole = rig.panel->cachedMinimalSize();
    EXPECT_DOUBLE_EQ(rig.panel->scrollableMinimalSize().x, whole.x);
    EXPECT_DOUBLE_EQ(rig.panel->scrollableMinimalSize().y, whole.y / 2);
}

TEST(FXPanel, EachControlIsOneUndoStep) {
    struct Case {
        char const* name;
        KRUi::Button& (FXEditor::*control)() const;
        bool (*changed)(QX::Effect const&);
    };
    Case const cases[] = {
        {"type", &FXEditor::type, [](QX::Effect const& e) { return e.type() == QX::Effect::Type::AlienWah; }},
        {"bypass", &FXEditor::bypass, [](QX::Effect const& e) { return e.bypass; }},
        {"mute", &FXEditor::mute, [](QX::Effect const& e) { return e.mute; }},
        {"output", &FXEditor::output, [](QX::Effect const& e) { return e.output == 1; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FxRig rig;
        editorfixture::BankImage const before(rig.bank());
        rig.click((rig.panel->unit(3).*c.control)());
        EXPECT_TRUE(c.changed(rig.effect(3)));
        EXPECT_FALSE(c.changed(rig.effect(2)));
        ASSERT_TRUE(rig.ui.queue().hasUndo());
        rig.ui.queue().undo();
        EXPECT_FALSE(c.changed(rig.effect(3)));
        EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
        rig.ui.queue().redo();
        EXPECT_TRUE(c.changed(rig.effect(3)));
    }
}

TEST(FXPanel, ASendEffectChangeIsHeardAndUndoneInTheSound) {
    FxRig rig;
    // The slot sends everything to effect bus 0 as well as its own output.
    {
        std::lock_guard lock(rig.q->processLock);
        QX::ProgramSlot& slot = *rig.bank().current->slots.front();
        slot.sends[0].dest = rig.q->num_busses(ZEZuvu::AudioPlugin::BusScope::Output);
        slot.sends[0].level = 1;
    }
    std::vector<float> const dry = rig.play();
    edit_effect(rig.ui, 0, "Effect type", [](QX::Effect& e) { e = QX::Effect::Type::Bitcrusher; });
    rig.win.run();
    std::vector<float> const wet = rig.play();
    EXPECT_GT(difference(dry, wet), 1e-3);
    rig.click(rig.panel->unit(0).mute());
    ASSERT_TRUE(rig.effect(0).mute);
    std::vector<float> const muted = rig.play();
    EXPECT_GT(difference(wet, muted), 1e-3);
    rig.ui.queue().undo();
    EXPECT_LT(difference(wet, rig.play()), 1e-4);
    rig.ui.queue().undo();
    EXPECT_EQ(rig.effect(0).type(), QX::Effect::Type::None);
    EXPECT_LT(difference(dry, rig.play()), 1e-4);
}
