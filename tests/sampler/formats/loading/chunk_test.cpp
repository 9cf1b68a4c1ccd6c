/*
 * Saves banks of programs, waves and sounds as a host's state and reads them back, checking what
 * survives the trip, what is refused and what the save leaves on disk. The fixture writes a
 * two-wave program into a temporary folder; a test loads it into a bank, edits it, turns it into
 * bytes and turns those into a second bank to compare. Storing the restored bank again and
 * comparing bytes catches losses that no single expectation names. The environment object is
 * shared by store and restore within a test, so flags set on it hold for later calls too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "foundation/filename.h"
#include "foundation/stream.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/automationtargets.h"
#include "sampler/formats/saver.h"
#include "sampler/model.h"
#include "tests/support/testenv.h"

namespace {

using QX::Bank;
using QX::StateChunk;

// Tests lean on the order in here: the first region plays wave 1 (Low, up to B3) and the second
// wave 2 (High, from C4), so regions[0] goes with waves[0] and regions[1] with waves[1]. The
// group's name "G" and the mode "RAM" are also texts that the corruption test looks for in the
// stored state.
const char* const kProgram = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="Two">
   <qx:wave qx:id="1" qx:path="Samples/Low.wav"/>
   <qx:wave qx:id="2" qx:path="Samples/High.wav"/>
   <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
   <qx:group qx:name="G">
      <qx:region qx:mode="RAM" qx:wave="1">
         <qx:bounds qx:low-key="C-1" qx:high-key="B3" qx:low-vel="0" qx:high-vel="127"/>
      </qx:region>
      <qx:region qx:mode="RAM" qx:wave="2">
         <qx:bounds qx:low-key="C4" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
      </qx:region>
   </qx:group>
</qx:program>
)";

class StateChunkTest : public ::testing::Test {
protected:
    // Schemas come from the source tree by resource name. The source is set once, before the first
    // test, because the documents are checked against the schemas: the corruption test expects the
    // very messages of that check.
    static void SetUpTestSuite() {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
    }
    StateChunkTest() {
        // sox writes its output into Samples, so the folder has to exist first. Each tone is mono,
        // 16 bits, 0.2 s at 22050 Hz, which makes 4410 frames, the length the embedding test
        // counts on. The two pitches differ so that the waves hold different samples.
        std::filesystem::create_directories(dir / "Samples");
        for (const char* w : {"Low", "High"})
            qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1",
                                (dir / "Samples" / (std::string(w) + ".wav")).string(), "synth", "0.2", "sine",
                                std::string(w) == "Low" ? "220" : "880"});
        qxtest::writeFile(dir / "Two.qxprog", kProgram);
        env.version = 30007;
        env.instanceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
        // The environment keeps a pointer to the fixture's own context, so whatever is loaded
        // through it shares one context with the programs that loadProgram() reads.
        env.waveContext = &context;
    }
    // Each call reads the file anew into a bank of its own, so two calls give programs that are
    // separate objects, and edits to one bank do not show in the other.
    Bank loadProgram() {
        Bank bank;
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
        loader.load(Bank::Item::Program, KRLib::URL(KRLib::FS::Filename((dir / "Two.qxprog").string())));
        return bank;
    }
    // A new StateChunk per call means that nothing but env carries over from one save to the next.
    // The empty second argument stands where other tests give a project path. The stream is
    // flushed before its bytes are taken, so that none are left behind in it.
    std::vector<unsigned char> store(const Bank& bank, bool bankSave = true) {
        KRLib::IO::ByteStream out;
        StateChunk(env, {}).save(out, bank, bankSave);
        out.flush();
        return out.data();
    }
    // Pass a chunk to ask it afterwards what it read, as the instance id test does; otherwise a
    // local one is used and dropped. The bank is pruned before it is returned, so the wave and
    // program counts in the tests are counts after pruning.
    Bank restore(const std::vector<unsigned char>& bytes, StateChunk* chunk = nullptr) {
        Bank bank;
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        StateChunk own(env, {});
        (chunk ? *chunk : own).load(in, bank, true);
        bank.prune();
        return bank;
    }
    // Members are destroyed in reverse order: env goes before the context it points to, and the
    // folder goes last, after everything that may have files open in it. Keep this order when
    // adding members.
    qxtest::TempDir dir;
    QX::DeferredWaveContext context;
    QX::ChunkEnvironment env;
};

TEST_F(StateChunkTest, StateOutStateInStateOutGivesTheSameBytes) {
    const Bank bank = loadProgram();
    ASSERT_EQ(bank.programs.size(), 1u);
    ASSERT_EQ(bank.waves.size(), 2u);
    const std::vector<unsigned char> first = store(bank);
    const Bank restored = restore(first);
    ASSERT_EQ(restored.programs.size(), 1u);
    ASSERT_EQ(restored.waves.size(), 2u);
    // Compares object identity, not content: the region has to hold the very wave that stands in
    // the bank's list, not an equal copy of it.
    EXPECT_EQ(restored.programs[0]->groups[0]->regions[1]->wave(), restored.waves[1])
        << "regions refer to the waves read before them";
    // The bytes are the strict check: a field that was dropped or changed on the way in shows up
    // here even if no expectation above mentions it.
    EXPECT_EQ(store(restored), first);
}

// Sample files are named as their users like, "%" and "+" included: the
// host stores the state of an instrument that plays them, and the state
// brings the same files back.
TEST_F(StateChunkTest, WavesWithPercentOrPlusInTheirNamesGoThroughTheState) {
    // In a URL "%41" stands for "A", "%" before a space is no valid escape, and "+" is read as a
    // space by some decoders. Each name therefore breaks in its own way if a path is taken for an
    // escaped URL, or escaped once and decoded twice.
    const char* const names[] = {"50% mix.wav", "a+b.wav", "x%41.wav"};
    std::string sfz;
    for (const char* name : names) {
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1",
                                      (dir / "Samples" / name).string(), "synth", "0.1", "sine", "440"}),
                  0);
        // The newline ends the sample's name, which may itself hold spaces, as "50% mix.wav" does.
        sfz += std::string("<region> sample=Samples/") + name + "\n";
    }
    // Were the "%41" read as an escape, this file would stand in.
    qxtest::writeFile(dir / "Samples/xA.wav", "not a wave");
    qxtest::writeFile(dir / "Mix.sfz", sfz);
    Bank bank;
    {
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
        loader.load(Bank::Item::Program, KRLib::URL(KRLib::FS::Filename((dir / "Mix.sfz").string())));
    }
    // The loops below index names and waves together, so they need one wave per region in the
    // order of the regions. The sizes are asserted first to keep the indexing in range.
    ASSERT_EQ(bank.waves.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(bank.waves[i]->name, names[i]);
        EXPECT_FALSE(bank.waves[i]->modified()) << names[i];
    }
    const std::vector<unsigned char> first = store(bank);
    const Bank restored = restore(first);
    ASSERT_EQ(restored.waves.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        // The full path is compared as well as the name, since a decoded path would lead to
        // another file. The frame count then shows that the right audio was read: 0.1 s at 22050
        // Hz is 2205 frames, which the decoy text file could not give.
        EXPECT_EQ(KRLib::FS::Filename(restored.waves[i]->url).path(), (dir / "Samples" / names[i]).string());
        EXPECT_EQ(restored.waves[i]->name, names[i]);
        EXPECT_EQ(restored.waves[i]->info().frames, 2205u);
        EXPECT_FALSE(restored.waves[i]->modified());
    }
    EXPECT_EQ(store(restored), first);
}

// A program names its waves by their places in the bank's list, whatever
// its own order, and a wave the bank does not list by the place no list
// has.
TEST_F(StateChunkTest, ProgramsNameTheirWavesByTheirPlacesInTheBank) {
    Bank bank = loadProgram();
    ASSERT_EQ(bank.waves.size(), 2u);
    ASSERT_EQ(bank.programs[0]->groups[0]->regions[0]->wave(), bank.waves[0]);
    // Only the bank's list changes; the program's regions still hold the same wave objects. Low
    // now has place 1 and High place 0, while the program goes on naming Low first.
    std::swap(bank.waves[0], bank.waves[1]);
    // Captures the bank by reference, so each call stores the bank as it stands at that moment:
    // first swapped, later with a wave taken out.
    const auto text = [&] {
        const std::vector<unsigned char> bytes = store(bank);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string swapped = text();
    // The closing quote belongs to the search. Without it "#1" would also match a longer number
    // that starts with 1, such as the 18446744073709551615 looked for further down.
    const std::size_t second = swapped.find("qx:path=\"idx://#1\""), first = swapped.find("qx:path=\"idx://#0\"");
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(second, first) << "the program's first wave is the bank's second";
    // Takes Low out, which the swap put last. The program still refers to it, so it is stored with
    // the largest 64-bit value as its place, while High keeps place 0.
    bank.waves.pop_back();
    const std::string unlisted = text();
    EXPECT_NE(unlisted.find("qx:path=\"idx://#" + std::to_string(std::numeric_limits<std::uint64_t>::max()) + "\""),
              std::string::npos);
    EXPECT_NE(unlisted.find("qx:path=\"idx://#0\""), std::string::npos);
}

// A state's documents are for the reader alone: no layout, and the parts of
// a sound that a new sound has are left out. The sounds come back as saved.
TEST_F(StateChunkTest, SoundsComeBackAsSavedFromDocumentsWithoutLayout) {
    Bank bank = loadProgram();
    ASSERT_EQ(bank.programs.size(), 1u);
    QX::Program& program = *bank.programs[0];
    auto sound = KRLib::make_ref<QX::SoundParams>("Shaped");
    // The cast goes through the member's own type, so the line holds whatever type the rate is
    // declared with.
    sound->lfo[1].rate = decltype(sound->lfo[1].rate)(3.f);
    // Indices count from 0 and element names from 1: seq[2] is written as seq3. The first sequence
    // is left as a new sound has it, so the text must have seq3 and no seq1.
    sound->seq[2].steps = {4, -5, 6};
    sound->entries[0].source = QX::Modulation::Source::LFO2;
    sound->entries[0].destination = QX::Modulation::Dest::Pitch;
    sound->entries[0].amount = 100.f;
    sound->entries[0].src_curve = ZEZuvu::Modulation::Curve::ModMapping::computed(ZEZuvu::Modulation::Curve::Exponential2);
    sound->entries[1].source = QX::Modulation::Source::ENV1;
    sound->entries[1].destination = QX::Modulation::Dest::Volume;
    // The first sound carries the edits and the second none, so one trip covers both the parts
    // that are written and the parts that are left out and must be filled in again on reading.
    program.sounds = {sound, KRLib::make_ref<QX::SoundParams>("Plain")};
    program.groups[0]->soundParams = sound;

    const std::vector<unsigned char> bytes = store(bank);
    const std::string text(bytes.begin(), bytes.end());
    // Looks for a line break with an indent of three spaces, the layout that the program file at
    // the top uses.
    EXPECT_EQ(text.find("\n   <"), std::string::npos) << "no layout between elements";
    EXPECT_EQ(text.find("<qx:seq1"), std::string::npos);
    EXPECT_NE(text.find("<qx:seq3"), std::string::npos);
    const Bank restored = restore(bytes);
    ASSERT_EQ(restored.programs.size(), 1u);
    const QX::Program& back = *restored.programs[0];
    ASSERT_EQ(back.sounds.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(back.sounds[i]->sameSound(*program.sounds[i])) << i;
        EXPECT_EQ(back.sounds[i]->uuid, program.sounds[i]->uuid) << i;
    }
    // The group has to point at the restored bank's own sound object. An equal but separate copy
    // would pass the comparison above and fail here.
    EXPECT_EQ(back.groups[0]->soundParams, back.sounds[0]);
    EXPECT_EQ(store(restored), bytes);
}

// A tempo takes one of two ways through the state: a chunk of the wave, written for the usable
// values among the cases, or the program's document. For zero, negative, infinite and NaN values
// no chunk is written and the tempo comes back as 0. The value 1e9 also gets no chunk, yet comes
// back as 300 by way of the document.
TEST_F(StateChunkTest, OnlyATempoTheStateCanHoldIsStored) {
    struct Case {
        float tempo;
        bool stored; // a "temp" chunk of four bytes
        float restored;
    } cases[] = {{120.5f, true, 120.5f},
                 {250, true, 250},
                 {0, false, 0},
                 {std::numeric_limits<float>::quiet_NaN(), false, 0},
                 {std::numeric_limits<float>::infinity(), false, 0},
                 {-5, false, 0},
                 {1e9f, false, 300}}; // the program document keeps it, and reads it as the most there is
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end. It is the tag followed by the size 4 in little-endian order, so a bare
    // "temp" elsewhere in the state does not match.
    const std::string tempChunk("temp\x04\0\0\0", 8);
    for (const Case& c : cases) {
        Bank bank = loadProgram();
        ASSERT_EQ(bank.waves.size(), 2u);
        // Changes only the info in memory; the file on disk keeps what it had. A bank loaded anew
        // for each case keeps one tempo from reaching the next.
        bank.waves[0]->info().tempo = c.tempo;
        const std::vector<unsigned char> bytes = store(bank);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find(tempChunk) != std::string::npos, c.stored) << c.tempo;
        const Bank restored = restore(bytes);
        ASSERT_EQ(restored.waves.size(), 2u);
        EXPECT_FLOAT_EQ(restored.waves[0]->info().tempo, c.restored) << c.tempo;
    }
}

// The program's document names the wave's root too, but gives way to what
// the wave's chunk changed of it: the root must come back whatever else was
// edited.
TEST_F(StateChunkTest, AWavesRootComesBackWhateverElseWasEdited) {
    struct Case {
        const char* what;
        // A root of -1 means that the wave has none, which is also what the files written by sox
        // give.
        std::int8_t root, fine;
        bool loop, marker, embedded;
    } cases[] = {
        {"root alone", 57, 0, false, false, false},
        {"root and a loop", 57, 0, true, false, false},
        {"root, fine tune and a start marker", 57, -20, false, true, false},
        {"fine tune and a loop", -1, 30, true, false, false},
        {"root and a loop, the audio embedded", 62, 12, true, false, true},
        {"a fine tune without a root, the audio embedded", -1, 30, false, false, true},
        {"nothing", -1, 0, false, false, false},
    };
    // The tag with its little-endian size of 8. Only the header is searched for; the values behind
    // it are checked through the restored info.
    const std::string rootChunk("root\x08\0\0\0", 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.saveAllWavesInFXB = c.embedded;
        Bank bank = loadProgram();
        ASSERT_EQ(bank.waves.size(), 2u);
        ZEZuvu::Wave::DataInfo& info = bank.waves[0]->info();
        info.root = c.root;
        info.fine = c.fine;
        if (c.loop) info.loops = {ZEZuvu::Wave::Loop("Held", 100, 3000, ZEZuvu::Wave::LoopBase::Forward)};
        if (c.marker) info.start = 50;
        const std::vector<unsigned char> bytes = store(bank);
        const std::string text(bytes.begin(), bytes.end());
        // By reference, a root of -1 with fine 30 still needs the chunk, since the fine tune
        // differs from the file's, while -1 with 0 is what the file gives and needs none. With
        // embedded audio the chunk is expected in either case. The search covers the whole state,
        // so the chunk of either wave satisfies it.
        EXPECT_EQ(text.find(rootChunk) != std::string::npos, c.embedded || c.root != -1 || c.fine != 0)
            << "only a root that is not the file's own is stored in the wave's chunk, and every root of audio "
               "stored with the state";
        const Bank restored = restore(bytes);
        ASSERT_EQ(restored.waves.size(), 2u);
        const ZEZuvu::Wave::DataInfo& back = restored.waves[0]->info();
        // The casts make a failure print numbers; the fields are 8 bits wide and would otherwise
        // be shown as characters.
        EXPECT_EQ(int(back.root), int(c.root));
        EXPECT_EQ(int(back.fine), int(c.fine));
        EXPECT_EQ(back.loops, info.loops);
        EXPECT_EQ(back.start, info.start);
        EXPECT_EQ(restored.waves[1]->info().root, -1) << "the other wave keeps its own";
        EXPECT_EQ(store(restored), bytes);
    }
}

// A loop's crossfade, set in the loop list, and its repeat count, which a
// WAV file's sampler chunk gives, shape what it plays: the state brings
// both back, with the wave's audio or by reference.
TEST_F(StateChunkTest, ALoopsCrossfadeAndRepeatCountComeBack) {
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "the audio embedded" : "by reference");
        env.saveAllWavesInFXB = embedded;
        Bank bank = loadProgram();
        ASSERT_EQ(bank.waves.size(), 2u);
        ZEZuvu::Wave::DataInfo& info = bank.waves[0]->info();
        ZEZuvu::Wave::Loop held("Held", 100, 3000, ZEZuvu::Wave::LoopBase::Forward);
        held.xfade = 250;
        held.repeat = 3;
        // The second loop leaves its repeat count at the default, which must come back as 0 and
        // not pick up the 3 of the loop before it. It also differs in type and crossfade, so a
        // mix-up of the two loops shows.
        ZEZuvu::Wave::Loop tail("Tail", 3000, 4000, ZEZuvu::Wave::LoopBase::Bidirectional);
        tail.xfade = 40;
        info.loops = {held, tail};
        const std::vector<unsigned char> bytes = store(bank);
        const Bank restored = restore(bytes);
        ASSERT_EQ(restored.waves.size(), 2u);
        const std::vector<ZEZuvu::Wave::Loop>& back = restored.waves[0]->info().loops;
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].xfade, 250u);
        EXPECT_EQ(back[0].repeat, 3u);
        EXPECT_EQ(back[1].xfade, 40u);
        EXPECT_EQ(back[1].repeat, 0u);
        EXPECT_EQ(back, info.loops);
        EXPECT_EQ(store(restored), bytes);
    }
}

// A slot's MIDI learn made while it played a program the bank has since
// lost rests until the slot plays that program again, which no restored
// state can bring back: the state says so, and stored again right after
// its restore it is the same state.
TEST_F(StateChunkTest, AControllerForAProgramTheBankNoLongerHoldsRestsThroughTheState) {
    struct Case {
        const char* what;
        bool soundValue;
    } cases[] = {{"a value of the slot", false}, {"a value of the sound it plays", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bank bank = loadProgram();
        ASSERT_EQ(bank.programs.size(), 1u);
        const QX::ProgramRef played = bank.programs[0];
        played->sounds = {KRLib::make_ref<QX::SoundParams>("S")};
        // This program is never added to the bank, so the state has no place to name it by. Only
        // the controller's filter refers to it.
        auto gone = KRLib::make_ref<QX::Program>();
        gone->name = "Gone";
        auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL(), "P"));
        auto slot = KRLib::make_ref<QX::ProgramSlot>(0, played, 0);
        perf->slots = {slot};
        bank.add(perf);
        bank.current = perf;
        // A mapping is keyed by the uuid of the object that owns the value and a number within
        // that object. The two cases differ in the owner, the sound or the slot, while the filter
        // stays the same.
        const QX::mapping_key key =
            c.soundValue ? QX::mapping_key{played->sounds[0]->uuid, 7}
                         : QX::mapping_key{slot->uuid, std::uint32_t(QX::Mapped::ArpPattern)};
        // Control 84 is the one looked up again after the restore. The filter ties the mapping to
        // this slot while it plays the program that is gone, although the slot itself now plays
        // another one.
        perf->controllers.map(key, std::uint8_t(84), QX::key_to_parameter(*perf, key),
                              QX::ControllerFilter(QX::SlotFilter(slot->uuid, gone)));
        const std::vector<unsigned char> bytes = store(bank);
        const Bank restored = restore(bytes);
        ASSERT_EQ(restored.performances.size(), 1u);
        const QX::Performance& back = *restored.performances[0];
        // Has to be an assertion that stops the test: the next line dereferences what find()
        // returns, which needs an entry to be there.
        ASSERT_EQ(back.controllers.byControl.count(84), 1u);
        const auto& filter = std::get<QX::SlotFilter>(std::get<2>(back.controllers.byControl.find(84)->second));
        // Either a null program or an inactive one is accepted. What may not happen is that the
        // filter comes back with an active program, since the mapping would then apply to a
        // program it was never made for.
        EXPECT_FALSE(filter.program && filter.program->active()) << "it names no program the slot could play";
        EXPECT_EQ(store(restored), bytes);
    }
}

// A program edited in the project and not saved to its file is the
// project's own version: restored, it still differs from its file, and a
// bank saved from the restored project writes it rather than referring to
// the file, which does not hold the edit.
TEST_F(StateChunkTest, AnEditedProgramRestoredStillDiffersFromItsFile) {
    for (bool bankSave : {false, true}) {
        SCOPED_TRACE(bankSave ? "bank state" : "preset state");
        qxtest::writeFile(dir / "Two.qxprog", kProgram);
        Bank bank = loadProgram();
        ASSERT_EQ(bank.programs.size(), 1u);
        // The state before the edit is checked too, so that the true value after touch() is known
        // to come from the edit.
        EXPECT_FALSE(bank.programs[0]->modified());
        const QX::GroupRef& group = bank.programs[0]->groups.at(0);
        group->name = "Edited";
        group->touch();
        ASSERT_TRUE(bank.programs[0]->modified());
        Bank restored = restore(store(bank, bankSave));
        ASSERT_EQ(restored.programs.size(), 1u);
        EXPECT_EQ(restored.programs[0]->groups.at(0)->name, "Edited");
        EXPECT_TRUE(restored.programs[0]->modified()) << "it is not what its file holds";

        qxtest::TempDir saved;
        const std::string file = (saved / "Project.qxbank").string();
        // A new folder holds the bank's file, and the program's own file still says "G". If the
        // saver only referred to that file, the reloaded group would be called "G" and not
        // "Edited".
        QX::Saver(restored, QX::SaveFilter::always(), false).save(restored, KRLib::FS::Filename(file));
        Bank reloaded;
        {
            QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), reloaded, KRLib::FS::Paths(), context);
            loader.loadBank();
        }
        ASSERT_EQ(reloaded.programs.size(), 1u);
        EXPECT_EQ(reloaded.programs[0]->groups.at(0)->name, "Edited");

        // The counterpart: a restore that simply marked its programs as modified would pass the
        // checks above and fail here.
        const Bank again = restore(store(loadProgram(), bankSave));
        EXPECT_FALSE(again.programs.at(0)->modified()) << "an unedited program is what its file holds";
    }
}

// Two programs play one wave and take away something its file gives it (a
// root, a fine tune, its loops, a tempo), as their own files say. Restored,
// each is still what its file holds: the state's documents say what was
// taken away, or the wave would read as changed under both. A state stored
// right after the restore is the same state, and an edit of one of them
// still reads as an edit of that one only.
TEST_F(StateChunkTest, ProgramsSharingAWaveTheyTookSomethingFromReadUnchangedOnceRestored) {
    {
        // The tones made by sox bring no root, fine tune, tempo or loop. Taking one away needs a
        // file that has them, so this one is built by hand, 4410 frames long like the others.
        ZEZuvu::Wave::DataInfo info;
        info.format = ZEZuvu::Wave::AudioFormat::Pcm;
        info.bits = 16;
        info.channels = 1;
        info.rate = 22050;
        info.frames = 4410;
        info.end = info.frames;
        info.root = 60;
        info.fine = 5;
        info.tempo = 120;
        info.loops = {ZEZuvu::Wave::Loop("Held", 400, 4000, ZEZuvu::Wave::LoopBase::Forward)};
        ZEZuvu::Wave::Data data(info.frames, 1);
        // A ramp that repeats every 100 frames and runs from -0.5 (i = 0) to 0.49 (i = 99), so it
        // stays within full scale.
        for (std::uint32_t i = 0; i < info.frames; ++i) data.channel(0)[i] = float(i % 100) / 100.0f - 0.5f;
        const ZEZuvu::Wave::RamSource source(info, std::move(data));
        KRLib::IO::ByteStream bytes;
        KRLib::IO::EWriter<KRLib::IO::LE> writer(bytes);
        ZEZuvu::Wave::WavSink sink(writer);
        sink.put(source);
        // The order matters: the sink is closed before the stream is flushed, and the stream is
        // flushed before its bytes are copied to the file. Reading them earlier could miss what is
        // still held back.
        sink.close();
        bytes.flush();
        qxtest::writeFile(dir / "Samples/Held.wav", std::string(bytes.data().begin(), bytes.data().end()));
    }
    // Each attribute undoes one thing the wave file gives and leaves the others, so a failure
    // points at the one that was not carried through.
    struct Case {
        const char* what;
        const char* attributes;
    } cases[] = {{"no root", R"(qx:root="")"},
                 {"no fine tune", R"(qx:fine="0")"},
                 {"no loops", R"(qx:no-loops="true")"},
                 {"no tempo", R"(qx:tempo="0 BPM")"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"Left", "Right"})
            qxtest::writeFile(dir / (std::string(name) + ".qxprog"),
                              std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name=")") +
                                  name + R"(">
   <qx:wave qx:id="1" qx:path="Samples/Held.wav" )" + c.attributes + R"(/>
   <qx:group qx:name="G"><qx:region qx:mode="RAM" qx:wave="1"/></qx:group>
</qx:program>
)");
        Bank bank;
        {
            // One loader and one bank take in both programs. Since their documents name the same
            // path with the same attributes, the bank ends up with a single wave, which the
            // assertions below make sure of.
            QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
            for (const char* name : {"Left", "Right"})
                loader.load(Bank::Item::Program,
                            KRLib::URL(KRLib::FS::Filename((dir / (std::string(name) + ".qxprog")).string())));
        }
        ASSERT_EQ(bank.programs.size(), 2u);
        ASSERT_EQ(bank.waves.size(), 1u) << "the programs share the wave";
        // Guards the case itself. If the attribute had no effect, the wave would equal its file
        // and the checks for unmodified programs would pass without proving anything.
        ASSERT_NE(static_cast<const ZEZuvu::Wave::Info&>(bank.waves[0]->info()),
                  static_cast<const ZEZuvu::Wave::Info&>(bank.waves[0]->waveFile().info()))
            << "the documents took something away";
        for (const QX::ProgramRef& p : bank.programs) ASSERT_FALSE(p->modified()) << p->name;

        // The flag is set at the start of each round because env outlives the loop: the second
        // round leaves it on, and the next case has to begin by reference again.
        for (bool audio : {false, true}) {
            SCOPED_TRACE(audio ? "the wave stored with its audio" : "the wave referred to");
            env.saveAllWavesInFXB = audio;
            const std::vector<unsigned char> bytes = store(bank);
            Bank restored = restore(bytes);
            ASSERT_EQ(restored.programs.size(), 2u);
            ASSERT_EQ(restored.waves.size(), 1u);
            EXPECT_EQ(static_cast<const ZEZuvu::Wave::Info&>(restored.waves[0]->info()),
                      static_cast<const ZEZuvu::Wave::Info&>(bank.waves[0]->info()));
            for (const QX::ProgramRef& p : restored.programs)
                EXPECT_FALSE(p->modified()) << p->name << " is what its file holds";
            EXPECT_TRUE(store(restored) == bytes) << "stored right after its restore, the state is the same";

            // Edits the first program's group, not the shared wave. The second program uses the
            // same wave, so it would turn up as modified if the state laid the change at the
            // wave's door.
            const QX::GroupRef& group = restored.programs[0]->groups.at(0);
            group->name = "Edited";
            group->touch();
            const std::vector<unsigned char> edited = store(restored);
            const Bank again = restore(edited);
            ASSERT_EQ(again.programs.size(), 2u);
            EXPECT_TRUE(again.programs[0]->modified()) << "it is not what its file holds";
            EXPECT_FALSE(again.programs[1]->modified()) << "it is what its file holds";
            EXPECT_TRUE(store(again) == edited) << "stored right after its restore, the state is the same";
        }
    }
}

TEST_F(StateChunkTest, EmbeddedWavesPlayTheSameSamplesAsTheirFiles) {
    const Bank bank = loadProgram();
    const std::vector<unsigned char> byReference = store(bank);
    env.saveAllWavesInFXB = true;
    const std::vector<unsigned char> embedded = store(bank);
    // Two waves of 4410 frames at 2 bytes a sample are 17640 bytes. The embedded state has to be
    // larger by more than that, because chunk headers come on top of the audio.
    EXPECT_GT(embedded.size(), byReference.size() + 2 * 4410 * 2);
    // The files go; the embedded state does not need them.
    std::filesystem::remove_all(dir / "Samples");
    // A project saved and reopened many times keeps its samples bit for bit.
    std::vector<unsigned char> state = embedded;
    // Each round restores what the round before stored, so even a rounding error in a single
    // sample per save would show. The comparison is exact and made against the bank loaded at the
    // start, not against the previous round.
    for (int round = 1; round <= 10; ++round) {
        const Bank restored = restore(state);
        ASSERT_EQ(restored.waves.size(), 2u) << round;
        for (std::size_t w = 0; w < 2; ++w) {
            const ZEZuvu::Wave::Data a = bank.waves[w]->load(0, 4410), b = restored.waves[w]->load(0, 4410);
            ASSERT_EQ(a.frames, b.frames);
            for (std::uint32_t i = 0; i < a.frames; ++i)
                ASSERT_EQ(a.channel(0)[i], b.channel(0)[i]) << "round " << round << ", wave " << w << ", frame " << i;
            // env still asks for embedded audio here, and the sample files are gone, so a wave
            // that claimed it could be rebuilt from elsewhere would be lost at the next store.
            EXPECT_FALSE(restored.waves[w]->can_reconstruct()) << "a restored copy is stored with its audio again";
        }
        state = store(restored);
    }
}

TEST_F(StateChunkTest, TruncatedOrCorruptedStatesAreRefused) {
    const std::vector<unsigned char> good = store(loadProgram());
    auto cut = [&](std::size_t n) { return std::vector<unsigned char>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    std::vector<unsigned char> huge = good;
    // A chunk starts with a four-byte tag and a four-byte size, so bytes 4 to 7 are the size of
    // the first chunk. All ones read as 4294967295, while only the bytes after the 8-byte header
    // are there.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF; // "vers" claims 4 GiB
    std::vector<unsigned char> noData = good;
    const std::string prgm = "prgm";
    // The search for "data" starts at the program chunk, since the same four letters may stand
    // earlier in the state. Changing one letter of the tag leaves the sizes right, so the reader
    // gets as far as missing the segment.
    auto at = std::search(noData.begin(), noData.end(), prgm.begin(), prgm.end());
    ASSERT_NE(at, noData.end());
    const std::string dataTag = "data";
    auto data = std::search(at, noData.end(), dataTag.begin(), dataTag.end());
    ASSERT_NE(data, noData.end());
    *data = 'D';
    // A program document that breaks its schema or its values, by the same
    // number of bytes: refused with the schema's or the value's message,
    // after the line and column ("1:*", the column depending on the length
    // of the folder the waves are in).
    const std::string ns = "http://quillo.audio/schemas/3.0/program";
    // Overwrites the first match in a copy of the good state. The two texts must have the same
    // length, as in RAM and RAW: a different length would make the chunk sizes wrong or run over
    // what follows, and the refusal would be about something else.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::vector<unsigned char> bytes = good;
        auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
        EXPECT_NE(it, bytes.end()) << from;
        if (it != bytes.end()) std::copy(to.begin(), to.end(), it);
        return bytes;
    };
    // The refusal says what is wrong with the state.
    struct Case {
        // The cut at 13 falls just past the first chunk: 8 bytes of header and 4 of content end at
        // byte 12, and the one byte left there is too short for another header. The other cuts end
        // inside a chunk's content.
        std::vector<unsigned char> bytes;
        std::string message;
    } const cases[] = {
        {cut(good.size() - 3), "The state is cut short"},
        {cut(good.size() / 2), "The state is cut short: its \""},
        {cut(13), "The state is cut short at byte 12"},
        {huge, "The state is cut short: its \"vers\" chunk at byte 0 holds 4294967295 bytes, of which " +
                   std::to_string(good.size() - 8) + " are there"},
        {noData, "Malformed chunk. Missing data segment"},
        {edited("qx:mode=\"RAM\"", "qx:mode=\"RAW\""), "1:* Could not match input: RAW"},
        {edited("qx:name=\"G\"", "qx:nane=\"G\""),
         "1:* Element '{" + ns + "}group', attribute '{" + ns + "}nane': The attribute '{" + ns +
             "}nane' is not allowed."},
        {edited("<qx:bounds ", "<qx:bouncy "), "1:* Element '{" + ns + "}bouncy': This element is not expected. "
                                               "Expected is one of ( {" + ns + "}bounds, {" + ns + "}fade )."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Bank target;
        KRLib::IO::ByteInStream in(c.bytes.data(), c.bytes.size());
        try {
            StateChunk(env, {}).load(in, target, true);
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& e) {
            std::string what = e.what();
            // Replaces the column by "*": in "1:57 Could" the space is at 4, so two characters
            // from position 2 are replaced and "1:* Could" is left. The line number is always 1
            // here, as the documents have no layout.
            if (c.message.starts_with("1:* ") && what.starts_with("1:"))
                what.replace(2, what.find(' ') - 2, "*");
            // Compares only as much as the case gives, so an expected message may stop before the
            // parts that vary.
            EXPECT_EQ(what.substr(0, c.message.size()), c.message);
        }
    }
}

TEST_F(StateChunkTest, AnUnreadableFileStandsAsAPlaceholderAndTheRestIsKept) {
    const Bank bank = loadProgram();
    const std::vector<unsigned char> bytes = store(bank);
    // The file goes after the state was stored, so the state still names it and the failure comes
    // while restoring.
    std::filesystem::remove(dir / "Samples/Low.wav");
    const Bank restored = restore(bytes);
    ASSERT_EQ(restored.programs.size(), 1u);
    ASSERT_EQ(restored.waves.size(), 1u);
    EXPECT_EQ(restored.waves[0]->name, "High.wav");
    const auto& regions = restored.programs[0]->groups[0]->regions;
    // Regions name waves by their places in the stored list. If the wave that failed were dropped
    // while reading, High would move from place 1 to 0 and this region would find the wrong wave
    // or none.
    EXPECT_EQ(regions[1]->wave(), restored.waves[0]) << "the later wave keeps its place while the first failed";
    EXPECT_FALSE(regions[0]->wave()->active());
    // The none wave is one object shared by whoever asks for it. Were the name or loops stored for
    // Low written into it, they would show up wherever else it is used.
    EXPECT_EQ(QX::Wave::none()->name, "<none>") << "the shared none wave took nothing of the stored one";
    EXPECT_TRUE(QX::Wave::none()->info().loops.empty());
}

// A 3 by 2 RGB picture, written by Python's zlib as a PNG file.
void writeIcon(const std::filesystem::path& path) {
    // Each row is a filter byte of 0 and three red pixels of three bytes. The header gives width
    // 3, height 2, 8 bits a channel and colour type 2, which is RGB. Backslashes are doubled so
    // that Python, not C++, reads the escapes. The icon test checks the size 3 by 2 after the
    // restore.
    ASSERT_EQ(qxtest::runCommand({"python3", "-c",
                                  "import struct,sys,zlib\n"
                                  "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                                  "raw=b''.join(b'\\0'+bytes([200,30,30])*3 for _ in range(2))\n"
                                  "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',3,2,8,2,0,0,0))"
                                  "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))",
                                  path.string()}),
              0);
}

TEST_F(StateChunkTest, ACustomIconTravelsWithTheStateAndShowsWhenItsFileIsGone) {
    writeIcon(dir / "icon.png");
    Bank bank = loadProgram();
    // A second load supplies another program object, so the bank can hold two programs that share
    // one icon object.
    const Bank other = loadProgram();
    auto icon = KRLib::make_ref<QX::Icon>(KRLib::URL(KRLib::FS::Filename((dir / "icon.png").string())));
    ASSERT_TRUE(icon->bitmap()) << "the picture decodes";
    bank.programs[0]->icon = icon;
    bank.addAll(other.programs[0]);
    bank.programs[1]->icon = icon;
    const std::vector<unsigned char> bytes = store(bank);
    // The top-level chunks' ids and offsets.
    std::vector<std::pair<std::string, std::size_t>> top;
    // Steps from chunk to chunk: tag, little-endian size, content, and a padding byte if the size
    // is odd. A size of 5 moves on by 8 + 5 + 1 = 14 bytes. Without the padding the walk would
    // read the following tags one byte off.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::size_t size = std::size_t(bytes[at + 4]) | std::size_t(bytes[at + 5]) << 8 |
                                 std::size_t(bytes[at + 6]) << 16 | std::size_t(bytes[at + 7]) << 24;
        top.emplace_back(std::string(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4)), at);
        at += 8 + size + (size & 1);
    }
    const auto iconChunk = std::find_if(top.begin(), top.end(), [](const auto& c) { return c.first == "icon"; });
    ASSERT_NE(iconChunk, top.end());
    EXPECT_EQ(std::count_if(top.begin(), top.end(), [](const auto& c) { return c.first == "icon"; }), 1)
        << "two programs that share an icon store it once";

    std::filesystem::remove(dir / "icon.png");
    const Bank restored = restore(bytes);
    ASSERT_EQ(restored.programs.size(), 2u);
    for (const auto& p : restored.programs) {
        ASSERT_TRUE(p->icon);
        ASSERT_TRUE(p->icon->bitmap()) << "the stored picture stands in for the file";
        EXPECT_EQ(p->icon->bitmap()->size().x, 3);
        EXPECT_EQ(p->icon->bitmap()->size().y, 2);
    }

    std::vector<unsigned char> badTag = bytes;
    // The offset skips the icon chunk's own tag and size, so the first letter of its first
    // sub-chunk's tag is changed. The sizes stay right, and the unknown tag is the only thing to
    // object to.
    badTag[iconChunk->second + 8] = 'x'; // the "url" sub-chunk
    Bank target;
    KRLib::IO::ByteInStream in(badTag.data(), badTag.size());
    try {
        StateChunk(env, {}).load(in, target, true);
        ADD_FAILURE() << "an icon chunk of unknown parts is refused";
    } catch (const std::invalid_argument& e) {
        // The prefix is 13 characters long. Another type of exception is not caught here and fails
        // the test as well.
        EXPECT_EQ(std::string(e.what()).substr(0, 13), "Invalid tag: ");
    }
}

// A project saved again after its icon's file went keeps the picture the
// state brought, at the scale it came with: without it the second save
// would lose the icon for good.
TEST_F(StateChunkTest, ACustomIconWhoseFileIsGoneTravelsOnAtEverySave) {
    writeIcon(dir / "icon.png");
    Bank bank = loadProgram();
    bank.programs[0]->icon = KRLib::make_ref<QX::Icon>(KRLib::URL(KRLib::FS::Filename((dir / "icon.png").string())));
    const std::vector<unsigned char> fromFile = store(bank);
    std::filesystem::remove(dir / "icon.png");
    const std::string scal = "scal";
    const auto at = std::search(fromFile.begin(), fromFile.end(), scal.begin(), scal.end());
    ASSERT_NE(at, fromFile.end());
    for (const std::int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        std::vector<unsigned char> bytes = fromFile;
        // Skips the tag and the size to reach the low byte of the little-endian scale. The
        // position is worked out from fromFile, because the iterator belongs to that vector and
        // not to the copy being changed.
        bytes[std::size_t(at - fromFile.begin()) + 8] = static_cast<unsigned char>(scale);
        const Bank first = restore(bytes);
        ASSERT_TRUE(first.programs[0]->icon && first.programs[0]->icon->bitmap());
        EXPECT_EQ(first.programs[0]->icon->bitmap()->scale(), unsigned(scale));
        // Sizes in later saves are compared with what the first restore shows at this scale, so
        // the test does not depend on how scale and size are related.
        const KRUi::Point shown = first.programs[0]->icon->bitmap()->size();
        Bank again = restore(store(first));
        // Counting starts at 2: the bytes in fromFile were the first save, and again already holds
        // the outcome of the second. Each pass checks the icon and then saves it once more for the
        // next.
        for (int save = 2; save <= 3; ++save) {
            SCOPED_TRACE(save);
            ASSERT_TRUE(again.programs[0]->icon);
            ASSERT_TRUE(again.programs[0]->icon->bitmap()) << "the picture came through the save";
            EXPECT_EQ(again.programs[0]->icon->bitmap()->scale(), unsigned(scale));
            EXPECT_EQ(again.programs[0]->icon->bitmap()->size(), shown);
            again = restore(store(again));
        }
    }
}

// The id names a folder in which copies are kept, as the next test shows, so text that is a path
// must not get through. The last case begins with a whole uuid, so matching only the start of the
// text would not be enough.
TEST_F(StateChunkTest, OnlyTheTextOfAUuidIsTakenAsTheInstanceId) {
    const Bank bank = loadProgram();
    struct Case {
        std::string id;
        bool taken;
    } cases[] = {{"0f8fad5b-d9cb-469f-a165-70867728950e", true}, {"../../home", false}, {"", false},
                 {"0f8fad5b-d9cb-469f-a165-70867728950e/..", false}};
    for (const Case& c : cases) {
        env.instanceId = c.id;
        // The chunk is built after env has its id and is handed to restore(), because the answer
        // is asked of the chunk that did the reading.
        StateChunk chunk(env, {});
        restore(store(bank), &chunk);
        EXPECT_EQ(chunk.instanceId().has_value(), c.taken) << c.id;
    }
}

TEST_F(StateChunkTest, ProjectCopiesGoOnlyIntoTheInstancesOwnFolder) {
    const Bank bank = loadProgram();
    env.saveAllWavesInFXB = true;
    env.saveWavesInProject = true;
    const std::string project = (dir / "Song.project").string();
    std::filesystem::create_directories(dir / "Quillo");
    qxtest::writeFile(dir / "Quillo/keep.wav", "x");
    // Joined to the Quillo folder, ".." would lead to the folder that holds the project. Since a
    // save replaces earlier copies, the file placed beforehand shows whether it touched anything
    // there.
    env.instanceId = "..";
    KRLib::IO::ByteStream out;
    StateChunk(env, project).save(out, bank, true);
    EXPECT_TRUE(std::filesystem::exists(dir / "Quillo/keep.wav")) << "a bad id deletes nothing";
    env.instanceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The same stream is used for all three saves. Its bytes are never read here; only the files
    // that the saves leave on disk count.
    StateChunk(env, project).save(out, bank, true);
    std::size_t copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "Quillo" / env.instanceId)) {
        EXPECT_EQ(e.path().extension(), ".wav");
        ++copies;
    }
    EXPECT_EQ(copies, 2u);
    // Two copies again, not four: a save replaces what the one before it left in the instance's
    // folder, and the file next to that folder stays.
    StateChunk(env, project).save(out, bank, true);
    copies = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "Quillo" / env.instanceId)) ++copies;
    EXPECT_EQ(copies, 2u) << "the copies of the save before are replaced";
    EXPECT_TRUE(std::filesystem::exists(dir / "Quillo/keep.wav"));
}

} // namespace

namespace {

// Finds copies by the ".wav." inside their names, looking only at the top level of the folder that
// TMPDIR names. The result is a snapshot, so it has to be taken again after each change.
std::vector<std::filesystem::path> temporaryCopies() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(std::getenv("TMPDIR")))
        if (entry.path().filename().string().find(".wav.") != std::string::npos) found.push_back(entry.path());
    return found;
}

} // namespace

TEST_F(StateChunkTest, TemporaryCopiesOfEmbeddedWavesArePrivateAndGoWithTheirWaves) {
    env.saveAllWavesInFXB = true;
    const std::vector<unsigned char> embedded = store(loadProgram());
    // Taken after the bank that was stored has gone, so copies that were there already are not
    // counted as left behind by the restores.
    const std::size_t before = temporaryCopies().size();
    {
        // The inner block ends the bank's life, and its copies must go with it. They are therefore
        // listed and checked while the bank is still there.
        const Bank restored = restore(embedded);
        ASSERT_EQ(restored.waves.size(), 2u);
        const std::vector<std::filesystem::path> copies = temporaryCopies();
        ASSERT_EQ(copies.size(), before + 2) << "the waves are longer than the memory head: they play from copies";
        for (const auto& copy : copies)
            EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms(0600))
                << copy;
    }
    // Each restored bank is a temporary that is destroyed at the end of its statement, so a single
    // copy left per load would add up to a hundred.
    for (int i = 0; i < 100; ++i) restore(embedded);
    EXPECT_EQ(temporaryCopies().size(), before) << "a hundred loads leave nothing behind";
}

TEST_F(StateChunkTest, AWaveFileThatCannotBeReadStandsAsAPlaceholderAndTheRestLoads) {
    // The waves are kept beside the project, so the state names their files.
    env.saveAllWavesInFXB = true;
    env.saveWavesInProject = true;
    const std::string project = (dir / "Song.project").string();
    std::vector<unsigned char> bytes;
    {
        KRLib::IO::ByteStream out;
        // Uses StateChunk directly because store() gives no project path, and without one there is
        // no folder beside the project to keep the waves in.
        StateChunk(env, project).save(out, loadProgram(), true);
        out.flush();
        bytes = out.data();
    }
    std::filesystem::path low;
    // The search is recursive because the copies lie one level down, in the folder named after the
    // instance. The copy's exact name is not assumed, only that it contains "Low".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "Quillo"))
        if (entry.path().filename().string().find("Low") != std::string::npos) low = entry.path();
    ASSERT_FALSE(low.empty());
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing. Each one puts
        // something in the place of the wave file.
        void (*make)(const std::filesystem::path&);
    };
    // Opening a FIFO for reading normally waits until a writer opens it too, so a loader that
    // opened the path without looking at what it is would hang there and not fail.
    const Case cases[] = {
        {"gone", [](const std::filesystem::path&) {}},
        {"a FIFO, which no writer feeds", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"not audio", [](const std::filesystem::path& p) { qxtest::writeFile(p, "not a wave"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the case before left, be it a file, a FIFO or a folder. In the first
        // round this removes the copy itself, and a path that is already gone is no error.
        std::filesystem::remove_all(low);
        c.make(low);
        Bank restored;
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        // Loads with the same project path as the save, since the stored state refers to files
        // kept beside that project.
        StateChunk(env, project).load(in, restored, true);
        restored.prune();
        ASSERT_EQ(restored.programs.size(), 1u);
        ASSERT_EQ(restored.waves.size(), 1u);
        const auto& regions = restored.programs[0]->groups[0]->regions;
        EXPECT_FALSE(regions[0]->wave()->active());
        EXPECT_EQ(regions[1]->wave(), restored.waves[0]) << "the other wave loads";
        EXPECT_TRUE(restored.waves[0]->info().frames > 0);
    }
}
