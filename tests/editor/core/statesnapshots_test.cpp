// Edits of each state the sound, wave, region, matrix, arpeggiator,
// automation and effect snapshots cover, made through a slot editor as a
// command makes them: the step undoes to the bank before the edit and
// redoes to the bank after it, and an edit that changed nothing leaves no
// step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/core/editing.h"
#include "editor/core/sloteditor.h"
#include "sampler/automationparams.h"
#include "tests/editor/snapshotfixture.h"

using namespace QX;
using QX::Ui::Editing;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using snapshotfixture::Image;
using snapshotfixture::World;
using State = Editor::State;
using Curve = ZEZuvu::Modulation::Curve::ModMapping;

namespace {

struct Case {
    const char* what;
    State state;
    std::function<void(World&, SlotEditor&)> select; // before the edit opens
    std::function<void(World&)> change;
};

void selectRegions(World&, SlotEditor& e) {
    e.regions.insert_at(0, true);
    e.regions.insert_at(1);
}
void selectWaves(World&, SlotEditor& e) {
    e.waves.insert_at(0, true);
    e.waves.insert_at(1);
}
void selectLoops(World& w, SlotEditor& e) {
    e.waves.insert_at(0, true);
    e.loops.insert_at(0, true);
    e.loops.insert_at(1);
}
void selectMatrix(World&, SlotEditor& e) { e.matrices.insert_at(0, true); }
void selectCells(World& w, SlotEditor& e) {
    e.matrices.insert_at(0, true);
    e.cells.insert_at(SlotEditor::Cell{1, 0});
    e.cells.insert_at(SlotEditor::Cell{0, 1});
}
void selectSounds(World&, SlotEditor& e) {
    e.sounds.insert_at(0, true);
    e.sounds.insert_at(1);
}
void selectGroups(World&, SlotEditor& e) {
    e.groups.insert_at(0, true);
    e.groups.insert_at(1);
    e.sounds.insert_at(0, true);
}
void selectFirstSound(World&, SlotEditor& e) {
    e.sounds.insert_at(1, true);
    e.sounds.insert_at(0); // the anchor
}
void selectEntry(World&, SlotEditor& e) {
    e.sounds.insert_at(0, true);
    e.entries.insert_at(3, true);
}
void nothing(World&, SlotEditor&) {}

std::vector<Case> cases() {
    using ZEZuvu::Modulation::Curve::Exponential2;
    using ZEZuvu::Modulation::Curve::Logarithmic1;
    return {
        {"region bounds and fades", State::Region, selectRegions,
         [](World& w) {
             w.r0->update_high_key(40);
             w.r1->update_low_fade_key(90);
         }},
        {"region mapping", State::Region, selectRegions,
         [](World& w) {
             w.r0->wave(w.w1);
             w.r0->attenuation = 0.25f;
             w.r0->reverse(true);
         }},
        {"wave markers", State::WaveData, selectWaves, [](World& w) { w.w0->info().start = 300; }},
        {"wave format fields with the info", State::WaveData, selectWaves,
         [](World& w) {
             w.w1->info().root = 50;
             w.w1->info().frames = 1000;
         }},
        {"wave root and loops", State::WaveInfo, selectWaves,
         [](World& w) {
             w.w0->info().root = 40;
             w.w0->info().loops.clear();
         }},
        {"wave name and samples", State::Wave, selectWaves,
         [](World& w) {
             w.w1->name = "renamed";
             const ZEZuvu::Wave::DataInfo info = w.w1->info();
             w.w1->source(std::make_shared<ZEZuvu::Wave::RamSource>(info, modelfixture::sine(info.frames, 1, 110)));
         }},
        {"loop range, mode and name", State::Loop, selectLoops,
         [](World& w) {
             auto& l = w.w0->info().loops[1];
             l.end = 4500;
             l.mode = ZEZuvu::Wave::LoopBase::Backward;
             l.name = "back";
         }},
        {"matrix axes", State::Matrix, selectMatrix,
         [](World& w) {
             w.matrix->yaxis.source = Modulation::Source::ModWheel;
             w.matrix->yaxis.curve = Curve::curve(Exponential2);
         }},
        {"matrix grid and thresholds", State::Matrix, selectMatrix,
         [](World& w) {
             w.matrix->xinsert(80);
             w.matrix->yinsert(90);
         }},
        {"cell mappings", State::MatrixCell, selectCells,
         [](World& w) {
             w.matrix->cell(1, 0).pan = 1.0f;
             w.matrix->cell(0, 1).wave(w.w0);
         }},
        {"sound block", State::Sound, selectSounds,
         [](World& w) {
             SoundParams& s = *w.s.program->sounds[1];
             s.volume = 0.5f;
             s.aeg.times[0] = 250.0f;
             s.glide = 30.0f;
         }},
        {"key switches and sounds", State::KeySwitch, selectGroups,
         [](World& w) {
             auto* k = new KeySwitch;
             k->keyLo = 24;
             k->keyHi = 30;
             w.a2->keySwitch.reset(k);
             w.s.program->sounds[0]->pan = 0.5f;
         }},
        {"modulation matrix rows and curves", State::ModMatrix, selectFirstSound,
         [](World& w) {
             auto& entries = w.s.program->sounds[0]->entries;
             entries[2].source = Modulation::Source::ModWheel;
             entries[2].destination = Modulation::Dest::Pan;
             entries[2].amount = 0.5f;
             entries[9].src_curve = Curve::curve(Logarithmic1);
             auto user = Curve::curve(ZEZuvu::Modulation::Curve::User);
             user->table.points[10] = 50;
             entries[11].via_curve = user;
         }},
        {"one modulation entry", State::ModEntry, selectEntry,
         [](World& w) {
             auto& e = w.s.program->sounds[0]->entries[3];
             e.amount_via = 0.25f;
             e.frozen = true;
             e.src_curve = Curve::curve(Exponential2);
         }},
        {"arpeggiator pattern and switch", State::Arpeggiator, nothing,
         [](World& w) {
             auto& arps = w.s.slot->arps;
             arps.pattern = 3;
             arps.on = true;
             arps.patterns[3].steps[5].semi = 7;
             arps.patterns[3].octave = 2;
         }},
        {"automation tables", State::Automation, nothing,
         [](World& w) {
             Performance& p = *w.live().current;
             SoundParams& sound = *w.s.program->sounds[0];
             const mapping_key key{sound.uuid, 0};
             p.automation.map(key, 5, make_sound_parameter(sound, 0));
             p.controllers.map(key, 7, make_sound_parameter(sound, 0), ControllerFilter(ZEZuvu::Midi::Channel(16)));
         }},
        {"effect parameters", State::Effects, nothing,
         [](World& w) {
             Effect& fx = w.live().current->effects[0];
             fx.param(0).normalized(0.25);
             fx.param(1).normalized(0.75);
         }},
    };
}

void selectEffect(World& w) { w.editor().fx().insert_at(0, true); }

} // namespace

TEST(StateSnapshots, EachEditUndoesToTheBankBeforeAndRedoesToTheBankAfter) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        World w;
        w.live().current->effects[0] = Effect::Type::Delay;
        selectEffect(w);
        SlotEditor editor(w.editor(), w.s.slot);
        c.select(w, editor);
        const Image before(w.bank());
        const std::size_t steps = editor.queue().size();
        {
            Editing edit(editor, c.state, "");
            c.change(w);
        }
        ASSERT_EQ(editor.queue().size(), steps + 1);
        const Image after(w.bank());
        ASSERT_NE(before.differs(w.bank()), "");

        editor.queue().undo();
        EXPECT_EQ(before.differs(w.bank()), "");
        editor.queue().redo();
        EXPECT_EQ(after.differs(w.bank()), "");
        editor.queue().undo();
        EXPECT_EQ(before.differs(w.bank()), "");
    }
}

TEST(StateSnapshots, AnEditThatChangedNothingLeavesNoStep) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        World w;
        w.live().current->effects[0] = Effect::Type::Delay;
        selectEffect(w);
        SlotEditor editor(w.editor(), w.s.slot);
        c.select(w, editor);
        const std::size_t steps = editor.queue().size();
        { Editing edit(editor, c.state, ""); }
        EXPECT_EQ(editor.queue().size(), steps);
    }
}
