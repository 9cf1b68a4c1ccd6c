// The effect panel holds the six effect slot editors of the active
// performance, two to a row; each edits its own slot, and the instance
// renders what it changes at once.
#include "editor/window/fxpanel.h"

#include "editor/effects/fxeditor.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QX::Ui;
using ZEZuvu::MidiEvent;
namespace Midi = ZEZuvu::Midi;

namespace {

// The result is in frame coordinates, which is what the window's click takes.
KRUi::Point middle(KRUi::Component const& c) {
    KRUi::Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The window is declared before the constructor body runs, so the panel can be put into it there.
// The panel pointer only borrows: it stays valid as long as the window holds the panel.
struct FxRig : editorfixture::EditorRig {
    Ui& ui = editor();
    WidgetWindow win{{1800, 700}};
    FXPanel* panel = nullptr;

    FxRig() {
        auto p = KRLib::make_ref<FXPanel>(ui);
        panel = p.get();
        win.put(p, KRUi::Rect(0, 0, 1800, 700));
        win.open();
        win.run();
    }
    // The cast to a reference throws if the unit holds another kind of editor, so a test stops
    // there instead of going on with a wrong object.
    FXEditor& slot(std::size_t i) const { return dynamic_cast<FXEditor&>(panel->unit(i)); }
    QX::Effect const& effect(std::size_t i) const { return bank().current->effects[i]; }
    // A fresh note of the first slot, rendered for a while.
    std::vector<float> play() {
        {
            // Voices left from an earlier call would sound into this note and spoil the comparison
            // between two takes.
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        // Emptied so that the take starts at the note; the caller gets a copy, which the next
        // call's clearing leaves alone.
        left.clear();
        send({MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, 69, 127), 0)});
        render(8);
        return left;
    }
};

// The largest gap between samples at the same place, over the shorter length: {0, 0.5} against
// {0.1, 0.2, 9} gives 0.3. An empty take gives 0, the same as equal ones.
double difference(std::vector<float> const& a, std::vector<float> const& b) {
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, double(std::fabs(a[i] - b[i])));
    return d;
}

} // namespace

TEST(FXPanel, SixSlotEditorsStandInThreeRowsOfTwo) {
    FxRig rig;
    rig.win.shot("fx-panel");
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.slot(i).index(), int(i)) << "the editor the effect editors installed";
        KRUi::Rect const r = rig.panel->unit(i).area();
        // The top editor of the same column and, below, the left one of the same row: for i = 5
        // these are units 1 and 4.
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

TEST(FXPanel, EachSlotEditsItsOwnEffectAndTheSoundFollows) {
    FxRig rig;
    // The slot sends everything to effect bus 3 as well as its own output.
    {
        std::lock_guard lock(rig.q->processLock);
        QX::ProgramSlot& slot = *rig.bank().current->slots.front();
        // Destinations number the output busses first, so their count plus 3 reaches the bus that
        // effect 3 works on.
        slot.sends[0].dest = rig.q->num_busses(ZEZuvu::AudioPlugin::BusScope::Output) + 3;
        slot.sends[0].level = 1;
    }
    std::vector<float> const dry = rig.play();
    // Taken after the send is set up, so the comparison at the end covers only what came later.
    editorfixture::BankImage const before(rig.bank());
    // The answer has to be waiting before the click opens the type menu.
    qxpanels::script(qxpanels::MenuAnswer{{"Bitcrusher"}, {}});
    rig.win.click(middle(*rig.slot(3).control(FXEditor::TypeTag)));
    rig.win.run();
    ASSERT_EQ(rig.effect(3).type(), QX::Effect::Type::Bitcrusher);
    EXPECT_EQ(rig.effect(2).type(), QX::Effect::Type::None);
    rig.bank().current->effects[3].unit().param(2).value(ZEZuvu::ValueVariant(std::int32_t(2)));
    std::vector<float> const wet = rig.play();
    EXPECT_GT(difference(dry, wet), 1e-3);
    rig.win.click(middle(*rig.slot(3).control(FXEditor::MuteTag)));
    rig.win.run();
    ASSERT_TRUE(rig.effect(3).mute);
    EXPECT_GT(difference(wet, rig.play()), 1e-3);
    // A second click unmutes the effect again; one undo is then expected to restore both the bank
    // and the dry sound.
    rig.win.click(middle(*rig.slot(3).control(FXEditor::MuteTag)));
    rig.win.run();
    rig.ui.queue().undo();
    EXPECT_EQ(rig.effect(3).type(), QX::Effect::Type::None);
    EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    EXPECT_LT(difference(dry, rig.play()), 1e-4);
}
