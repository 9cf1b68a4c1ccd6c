// Stopping voices by what they play: one item of each kind, a list of
// items, a performance and the whole bank.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

namespace {

// Slot A of the current performance on channel 1 and slot B of a second
// performance on channel 2 play the same program: group "low" below key 64
// and group "high" from it, on waves of their own.
struct TwoSlots {
    Sines s;
    GroupRef low = s.group("low"), high = s.group("high");
    KRLib::Ref<QX::Wave> lowWave = s.wave(), highWave = s.wave();
    KRLib::Ref<Region> lowRegion = s.region(*low, lowWave, {0, 0, 63, 127});
    KRLib::Ref<Region> highRegion = s.region(*high, highWave, {64, 0, 127, 127});
    ProgramSlotRef slotB = KRLib::make_ref<ProgramSlot>(ZEZuvu::Midi::Channel(1), s.program, 0);
    PerformanceRef second = KRLib::make_ref<Performance>();

    TwoSlots() {
        second->slots.push_back(slotB);
        s.bank.add(second);
    }
    // One low and one high note on each slot.
    void play(Rig& rig) {
        for (ProgramSlot* slot : {s.slot.get(), slotB.get()})
            for (int key : {40, 80}) rig.q->noteon(on(key, 100, 0, int(slot->channel)), slot, false);
    }
};

// "A low" etc. for the sounding voices, in pool order.
std::string sounding(Rig& rig, TwoSlots const& t) {
    std::string out;
    for (auto const& v : rig.q->voices) {
        if (!v.active()) continue;
        out += v.playing().slot == t.s.slot.get() ? "A" : "B";
        out += v.playing().group == t.low.get() ? "l " : "h ";
    }
    return out;
}

} // namespace

TEST(KillVoices, EachItemStopsTheVoicesThatPlayIt) {
    TwoSlots t;
    using Item = Plugin::VoiceItem;
    struct Case {
        const char* what;
        std::vector<Item> items;
        std::string left;
    };
    const Case cases[] = {
        {"channel 2: slot B's notes", {Item(ZEZuvu::Midi::Channel(1))}, "Al Ah "},
        {"channel 3: nothing", {Item(ZEZuvu::Midi::Channel(2))}, "Al Ah Bl Bh "},
        {"the low wave", {Item(static_cast<QX::Wave const*>(t.lowWave.get()))}, "Ah Bh "},
        {"the high region", {Item(static_cast<Region const*>(t.highRegion.get()))}, "Al Bl "},
        {"the low group", {Item(static_cast<Group const*>(t.low.get()))}, "Ah Bh "},
        {"the high sound", {Item(static_cast<SoundParams const*>(t.high->soundParams.get()))}, "Al Bl "},
        {"the program", {Item(static_cast<Program const*>(t.s.program.get()))}, ""},
        {"slot A", {Item(static_cast<ProgramSlot const*>(t.s.slot.get()))}, "Bl Bh "},
        {"the second performance", {Item(static_cast<Performance const*>(t.second.get()))}, "Al Ah "},
        {"the bank", {Item(std::cref(t.s.bank))}, ""},
        {"slot A or the high group",
         {Item(static_cast<ProgramSlot const*>(t.s.slot.get())), Item(static_cast<Group const*>(t.high.get()))},
         "Bl "},
        {"an empty list", {}, "Al Ah Bl Bh "},
    };
    for (Case const& c : cases) {
        Rig rig;
        rig.install(t.s);
        t.play(rig);
        ASSERT_EQ(sounding(rig, t), "Al Ah Bl Bh ");
        rig.q->killVoices(std::span<Item const>(c.items));
        EXPECT_EQ(sounding(rig, t), c.left) << c.what;
    }
}

TEST(KillVoices, APerformanceStopsItsSlotsAndTheBankStopsEverything) {
    TwoSlots t;
    Rig rig;
    rig.install(t.s);
    t.play(rig);
    rig.q->killVoices(*t.s.bank.current);
    EXPECT_EQ(sounding(rig, t), "Bl Bh ");
    rig.q->killVoices(t.s.bank);
    EXPECT_EQ(rig.sounding(), 0);
}
