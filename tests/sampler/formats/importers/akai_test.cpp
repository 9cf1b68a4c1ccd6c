/*
 * Builds small Akai programs byte by byte, imports them and compares the resulting groups, regions
 * and sound parameters with expected values. The helpers nest: bytes become chunk data, chunks
 * become a keygroup, and keygroups become a RIFF file that the fixture writes to a temporary
 * folder and hands to importAKP. The fixture's sources record each sample file the importer asks
 * for, so tests can check both the model and the requests. The last test goes through the general
 * loader and follows how samples outside the program's folder are found.
 */
#include "sampler/formats/akai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "sampler/formats/loader.h"
#include "sampler/model.h"
#include "tests/sampler/formats/importers/movedsamples.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace {

namespace Biquad = ZEZuvu::Filters::Biquad;
using Src = QX::Modulation::Source;
using Dst = QX::Modulation::Dest;

// Chunk data laid out byte by byte: a size, then bytes set at offsets.
using AkpBytes = std::map<std::size_t, int>;

// Bytes that are not set stay zero. An offset past the size throws, so a slip in a test's layout
// shows at once. Negative values are stored in two's complement, so -50 becomes the byte 0xCE.
std::string akpData(std::size_t size, const AkpBytes& set = {}) {
    std::string d(size, '\0');
    for (const auto& [at, v] : set) d.at(at) = char(v);
    return d;
}

// Short ids are filled with spaces to four characters, so "prg" is stored as "prg ". The size
// follows with its low byte first: 46 is written as 2E 00 00 00.
std::string akpChunk(const std::string& id, const std::string& body) {
    std::string c = id;
    c.resize(4, ' ');
    const auto n = std::uint32_t(body.size());
    for (int i = 0; i < 4; ++i) c += char(n >> (8 * i));
    c += body;
    // RIFF chunks start at even offsets. The filler byte is not counted in the size, so 11 bytes
    // of data take 20 bytes in the file with the header.
    if (n & 1) c += '\0';
    return c;
}

// The name's length is at byte 1 and its text starts at byte 2. The highest velocity (35) gets 127
// and key tracking (43) gets 1 unless the caller sets them. The test is whether the key is
// present, not its value, so a case can still ask for 0.
std::string akpZone(const std::string& name, AkpBytes set = {}) {
    std::string d = akpData(46, set);
    d[1] = char(name.size());
    d.replace(2, name.size(), name);
    if (!set.count(35)) d[35] = 127;
    if (!set.count(43)) d[43] = 1;
    return d;
}

// Puts the key range into bytes 4 and 5 of "kloc", over whatever the caller put there. The order
// inside the keygroup is "kloc", then envelopes and filter, then the zones.
std::string akpKeygroup(int lo, int hi, const std::string& zones, const std::string& more = "", AkpBytes kloc = {}) {
    kloc[4] = lo;
    kloc[5] = hi;
    return akpChunk("kgrp", akpChunk("kloc", akpData(16, kloc)) + more + zones);
}

// The RIFF size counts the form name "APRG" and all chunks but not the first eight bytes. The
// first chunk therefore starts at byte 12, which the damaged files below rely on.
std::string akpProgram(const std::string& chunks) {
    std::string body = "APRG" + akpChunk("prg", akpData(6)) + chunks;
    std::string riff = "RIFF";
    const auto n = std::uint32_t(body.size());
    for (int i = 0; i < 4; ++i) riff += char(n >> (8 * i));
    return riff + body;
}

struct AkaiImport : ::testing::Test {
    qxtest::TempDir dir;
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::SFZSources sources;
    std::vector<std::string> loaded;

    AkaiImport() {
        // Both samples have the root 60 and one forward loop. Later expectations rest on this: a
        // tuned zone's root is counted down from 60, and loop 0 exists for the playback modes.
        for (const char* name : {"a", "b"}) {
            modelfixture::Note n{1000};
            n.root = 60;
            n.loops = {ZEZuvu::Wave::Loop(100, 900, ZEZuvu::Wave::LoopBase::Forward)};
            modelfixture::writeNote(dir / (std::string(name) + ".wav"), n);
        }
        sources.loadWave = [this](const std::string& file) {
            // Noted on each call, so a sample used by two zones appears twice.
            loaded.push_back(file);
            return KRLib::make_ref<QX::Wave>(modelfixture::urlOf(file), *context);
        };
    }
    // The file name matters, since the program takes its name from it. It may contain a folder,
    // which has to exist already.
    QX::ProgramRef import(const std::string& bytes, const std::string& name = "Piano.akp") {
        qxtest::writeFile(dir / name, bytes);
        return QX::importAKP((dir / name).string(), sources);
    }
    // Leaves out groups without regions, so the counts and indexes in the tests refer to groups
    // that can sound.
    static std::vector<QX::GroupRef> playing(const QX::Program& p) {
        std::vector<QX::GroupRef> out;
        for (const auto& g : p.groups)
            if (!g->regions.empty()) out.push_back(g);
        return out;
    }
    // Returns the first entry that joins this source and destination, or null when there is none.
    // The pointer leads into the given sound and is valid as long as that is.
    static const QX::Modulation::Entry* entry(const QX::SoundParams& s, Src src, Dst dst) {
        for (const auto& e : s.entries)
            if (e.source == src && e.destination == dst) return &e;
        return nullptr;
    }
};

TEST_F(AkaiImport, KeygroupsAndZonesBecomeGroupsWithTheirSamples) {
    // The order of the three chunks decides their target: the first sets the amplitude envelope,
    // the second and third the two others.
    const std::string envs = akpChunk("env", akpData(18, {{1, 50}, {2, 100}, {3, 0}, {4, 20}, {6, 150}, {7, 60}})) +
                             akpChunk("env", akpData(18, {{1, 10}, {5, 40}})) + akpChunk("env", akpData(18, {{2, 30}, {5, 70}}));
    // Filter mode 1 is the 24 dB low-pass. The cutoff byte 50 is half of 20000, so 10000, and the
    // resonance byte 30 becomes 0.3.
    const std::string filt = akpChunk("filt", akpData(10, {{1, 1}, {2, 50}, {3, 30}}));
    // The first keygroup splits its keys by velocity, "a" up to 63 and "b" from 64, and has a zone
    // without a name. The second uses "a" again on higher keys with a tuning.
    const std::string bytes = akpProgram(
        akpKeygroup(36, 47, akpChunk("zone", akpZone("a", {{34, 0}, {35, 63}})) + akpChunk("zone", akpZone("b", {{34, 64}})) +
                             akpChunk("zone", akpZone("")),
                 envs + filt) +
        akpKeygroup(48, 60, akpChunk("zone", akpZone("a", {{36, 10}, {37, 2}})), envs));
    const auto p = import(bytes);
    EXPECT_EQ(p->name, "Piano");
    // The requests are "a", "b" and "a" again. The zone without a name asks for nothing.
    EXPECT_EQ(loaded.size(), 3u);
    // Zones "a" and "b" of the first keygroup have equal settings and merge.
    const auto groups = playing(*p);
    ASSERT_EQ(groups.size(), 2u);
    // Counts the branches taken below. Without it, a region with unexpected bounds would match no
    // branch and its checks would be passed over in silence.
    int seen = 0;
    for (const auto& g : groups) {
        for (const auto& region : g->regions) {
            const QX::Region& r = *region;
            const QX::SoundParams& s = *g->soundParams;
            // Both groups are called "a". The merged one has the name of its first zone, and the
            // region of "b" joining it does not change that.
            EXPECT_EQ(g->name, "a");
            EXPECT_EQ(s.name, "a");
            // Every keygroup's envelope chunks set its own AEG, ENV1 and ENV2.
            EXPECT_NEAR(s.aeg.times[0].value(), std::pow(10.0, -2 + 5.69897 * 0.5), 0.01);
            // Time bytes 0 to 100 run on a logarithmic scale from 0.01 to 5000, and 5.69897 is the
            // base 10 logarithm of the ratio between the two. Byte 50 gives about 7.07, byte 100
            // gives 5000 and byte 0 gives 0.01.
            EXPECT_NEAR(s.aeg.times[1].value(), 5000, 0.5);
            EXPECT_NEAR(s.aeg.times[2].value(), 0.01, 1e-4);
            EXPECT_FLOAT_EQ(s.aeg.levels[1].value(), 1.0f); // a level byte above 100
            EXPECT_FLOAT_EQ(s.aeg.levels[3].value(), 0.6f);
            EXPECT_FLOAT_EQ(s.env[0].levels[2].value(), 0.4f);
            EXPECT_FLOAT_EQ(s.env[1].levels[0].value(), 0.7f);
            if (r.bounds.lowKey == 36 && r.bounds.highVel == 63) {
                ++seen;
                EXPECT_EQ(r.bounds.highKey, 47);
                EXPECT_EQ(s.filter1.type.value(), Biquad::LowPass);
                EXPECT_EQ(s.filter1.poles.value(), Biquad::Poles24dB);
                EXPECT_EQ(s.filter1.cutoff.value(), 10000);
                EXPECT_FLOAT_EQ(s.filter1.resonance.value(), 0.3f);
                EXPECT_EQ(r.root(), 60);
                EXPECT_EQ(r.loop(), QX::Mapping::npos); // playback mode 0
            } else if (r.bounds.lowKey == 36) {
                ++seen;
                EXPECT_EQ(r.bounds.lowVel, 64);
                EXPECT_EQ(r.wave()->name, "b.wav");
            } else if (r.bounds.lowKey == 48) {
                ++seen;
                EXPECT_EQ(r.bounds.highKey, 60);
                // The zone's tuning raises the pitch: two semitones, ten cents.
                EXPECT_EQ(r.root(), 58);
                // Byte 37 holds the semitones and byte 36 the cents. A lower root makes a key play
                // the sample higher, so two semitones turn 60 into 58, while the cents go to the
                // fine tuning as they are.
                EXPECT_EQ(r.fine(), 10);
            }
        }
    }
    EXPECT_EQ(seen, 3);
}

TEST_F(AkaiImport, ChunkBytesSetTheirModelFields) {
    using Get = std::function<double(const QX::Program&)>;
    // The getters take the first sounding group, and at() throws if there is none. The loop below
    // therefore checks the count before it calls them.
    auto group = [](const QX::Program& p) -> const QX::Group& { return *playing(p).at(0); };
    auto sound = [group](const QX::Program& p) -> const QX::SoundParams& { return *group(p).soundParams; };
    auto region = [group](const QX::Program& p) -> const QX::Region& { return *group(p).regions.at(0); };
    auto amountOf = [sound](Src src, Dst dst) {
        // Captures by copy, because the returned function is called after amountOf has ended and
        // its parameters are gone.
        return [=](const QX::Program& p) {
            const auto* e = entry(sound(p), src, dst);
            // A number that no case has as a real amount. Cases expecting that no entry is made
            // use it as their expected value.
            return e ? double(e->amount) : -99999.0;
        };
    };
    // Slot sources of a "mods" chunk: slot s's code at byte 5 + 2 s.
    auto mods = [](std::map<int, int> slots) {
        // With 38 bytes the last slot is 16, at byte 37. In the cases below code 1 is the mod
        // wheel, 3 aftertouch, 5 velocity and 6 the key. A code of 0 means no source, and then the
        // slot's amount byte makes no entry.
        AkpBytes b;
        for (const auto& [slot, code] : slots) b[std::size_t(5 + 2 * slot)] = code;
        return akpChunk("mods", akpData(38, b));
    };
    struct Case {
        std::string name;
        std::string before; // top-level chunks before the keygroup
        std::string kgroup; // sub-chunks before the zone
        // Zone bytes are mostly signed. Filter offset 50 adds 10000 to the 2000 of cutoff byte 10,
        // giving 12000, and pan 25 gives 0.5. Velocity sensitivity takes two bytes with the low
        // one first, so 0x0F and 0x27 make 9999, which counts as 1 within the tolerance.
        AkpBytes zone;
        Get get;
        // Where a case checks two fields, they are packed into one number. For the notch filter
        // that is the type times 100000 plus the cutoff. For the loop modes it is the loop index
        // times ten, plus 1 if the other kind of loop is unset, so 1 means loop 0 and no other.
        double expected;
    };
    // Program tuning of 2 semitones and -7 cents makes 200 - 7 = 193, and -128 semitones stops at
    // -127. The expected key tracking amounts follow 10 + 199.9 times the byte, rounded down: 1
    // gives 209, -1 gives -190, 50 gives 10005 and 100 gives 20000, while 0 makes no entry at all.
    const Case cases[] = {
        {"program semitone tune", akpChunk("tune", akpData(22, {{1, 2}, {2, -7}})), "", {},
         [group](auto& p) { return group(p).coarse * 100 + group(p).fine; }, 193},
        {"semitone tune -128", akpChunk("tune", akpData(22, {{1, -128}})), "", {}, [group](auto& p) { return group(p).coarse; }, -127},
        {"pitch-bend range", akpChunk("tune", akpData(22, {{15, 2}, {16, 12}})), "", {}, amountOf(Src::Pitchbend, Dst::PitchRaw), 1200},
        {"aftertouch pitch", akpChunk("tune", akpData(22, {{18, -3}})), "", {}, amountOf(Src::Aftertouch, Dst::PitchRaw), -300},
        {"program loudness is a level", akpChunk("out", akpData(8, {{1, 85}})), "", {},
         [sound](auto& p) { return sound(p).volume; }, 0.85},
        {"lfo rate", akpChunk("lfo", akpData(12, {{2, 250}})), "", {}, [sound](auto& p) { return sound(p).lfo[0].rate.value(); }, 2.5},
        {"inverted square lfo", akpChunk("lfo", akpData(12, {{1, 4}, {4, 50}})), "", {},
         [sound](auto& p) { return sound(p).lfo[0].type.value() * 10 + sound(p).lfo[0].amp.value(); },
         ZEZuvu::Modulation::LFO::Square * 10 - 0.5},
        {"second lfo", akpChunk("lfo", akpData(12)) + akpChunk("lfo", akpData(12, {{3, 50}, {6, 1}, {5, 1}})), "", {},
         [sound](auto& p) { return sound(p).lfo[1].fadeIn.value() * 10 + double(sound(p).lfo[1].sync); },
         5 + double(QX::Sync::Voice)},
        {"lfo without sync", akpChunk("lfo", akpData(12)), "", {}, [sound](auto& p) { return double(sound(p).lfo[0].sync); },
         double(QX::Sync::None)},
        {"mod wheel to lfo depth", akpChunk("lfo", akpData(12, {{7, 50}})), "", {}, amountOf(Src::ModWheel, Dst::LFO1Amp), 1},
        {"out amount with a velocity slot", akpChunk("out", akpData(8, {{2, 50}})) + mods({{0, 5}}), "", {},
         amountOf(Src::Vel, Dst::AEGAmp), 0.5},
        {"lfo amount with a key slot", akpChunk("lfo", akpData(12, {{9, -100}})) + mods({{5, 6}}), "", {},
         amountOf(Src::Key, Dst::LFO1Rate), -99999}, // slot 5 has no destination
        {"lfo amount to lfo depth", akpChunk("lfo", akpData(12, {{10, 100}})) + mods({{6, 3}}), "", {},
         amountOf(Src::Aftertouch, Dst::LFO1Amp), 2},
        {"slot without source", akpChunk("out", akpData(8, {{2, 50}})) + mods({}), "", {}, amountOf(Src::Vel, Dst::AEGAmp), -99999},
        {"velocity to attack", "", akpChunk("env", akpData(18, {{10, -50}})), {}, amountOf(Src::Vel, Dst::AEGAttack), -4},
        {"envelope 2 to cutoff", "", akpChunk("env", akpData(18)) + akpChunk("env", akpData(18, {{9, 100}})), {},
         amountOf(Src::ENV1, Dst::Filter1Freq), 20000},
        {"phaser filter mode", "", akpChunk("filt", akpData(10, {{1, 23}, {2, 50}, {4, 10}})), {},
         [sound](auto& p) { return double(sound(p).insert.type()) * 10 + sound(p).filter1.type.value(); },
         double(QX::Insert::Type::Phaser) * 10 + int(Biquad::Off)},
        {"phaser filter makes no key tracking", "", akpChunk("filt", akpData(10, {{1, 23}, {2, 50}, {4, 10}})), {},
         amountOf(Src::Key, Dst::Filter1Freq), -99999},
        {"notch filter", "", akpChunk("filt", akpData(10, {{1, 14}, {2, 100}})), {},
         [sound](auto& p) { return sound(p).filter1.type.value() * 100000 + sound(p).filter1.cutoff.value(); },
         Biquad::Notch * 100000 + 20000},
        {"filter key tracking", "", akpChunk("filt", akpData(10, {{2, 1}, {4, -100}})), {}, amountOf(Src::Key, Dst::Filter1Freq),
         -19980},
        // Key tracking bytes at a cutoff of 10 kHz: small bytes, small amounts.
        {"key tracking 1", "", akpChunk("filt", akpData(10, {{2, 50}, {4, 1}})), {}, amountOf(Src::Key, Dst::Filter1Freq), 209},
        {"key tracking -1", "", akpChunk("filt", akpData(10, {{2, 50}, {4, -1}})), {}, amountOf(Src::Key, Dst::Filter1Freq), -190},
        {"key tracking 10", "", akpChunk("filt", akpData(10, {{2, 50}, {4, 10}})), {}, amountOf(Src::Key, Dst::Filter1Freq), 2009},
        {"key tracking 50", "", akpChunk("filt", akpData(10, {{2, 50}, {4, 50}})), {}, amountOf(Src::Key, Dst::Filter1Freq), 10005},
        {"key tracking 100", "", akpChunk("filt", akpData(10, {{2, 50}, {4, 100}})), {}, amountOf(Src::Key, Dst::Filter1Freq), 20000},
        {"key tracking 0", "", akpChunk("filt", akpData(10, {{2, 50}, {4, 0}})), {}, amountOf(Src::Key, Dst::Filter1Freq), -99999},
        {"zone level is a level", "", "", {{42, -50}}, [region](auto& p) { return region(p).attenuation; }, 0.5},
        {"zone pan", "", "", {{39, 25}}, [sound](auto& p) { return sound(p).pan; }, 0.5},
        {"zone filter offset", "", akpChunk("filt", akpData(10, {{2, 10}})), {{38, 50}},
         [sound](auto& p) { return sound(p).filter1.cutoff.value(); }, 12000},
        {"zone velocity sensitivity", "", "", {{44, 0x0F}, {45, 0x27}}, [sound](auto& p) { return sound(p).velocity; }, 1},
        {"zone key tracking off", "", "", {{43, 0}}, [group](auto& p) { return group(p).scale; }, 0},
        {"one-shot zone", "", "", {{40, 1}}, [group](auto& p) { return double(group(p).playMode); },
         double(QX::GroupParams::PlayMode::Oneshot)},
        {"loop until release", "", "", {{40, 3}}, [region](auto& p) { return region(p).loop() * 10.0 + (region(p).release() == QX::Mapping::npos); }, 1},
        {"loop in release", "", "", {{40, 2}}, [region](auto& p) { return region(p).release() * 10.0 + (region(p).loop() == QX::Mapping::npos); }, 1},
        {"output 2", "", "", {{41, 2}}, [group](auto& p) { return group(p).output; }, 1},
        {"output 17", "", "", {{41, 17}}, [group](auto& p) { return group(p).output; }, 4},
        {"output 6 keeps the default", "", "", {{41, 6}}, [group](auto& p) { return group(p).output; }, -1},
    };
    // Each case gets a fresh program with one keygroup over all keys and one zone, so a changed
    // field can only come from the bytes of that case.
    for (const Case& c : cases) {
        const auto p = import(akpProgram(c.before + akpKeygroup(0, 127, akpChunk("zone", akpZone("a", c.zone)), c.kgroup)));
        ASSERT_EQ(playing(*p).size(), 1u) << c.name;
        EXPECT_NEAR(c.get(*p), c.expected, 1e-3) << c.name;
    }
    // The keygroup's own slots, and its mute group as a choke group.
    const auto p = import(akpProgram(mods({{11, 1}, {12, 1}, {13, 1}}) +
                                  akpKeygroup(0, 127, akpChunk("zone", akpZone("a")), "", {{10, 12}, {11, 50}, {12, 100}, {14, 12}})));
    EXPECT_EQ(playing(*p).at(0)->chokeGroup, 8);
    // Slots 11, 12 and 13 take their amounts from "kloc" bytes 10, 11 and 12. For pitch the 12
    // stays 12, while the pitch-bend entry above counts the same 12 semitones as 1200. For volume
    // 50 becomes 0.5, and for the cutoff 100 becomes 20000.
    EXPECT_EQ(amountOf(Src::ModWheel, Dst::Pitch)(*p), 12);
    EXPECT_EQ(amountOf(Src::ModWheel, Dst::Volume)(*p), 0.5);
    EXPECT_EQ(amountOf(Src::ModWheel, Dst::Filter1Freq)(*p), 20000);
    // Without a "mods" chunk before it, a keygroup makes no slot entries.
    const auto plain = import(akpProgram(akpKeygroup(0, 127, akpChunk("zone", akpZone("a")), "", {{10, 12}})));
    // Entries are filled from the front, so an inactive first one means that none was made.
    EXPECT_FALSE(sound(*plain).entries[0].active());
}

TEST_F(AkaiImport, EqualZonesMergeAndTheLastFreeEntryIsTheLimit) {
    // Two zones with the same settings end in one group.
    const auto p = import(akpProgram(akpKeygroup(0, 60, akpChunk("zone", akpZone("a")) + akpChunk("zone", akpZone("a")))));
    ASSERT_EQ(playing(*p).size(), 1u);
    // Merging joins the settings, not the regions: two equal zones still give two regions.
    EXPECT_EQ(playing(*p)[0]->regions.size(), 2u);
    // Seventeen entries for a sound with sixteen: the last is dropped.
    std::string lfos;
    // Each "tune" chunk adds an aftertouch entry of its own and does not replace the one before,
    // with amounts from 100 to 1700.
    for (int i = 0; i < 17; ++i) lfos += akpChunk("tune", akpData(22, {{18, 1 + i}}));
    const auto full = import(akpProgram(lfos + akpKeygroup(0, 127, akpChunk("zone", akpZone("a")))));
    // The last entry holds the sixteenth chunk's amount, 16 * 100. If the seventeenth had
    // overwritten it, it would be 1700.
    EXPECT_EQ(playing(*full).at(0)->soundParams->entries[15].amount, 1600);
}

TEST_F(AkaiImport, DamagedFilesAreRefusedWithTheImportersMessages) {
    const std::string good = akpProgram(akpKeygroup(0, 127, akpChunk("zone", akpZone("a"))));
    struct Case {
        std::string name, bytes, message;
    };
    std::string wrongSize = good;
    // The zone is the last chunk, so its 8-byte header starts 54 bytes before the end, and the
    // size field is 4 bytes into that header. Changing the low byte turns 46 into 200.
    wrongSize[good.size() - 46 - 8 + 4] = char(200); // the zone claims more than the keygroup holds
    // The cut files end inside the RIFF header, inside the first chunk header (5 of its 8 bytes)
    // or inside a zone. The short chunks are whole in the file but hold less data than their
    // layout needs, and missing bytes are an error, not zeros. The 11 bytes of "lfo" are followed
    // by a filler byte, which does not count as the twelfth.
    const Case cases[] = {
        {"empty", "", "eof"},
        {"not RIFF", "RIFX" + good.substr(4), "Not a valid RIFF file"},
        {"not a program", good.substr(0, 8) + "WAVE" + good.substr(12), "Not a valid Akai program file"},
        {"riff header cut", good.substr(0, 10), "eof"},
        {"chunk header cut", good.substr(0, 12 + 5), "eof"},
        {"file cut inside a keygroup", good.substr(0, good.size() - 10), "eof"},
        {"zone past its keygroup", wrongSize, "eof"},
        {"short zone", akpProgram(akpKeygroup(0, 127, akpChunk("zone", akpData(20, {{1, 1}})))), "eof"},
        {"short tune", akpProgram(akpChunk("tune", akpData(10))), "eof"},
        {"short lfo", akpProgram(akpChunk("lfo", akpData(11))), "eof"},
        {"short kloc", akpProgram(akpChunk("kgrp", akpChunk("kloc", akpData(15)))), "eof"},
    };
    for (const Case& c : cases) {
        try {
            import(c.bytes);
            ADD_FAILURE() << c.name;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
    // This cut lies inside the RIFF size field. For it and for a file that does not exist, the
    // type of the exception is checked but not its text.
    EXPECT_THROW(import(good.substr(0, 6)), std::runtime_error);
    EXPECT_THROW(QX::importAKP((dir / "missing.akp").string(), sources), std::runtime_error);
}

TEST_F(AkaiImport, SampleNamesStayInsideTheProgramsFolders) {
    qxtest::TempDir outside;
    // A real sample at a place the program may not reach. Without it, the absolute name below
    // could be turned down merely because no such file exists.
    modelfixture::writeNote(outside / "c.wav", modelfixture::Note{100});
    std::filesystem::create_directories(dir / "inst");
    // From the folder "inst" the first name would lead to the existing a.wav of the fixture, so it
    // is the rule and not a missing file that stops it. The others are absolute paths, a parent
    // folder with a backslash, and a control character, given with its length.
    const std::string refused[] = {"../a", "/dev/zero", (outside / "c").string(), "..\\a", std::string("a\x01", 2)};
    for (const std::string& name : refused) {
        // The list belongs to the fixture and grows over several imports, so it is emptied before
        // each name.
        loaded.clear();
        const auto p = import(akpProgram(akpKeygroup(0, 127, akpChunk("zone", akpZone(name)))), "inst/p.akp");
        // The importer must not even ask for the sample. The checks below add that no region of
        // the program ends with an active wave.
        EXPECT_TRUE(loaded.empty()) << name;
        for (const auto& g : p->groups)
            for (const auto& r : g->regions) EXPECT_FALSE(r->wave() && r->wave()->active()) << name;
    }
    // The name ends at its length byte or at a NUL, whichever is first.
    std::string cut = akpZone("abc");
    // The bytes still hold "abc", but the length now says one character, so "a" is requested.
    cut[1] = 1;
    import(akpProgram(akpKeygroup(0, 127, akpChunk("zone", cut))));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(std::filesystem::path(loaded[0]).filename(), "a.wav");
}

} // namespace

// Loaded through the loader, a zone's sample is looked for as the other
// importers' samples are: beside the program, in the search folders, up the
// program's folders, then by asking the missing-file finder; what nobody
// finds is reported as left out.
TEST(AkaiLoad, SamplesBeyondTheProgramsFoldersAreFoundUpItsFoldersOrAskedOfTheFinder) {
    qxtest::TempDir dir;
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    for (const char* folder : {"Library/Programs", "Moved"}) std::filesystem::create_directories(dir / folder);
    // The climb up the folders goes on to the root: the moved and the gone
    // sample have names no other program leaves in the temporary folder.
    const std::string moved = "moved-" + dir.path().filename().string(), gone = "gone-" + dir.path().filename().string();
    // Each sample has its own number of frames, so the frames of a loaded wave tell which file was
    // taken.
    modelfixture::writeNote(dir / "Library/Programs/a.wav", modelfixture::Note{1000});
    modelfixture::writeNote(dir / "Library/b.wav", modelfixture::Note{2000});
    modelfixture::writeNote(dir / "Moved" / (moved + ".wav"), modelfixture::Note{3000});
    std::string keygroups;
    int low = 10;
    for (const std::string& name : {std::string("a"), std::string("b"), moved, gone}) {
        // Each zone gets ten keys of its own, starting at 10, 20, 30 and 40. The lowest key then
        // identifies the sample in the result.
        keygroups += akpKeygroup(low, low + 9, akpChunk("zone", akpZone(name)));
        low += 10;
    }
    qxtest::writeFile(dir / "Library/Programs/p.akp", akpProgram(keygroups));

    movedsamples::MovedSamples finder;
    // The finder knows the new place of the moved sample. It has no answer for the gone one.
    finder.moved[moved + ".wav"] = dir / "Moved" / (moved + ".wav");
    movedsamples::LeftOut leftOut;
    QX::Bank bank;
    {
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context, leftOut, finder);
        loader.load(QX::Bank::Item::Program,
                    KRLib::URL(KRLib::FS::Filename((dir / "Library/Programs/p.akp").string())));
    }
    ASSERT_EQ(bank.programs.size(), 1u);
    // Maps each region's lowest key to the frames of its wave, with 0 for a region without an
    // active one. The region of the gone sample is thus still expected, just without sound.
    std::map<int, std::uint32_t> framesByLowKey;
    for (const auto& g : bank.programs[0]->groups)
        for (const auto& r : g->regions)
            framesByLowKey[r->bounds.lowKey] = r->wave() && r->wave()->active() ? r->wave()->info().frames : 0;
    EXPECT_EQ(framesByLowKey, (std::map<int, std::uint32_t>{{10, 1000}, {20, 2000}, {30, 3000}, {40, 0}}));
    EXPECT_EQ(bank.waves.size(), 3u);
    // The finder is the last resort: "a" beside the program and "b" one folder up are found
    // without it, and the other two are asked for in the order of their zones.
    EXPECT_EQ(finder.asked, (std::vector<std::string>{moved + ".wav", gone + ".wav"}));
    EXPECT_EQ(leftOut.waves, (std::vector<std::string>{gone + ".wav"}));
}
