#pragma once
// A playing instance over a bank built in code, for the snapshot tests:
// two programs of groups over sine waves, a wave matrix whose cells play
// the waves, and an image of every item's value that tells whether the
// bank equals an earlier state by the model's own equality.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/snapshots.h"
#include "sampler/model.h"
#include "sampler/quillo.h"
#include "tests/editor/editorfixture.h"
#include "tests/sampler/engine/enginefixture.h"

namespace snapshotfixture {

using namespace QX;

// The value of every item reachable from the bank, each compared with the
// model's equality (lists of children compare by identity there, so the
// children's own values are kept beside them).
struct Image {
    std::vector<PerformanceRef> performanceList;
    std::vector<ProgramRef> programList;
    std::vector<KRLib::Ref<Wave>> waveList;
    std::vector<KRLib::Ref<WaveMatrix>> matrixList;
    BankParams params;
    std::array<XControl, Bank::XControls> xctrl;
    std::vector<float> automationOffsets;
    std::vector<Performance> performances;
    std::vector<ProgramSlot> slots;
    std::vector<Program> programs;
    std::vector<GroupParams> groups;
    std::vector<std::vector<RegionRef>> regionLists;
    std::vector<const KeySwitch*> keySwitches;
    std::vector<Region> regions;
    std::vector<SoundParamsBase> sounds;
    std::vector<std::array<Modulation::Entry, 16>> entries;
    std::vector<Wave> waves;
    std::vector<WaveMatrix> matrices;

    explicit Image(const Bank& bank) {
        performanceList = bank.performances;
        programList = bank.programs;
        waveList = bank.waves;
        matrixList = bank.matrices;
        params = bank;
        xctrl = bank.xctrl;
        automationOffsets.assign(bank.automationOffsets.begin(), bank.automationOffsets.end());
        for (const auto& p : bank.performances) {
            performances.push_back(*p);
            for (const auto& s : p->slots) slots.push_back(*s);
        }
        for (const auto& p : bank.programs) {
            programs.push_back(*p);
            for (const auto& g : p->groups) {
                groups.push_back(*g);
                regionLists.push_back(g->regions);
                keySwitches.push_back(g->keySwitch.get());
                for (const auto& r : g->regions) regions.push_back(*r);
            }
            for (const auto& s : p->sounds) {
                sounds.push_back(*s);
                entries.push_back(s->entries);
            }
        }
        for (const auto& w : bank.waves) waves.push_back(*w);
        for (const auto& m : bank.matrices) matrices.push_back(*m);
    }

    // The first difference, or empty when the bank equals this image.
    std::string differs(const Bank& bank) const {
        const Image now(bank);
        if (now.performanceList != performanceList) return "performance list";
        if (now.programList != programList) return "program list";
        if (now.waveList != waveList) return "wave list";
        if (now.matrixList != matrixList) return "matrix list";
        if (!(now.params == params)) return "bank params";
        if (now.xctrl != xctrl) return "external controls";
        if (now.automationOffsets != automationOffsets) return "automation values";
        if (!(now.performances == performances)) return "performances";
        if (!(now.slots == slots)) return "slots";
        if (!(now.programs == programs)) return "programs";
        if (!(now.groups == groups)) return "groups";
        if (now.regionLists != regionLists) return "region lists";
        if (now.keySwitches != keySwitches) return "key switches";
        if (!(now.regions == regions)) return "regions";
        if (!(now.sounds == sounds)) return "sounds";
        if (now.entries != entries) return "modulation entries";
        if (!(now.waves == waves)) return "waves";
        if (!(now.matrices == matrices)) return "matrices";
        return {};
    }
};

// Two programs on two slots: program A with groups "a1" (a region on wave
// 0 over keys 0..63, one on wave 1 above) and "a2" (a region that plays the
// matrix above key 99); program B with group "b1" playing wave 1. The matrix is 2 x 2:
// cells (0,0) and (1,1) play wave 0, the others wave 1.
struct World {
    enginefixture::Sines s;
    ProgramRef programB = KRLib::make_ref<Program>();
    ProgramSlotRef slotB;
    GroupRef a1, a2, b1;
    KRLib::Ref<Wave> w0, w1;
    RegionRef r0, r1, rm, rb;
    KRLib::Ref<WaveMatrix> matrix = KRLib::make_ref<WaveMatrix>();
    bool installed = (editorfixture::installEditor(), QX::Ui::install_snapshots(), true);
    enginefixture::Rig rig;
    qxtest::TempDir dir;

    // With a stream buffer size, the waves are files that stream from disk
    // in buffers of that many frames.
    explicit World(std::uint32_t streamBuffer = 0) {
        if (streamBuffer) {
            s.context->setBufferSize(streamBuffer);
            for (int i = 0; i < 2; ++i) {
                auto wave = modelfixture::fileWave(*s.context, dir.path() / ("w" + std::to_string(i) + ".wav"),
                                                   modelfixture::Note{88200, 1, 69});
                s.bank.add(wave);
                (i ? w1 : w0) = wave;
            }
        } else {
            w0 = s.wave();
            w1 = s.wave();
        }
        w0->info().loops = {ZEZuvu::Wave::Loop("one", 100, 2000, 1), ZEZuvu::Wave::Loop("two", 3000, 4000, 1)};
        a1 = s.group("a1");
        a2 = s.group("a2");
        r0 = s.region(*a1, w0, {0, 0, 63, 127});
        r1 = s.region(*a1, w1, {64, 0, 127, 127});
        matrix->xensure(2);
        matrix->yensure(2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                matrix->cell(x, y) = Mapping(Mapping::Mapped(std::in_place_index<0>, x == y ? w0 : w1), Mapping::Mode::RAM);
        s.bank.add(matrix);
        rm = KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<1>, matrix), Mapping::Mode::RAM, std::nullopt,
                                     ZEZuvu::Midi::Bounds{100, 0, 127, 127});
        a2->regions.push_back(rm);
        auto sound = KRLib::make_ref<SoundParams>("b1");
        b1 = KRLib::make_ref<Group>(sound);
        programB->sounds.push_back(sound);
        programB->groups.push_back(b1);
        rb = KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<0>, w1), Mapping::Mode::RAM, std::nullopt,
                                     ZEZuvu::Midi::Bounds{0, 0, 127, 127});
        b1->regions.push_back(rb);
        s.bank.add(programB);
        slotB = KRLib::make_ref<ProgramSlot>(ZEZuvu::Midi::Channel(1), programB, 0);
        s.bank.current->slots.push_back(slotB);
        rig.install(s);
    }

    Plugin& plugin() { return *rig.q; }
    QX::Ui::Editor& editor() { return dynamic_cast<QX::Ui::Editor&>(*rig.q->editor()); }
    const Bank& bank() const { return rig.q->bank(); }
    // The live bank, as the editor changes it.
    Bank& live() { return rig.q->editedBank(); }

    // A note on slot A (program A) at the key, rendered one block.
    void play(int key, ProgramSlot* slot = nullptr) {
        rig.q->noteon(enginefixture::on(key, 100, 0, int((slot ? slot : s.slot.get())->channel)),
                      slot ? slot : s.slot.get(), false);
        rig.render();
    }
    int sounding() const { return rig.sounding(); }
};

} // namespace snapshotfixture
