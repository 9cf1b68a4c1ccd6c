// Which voices a note starts: listening channels, polyphony limits and
// stealing, release, toggle, mono, legato and choke groups, round robins and
// key switches, and what a transposed key past the top does.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

namespace {

// The groups that the sounding voices play, in pool order.
std::vector<std::string> playingGroups(Rig& rig) {
    std::vector<std::string> names;
    for (auto const& v : rig.q->voices)
        if (v.active()) names.push_back(v.playing().group->name);
    return names;
}

} // namespace

TEST(Routing, NotesReachTheSlotsOfTheirChannelAndOmniSlots) {
    Sines s(3);
    auto g = s.group("three");
    s.region(*g, s.wave());
    auto omniProgram = KRLib::make_ref<Program>();
    auto omni = KRLib::make_ref<ProgramSlot>(ZEZuvu::Midi::Omni, omniProgram, 0);
    auto og = KRLib::make_ref<Group>(KRLib::make_ref<SoundParams>("o"));
    og->name = "omni";
    auto r = KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<0>, s.bank.waves[0]), Mapping::Mode::RAM,
                                      std::nullopt, ZEZuvu::Midi::Bounds{});
    og->regions.push_back(r);
    omniProgram->groups.push_back(og);
    s.bank.add(omniProgram);
    s.bank.current->slots.push_back(omni);
    Rig rig;
    rig.install(s);
    rig.send({on(60, 100, 0, 3)});
    rig.render();
    EXPECT_EQ(playingGroups(rig), (std::vector<std::string>{"three", "omni"}));
    rig.send({on(61, 100, 0, 5)});
    rig.render();
    EXPECT_EQ(playingGroups(rig), (std::vector<std::string>{"three", "omni", "omni"}));
    // Released on channel 5, the omni voice of key 60 still hears it.
    rig.send({off(60, 0, 5)});
    rig.render();
    EXPECT_TRUE(rig.q->voices[1].released());
    EXPECT_FALSE(rig.q->voices[0].released());
}

TEST(Routing, APolyphonyLimitStealsTheSlotsOldestVoice) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    s.slot->poly = 2;
    Rig rig;
    rig.install(s);
    rig.send({on(60, 100), on(62, 100, 10), on(64, 100, 20)});
    rig.render();
    EXPECT_EQ(rig.sounding(), 2);
    std::vector<int> keys;
    for (auto const& v : rig.q->voices)
        if (v.active()) keys.push_back(v.playing().key);
    EXPECT_EQ(keys, (std::vector<int>{64, 62}));
}

// Below its limit, a slot gets a voice however full other slots keep the
// pool: its note takes over the oldest voice of the whole pool.
TEST(Routing, ALimitedSlotPlaysInAPoolThatOtherSlotsFill) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 4));
    auto limited = KRLib::make_ref<ProgramSlot>(ZEZuvu::Midi::Channel(1), s.program, 0);
    limited->poly = 4;
    s.bank.current->slots.push_back(limited);
    Rig rig;
    rig.install(s);
    for (int i = 0; i < 128; ++i) rig.send({on(i % 100 + 10, 100, i)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 128);
    rig.send({on(120, 100, 0, 1)});
    rig.render();
    EXPECT_EQ(rig.q->voices[0].playing().slot, limited.get());
    EXPECT_EQ(rig.q->voices[0].playing().key, 120);
}

TEST(Routing, AFullPoolTakesOverItsOldestVoice) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 4));
    Rig rig;
    rig.install(s);
    for (int i = 0; i < 128; ++i) rig.send({on(i % 100 + 10, 100, i)});
    rig.render();
    EXPECT_EQ(rig.sounding(), 128);
    EXPECT_EQ(rig.q->highWater, 128u);
    rig.send({on(120, 100)});
    rig.render();
    EXPECT_EQ(rig.q->voices[0].playing().key, 120);
    EXPECT_TRUE(rig.q->voices[0].pendingEngaged() || rig.q->voices[0].current().key == 120);
}

TEST(Routing, ReleaseGroupsAnswerHeldKeysWithTheirVelocity) {
    Sines s;
    auto g = s.group("normal");
    s.region(*g, s.wave());
    auto rel = s.group("release");
    rel->playMode = GroupParams::PlayMode::Release;
    s.region(*rel, s.wave());
    Rig rig;
    rig.install(s);
    rig.send({on(60, 90)});
    rig.render();
    EXPECT_EQ(playingGroups(rig), (std::vector<std::string>{"normal"}));
    rig.send({off(60)});
    rig.render();
    ASSERT_EQ(playingGroups(rig), (std::vector<std::string>{"normal", "release"}));
    EXPECT_EQ(rig.q->voices[1].playing().velocity, 90);
    rig.renderSeconds(1.0);
    // A second note-off and the host's all-notes-off on stop start nothing.
    rig.send({off(60), cc(123, 0)});
    rig.render();
    EXPECT_LE(rig.sounding(), 1);
    for (auto const& v : rig.q->voices)
        if (v.active()) {
            EXPECT_TRUE(v.released());
        }
}

// Every layer of the key sounds on the first press (regions laid over one
// another: a stereo pair, overlapping velocities; or two slots of one
// channel playing the program) and stops on the second.
TEST(Routing, AToggleGroupStopsOnTheSecondPress) {
    struct Case {
        int regions, slots;
    } const cases[] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}};
    for (Case const& c : cases) {
        int const layers = c.regions * c.slots;
        SCOPED_TRACE(std::to_string(c.regions) + " regions, " + std::to_string(c.slots) + " slots");
        Sines s;
        auto g = s.group("toggle");
        g->playMode = GroupParams::PlayMode::Toggle;
        for (int i = 0; i < c.regions; ++i) s.region(*g, s.wave(48000 * 4));
        if (c.slots == 2)
            s.bank.current->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), s.program, 0));
        Rig rig;
        rig.install(s);
        rig.send({on(60, 100), off(60, 100)});
        rig.render();
        EXPECT_EQ(rig.sounding(), layers);
        for (int i = 0; i < layers; ++i) EXPECT_FALSE(rig.q->voices[std::size_t(i)].released()) << i;
        rig.send({on(60, 100)});
        rig.render();
        for (int i = 0; i < layers; ++i) EXPECT_TRUE(rig.q->voices[std::size_t(i)].released()) << i;
        EXPECT_EQ(rig.sounding(), layers);
        // The third press starts them all again.
        rig.renderSeconds(1.0);
        rig.send({on(60, 100)});
        rig.render();
        int held = 0;
        for (auto const& v : rig.q->voices) held += v.active() && !v.released();
        EXPECT_EQ(held, layers);
    }
}

// The conditions choose what a press starts; the second press of a toggle
// ends what the first started whatever they say of it, or the round robin
// that picked the loop would keep it playing.
TEST(Routing, AToggleGroupStopsOnTheSecondPressWhateverItsConditions) {
    Sines s;
    auto g = s.group("toggle");
    g->playMode = GroupParams::PlayMode::Toggle;
    g->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
    g->keySwitch->enabled = true;
    g->keySwitch->seqLength = 2;
    g->keySwitch->seqPos = 1;
    s.region(*g, s.wave(48000 * 4));
    Rig rig;
    rig.install(s);
    auto held = [&rig] {
        int n = 0;
        for (auto const& v : rig.q->voices) n += v.active() && !v.released();
        return n;
    };
    rig.send({on(60, 100), off(60, 10)});
    rig.render();
    ASSERT_EQ(held(), 1);
    rig.send({on(60, 100), off(60, 10)});
    rig.render();
    EXPECT_EQ(held(), 0) << "the second press, off its turn, left the loop playing";
    rig.renderSeconds(1.0);
    rig.send({on(60, 100), off(60, 10)});
    rig.render();
    EXPECT_EQ(held(), 1) << "the third press, on its turn, starts it again";
}

TEST(Routing, MonoAndChokeGroupsShareOneVoice) {
    for (auto mode : {GroupParams::PolyMode::Mono, GroupParams::PolyMode::Legato}) {
        Sines s;
        auto g = s.group();
        g->polyMode = mode;
        s.region(*g, s.wave());
        Rig rig;
        rig.install(s);
        rig.send({on(60, 100), on(64, 100, 100)});
        rig.render();
        EXPECT_EQ(rig.sounding(), 1);
        EXPECT_EQ(rig.q->voices[0].playing().key, 64);
        // Releasing the newer key returns to the held one.
        rig.send({off(64)});
        rig.render(2);
        EXPECT_EQ(rig.sounding(), 1);
        EXPECT_EQ(rig.q->voices[0].playing().key, 60);
        EXPECT_FALSE(rig.q->voices[0].released());
    }
    Sines s;
    auto a = s.group("a"), b = s.group("b");
    a->chokeGroup = b->chokeGroup = 1;
    s.region(*a, s.wave(), {0, 0, 59, 127});
    s.region(*b, s.wave(), {60, 0, 127, 127});
    Rig rig;
    rig.install(s);
    rig.send({on(40, 100)});
    rig.render();
    rig.send({on(70, 100)});
    rig.render(2);
    EXPECT_EQ(playingGroups(rig), (std::vector<std::string>{"b"}));
}

// A region of the key whose wave is gone (or empty) takes no voice: in a
// mono group, where the last region of a key takes the group's voice, it
// would end the note the region before it plays.
TEST(Routing, ARegionWithNothingToPlayTakesNoVoice) {
    for (auto mode : {GroupParams::PolyMode::Poly, GroupParams::PolyMode::Mono, GroupParams::PolyMode::Legato}) {
        SCOPED_TRACE(int(mode));
        Sines s;
        auto g = s.group();
        g->polyMode = mode;
        s.region(*g, s.wave());
        s.region(*g, Wave::none());
        Rig rig;
        rig.install(s);
        rig.send({on(60, 100)});
        rig.render(2);
        EXPECT_EQ(rig.sounding(), 1);
        EXPECT_GT(peak(rig.left), 0.1f);
    }
}

TEST(Routing, APendingNoteWaitsOutTheWholeRetriggerFade) {
    Sines s;
    auto g = s.group();
    g->polyMode = GroupParams::PolyMode::Mono;
    g->chokeGroup = 1;
    s.region(*g, s.wave());
    for (double rate : {44100.0, 96000.0}) {
        Rig rig(512, rate);
        rig.install(s);
        rig.send({on(60, 100)});
        rig.render();
        Voice& v = rig.q->voices[0];
        ASSERT_TRUE(v.active());
        rig.q->noteon(on(62, 100), s.slot.get(), false);
        EXPECT_TRUE(v.pendingEngaged());
        EXPECT_EQ(v.playing().key, 62);
        EXPECT_EQ(v.retriggerFade(), int(90 * rate / 44100)) << rate;
        rig.render();
        EXPECT_FALSE(v.pendingEngaged());
        EXPECT_EQ(v.current().key, 62);
    }
}

TEST(Routing, RoundRobinsAndKeySwitchesPickTheirGroups) {
    Sines s;
    auto rr = s.group("second of three");
    rr->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
    rr->keySwitch->enabled = true;
    rr->keySwitch->seqLength = 3;
    rr->keySwitch->seqPos = 2;
    s.region(*rr, s.wave(), {36, 0, 127, 127});
    auto ks = s.group("after C1");
    ks->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
    ks->keySwitch->enabled = true;
    ks->keySwitch->keyLo = 24;
    ks->keySwitch->keyHi = 26;
    ks->keySwitch->keyLast = 24;
    s.region(*ks, s.wave(), {36, 0, 127, 127});
    Rig rig;
    rig.install(s);
    std::vector<int> played;
    for (int n = 1; n <= 6; ++n) {
        rig.send({on(60, 100)});
        rig.render();
        played.push_back(int(playingGroups(rig).size()));
        rig.q->killAllVoices();
        rig.send({off(60)});
        rig.render();
    }
    EXPECT_EQ(played, (std::vector<int>{0, 1, 0, 0, 1, 0}));
    rig.send({on(24, 100), off(24, 10), on(60, 100, 20)});
    rig.render();
    auto groups = playingGroups(rig);
    EXPECT_NE(std::find(groups.begin(), groups.end(), "after C1"), groups.end());
}

TEST(Routing, AKeyTransposedPastTheTopPlaysNothing) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    s.slot->transpose = 12;
    Rig rig;
    rig.install(s);
    rig.send({on(120, 100)});
    rig.render();
    EXPECT_EQ(rig.sounding(), 0);
    rig.send({on(115, 100)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_EQ(rig.q->voices[0].playing().key, 115);
}

// A slot moved to another channel while its keys are held: the all notes
// off of the channel the notes came on still ends them, as their own
// note-offs would, and so does one of the channel the slot listens on now.
TEST(Routing, AllNotesOffReachesTheNotesOfASlotMovedToAnotherChannel) {
    for (int sentOn : {0, 1}) {
        SCOPED_TRACE(sentOn);
        Sines s(0);
        auto g = s.group();
        s.region(*g, s.wave(48000 * 4));
        Rig rig;
        rig.install(s);
        rig.send({on(60, 100)});
        rig.render();
        ASSERT_EQ(rig.sounding(), 1);
        s.slot->channel = 1;
        rig.send({cc(123, 0, 0, sentOn)});
        rig.render();
        EXPECT_TRUE(rig.q->voices[0].released());
    }
}

TEST(Routing, ALoadWithoutTheSlotStopsItsVoices) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    Rig rig;
    rig.install(s);
    rig.send({on(60, 100)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 1);
    Bank next = s.bank;
    next.current->slots.clear();
    rig.q->bank(next);
    EXPECT_EQ(rig.sounding(), 0);
}

TEST(Routing, AWaveMatrixWalksItsColumnsNoteByNote) {
    Sines s;
    auto matrix = KRLib::make_ref<WaveMatrix>();
    matrix->xinsert(40);
    matrix->xinsert(80);
    std::vector<KRLib::Ref<QX::Wave>> waves{s.wave(), s.wave(), s.wave()};
    for (int c = 0; c < 3; ++c) matrix->cell(c, 0).wave(waves[std::size_t(c)]);
    s.bank.add(matrix);
    auto g = s.group();
    g->regions.push_back(KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<1>, matrix), Mapping::Mode::RAM,
                                                 std::nullopt, ZEZuvu::Midi::Bounds{}));
    Rig rig;
    rig.install(s);
    std::vector<const QX::Wave*> played;
    for (int n = 0; n < 4; ++n) {
        rig.send({on(60, 100)});
        rig.render();
        ASSERT_EQ(rig.sounding(), 1);
        played.push_back(rig.q->voices[0].wave());
        rig.q->killAllVoices();
    }
    EXPECT_EQ(played, (std::vector<const QX::Wave*>{waves[0].get(), waves[1].get(), waves[2].get(), waves[0].get()}));
    EXPECT_NEAR(peak(rig.left), 0.5f * 100 / 127, 0.02f);
}

TEST(Routing, TheSustainPedalHoldsTheReleaseUntilItGoesUp) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    Rig rig;
    rig.install(s);
    rig.send({cc(64, 127), on(60, 100, 10), off(60, 100)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_FALSE(rig.q->voices[0].released());
    rig.send({cc(64, 0)});
    rig.render(2);
    EXPECT_TRUE(rig.q->voices[0].released() || !rig.q->voices[0].active());
}

TEST(Routing, TheReturnToAHeldNoteKeepsItsDetuneAndSkipsKeysPastTheTop) {
    Sines s;
    auto g = s.group();
    g->polyMode = GroupParams::PolyMode::Mono;
    s.region(*g, s.wave());
    s.slot->transpose = 12;
    Rig rig;
    rig.install(s);
    // Key 60 held with a detune of 30 cents in the channel state; key 120
    // lies past the top once transposed and plays nothing; key 64 takes the
    // voice over.
    rig.send({on(60, 100)});
    rig.render();
    rig.q->channel(0).notes[60].tag = std::uint8_t(30);
    rig.send({on(120, 100, 10), on(64, 100, 20)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_EQ(rig.q->voices[0].playing().key, 64);
    // The newest held key is 120: the voice passes it over for 60.
    rig.send({off(64)});
    rig.render(2);
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_EQ(rig.q->voices[0].playing().key, 60);
    EXPECT_EQ(rig.q->voices[0].playing().detune, 30);
}

TEST(Routing, AGlideNeverStartsFromAKeyPastTheTop) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    g->soundParams->glide = 500.0f;
    s.slot->transpose = 12;
    Rig rig(512, 48000);
    rig.install(s);
    // 120 is held but plays nothing; 57 sounds as 69, 440 Hz, from the start
    // rather than gliding up from the bottom of the keyboard.
    rig.send({on(120, 100), on(57, 100, 0)});
    rig.render(4);
    int crossings = 0;
    for (std::size_t i = 1; i < 2048; ++i) crossings += rig.left[i - 1] < 0 && rig.left[i] >= 0;
    EXPECT_NEAR(crossings, 2048 * 440 / 48000, 2);
}

namespace {

// The keys of the voices still held (not released), in pool order.
std::vector<int> heldKeys(Rig& rig) {
    std::vector<int> keys;
    for (auto const& v : rig.q->voices)
        if (v.active() && !v.released()) keys.push_back(v.playing().key);
    return keys;
}

} // namespace

// A key that goes up ends its note, whatever took the voice meanwhile: a
// mono voice goes back to a key still held, under every note priority, and
// to none after all notes off or a toggle; a note that takes a voice over
// and goes up while the old one fades out is released as it starts; a kill
// leaves no waiting note behind.
TEST(Routing, EveryNoteEndsOnceItsKeyIsUp) {
    using Mode = GroupParams::PolyMode;
    using Prio = GroupParams::NotePrio;
    using Play = GroupParams::PlayMode;
    struct Step {
        std::vector<MidiEvent> events;
        std::vector<int> held;
    };
    struct Case {
        char const* name;
        Mode mode;
        Prio prio;
        Play play;
        int choke;
        std::vector<Step> steps;
    } const cases[] = {
        {"mono, lowest first: back to a higher held key", Mode::Mono, Prio::Lowest, Play::Normal, 0,
         {{{on(55, 100)}, {55}}, {{on(60, 100)}, {55}}, {{off(55)}, {60}}, {{off(60)}, {}}}},
        {"legato, highest first: back to a lower held key", Mode::Legato, Prio::Highest, Play::Normal, 0,
         {{{on(60, 100)}, {60}}, {{on(55, 100)}, {60}}, {{off(60)}, {55}}, {{off(55)}, {}}}},
        {"mono, highest first: a chord at one frame plays its highest key", Mode::Mono, Prio::Highest, Play::Normal, 0,
         {{{on(60, 100), on(67, 100), on(64, 100)}, {67}}, {{off(67)}, {64}}, {{off(64), off(60)}, {}}}},
        {"mono: all notes off", Mode::Mono, Prio::Last, Play::Normal, 0,
         {{{on(60, 100), on(64, 100, 10)}, {64}}, {{cc(123, 0)}, {}}}},
        {"mono: a toggle's second press", Mode::Mono, Prio::Last, Play::Toggle, 0,
         {{{on(60, 100), off(60, 10)}, {60}}, {{on(60, 100)}, {}}}},
        {"choke: a note up within the fade of the one it chokes", Mode::Poly, Prio::Last, Play::Normal, 1,
         {{{on(60, 100)}, {60}}, {{on(64, 100), off(64, 10)}, {}}, {{off(60)}, {}}}},
        {"legato: a note up within the fade goes back to the held one", Mode::Legato, Prio::Last, Play::Normal, 0,
         {{{on(60, 100)}, {60}}, {{on(64, 100), off(64, 10)}, {60}}, {{off(60)}, {}}}},
        {"mono: the pedal up within the fade ends the old note, not the new one", Mode::Mono, Prio::Last, Play::Normal, 0,
         {{{cc(64, 127), on(60, 100, 1), off(60, 5)}, {60}}, {{on(64, 100), cc(64, 0, 10)}, {64}}, {{off(64)}, {}}}},
        {"mono: a kill within the fade", Mode::Mono, Prio::Last, Play::Normal, 0,
         {{{on(60, 100)}, {60}}, {{on(64, 100), cc(120, 0, 10)}, {}}, {{on(67, 100)}, {67}}, {{off(67)}, {}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Sines s;
        auto g = s.group();
        g->polyMode = c.mode;
        g->notePrio = c.prio;
        g->playMode = c.play;
        g->chokeGroup = std::uint8_t(c.choke);
        s.region(*g, s.wave(48000 * 8));
        Rig rig(64);
        rig.install(s);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            std::vector<MidiEvent> events = c.steps[i].events;
            rig.q->processMidiEvents(events.data(), events.size());
            rig.render(4);
            EXPECT_EQ(heldKeys(rig), c.steps[i].held) << "after step " << i + 1;
        }
    }
}

// The arpeggiator plays the held keys one by one; its own note-offs end its
// notes, in a mono group too, which must not go back to the keys the player
// holds (those are the arpeggiator's to play).
TEST(Routing, AnArpeggiatedMonoGroupEndsItsStepsAndGoesQuietWhenTheKeysAreUp) {
    Sines s;
    auto g = s.group();
    g->polyMode = GroupParams::PolyMode::Mono;
    s.region(*g, s.wave(48000 * 8));
    auto& arps = s.slot->arps;
    arps.on = true;
    arps.pattern = 3;
    arps.patterns[3].rate = ZEZuvu::Beat{1, 8, ZEZuvu::BeatTraits::Straight};
    // Each step ends halfway, while both keys are still held.
    arps.patterns[3].length = 0.5f;
    Rig rig(64, 48000);
    rig.install(s);
    rig.send({on(60, 100), on(64, 100)});
    rig.render(48000 / 64);
    rig.send({off(60), off(64)});
    rig.render(24000 / 64);
    EXPECT_EQ(heldKeys(rig), std::vector<int>{});
}
