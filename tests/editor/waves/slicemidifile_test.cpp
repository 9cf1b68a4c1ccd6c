// Slice MIDI files read back with the tree's MIDI file reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "editor/core/dragfolder.h"
#include "editor/waves/slicemidifile.h"
#include "editor/waves/slicer.h"
#include "plugin/midifile.h"
#include "tests/editor/waves/wavesfixture.h"
#include "tests/support/testenv.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace QX;
using namespace QX::Ui;
using wavesfixture::Bench;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;

namespace {

// Stream buffer iterators take the bytes as they are, without skipping whitespace, and the empty
// braces stand for the end iterator. A file that can't be opened gives an empty vector.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Makes a wave whose slices lie end to end: slice i covers the frames from i * length up to, but
// not including, (i + 1) * length. The wave is not added to the bank, so callers hand it to
// SliceMidiFile directly.
KRLib::Ref<Wave> sliced(Bench& b, std::uint32_t rate, float tempo, unsigned slices, std::uint32_t length,
                        const std::string& name = "loop") {
    auto w = wavesfixture::makeWave(*b.s.context, slices * length, 1, rate, [](unsigned, unsigned) { return 0.1f; }, name);
    w->info().tempo = tempo;
    for (unsigned i = 0; i < slices; ++i) w->info().loops.emplace_back(i * length, (i + 1) * length, LoopBase::Slice);
    return w;
}

} // namespace

TEST(SliceMidiFile, FourSlicesAtOneHundredTwentyAreFourQuarterNotes) {
    Bench b;
    // 24000 frames at 48 kHz last half a second, which is one beat at 120 BPM and so 960 ticks at
    // the division checked below.
    auto w = sliced(b, 48000, 120, 4, 24000);
    // The empty group leaves the notes on ascending keys from 60, and channel 0 gives the plain
    // status bytes 0x90 and 0x80.
    SliceMidiFile file(b.editor(), w, GroupRef(), 0);
    const auto bytes = bytesOf(file.path());
    ZEZuvu::MidiFile midi(bytes);
    EXPECT_EQ(midi.division, 960u);
    ASSERT_EQ(midi.tracks.size(), 1u);
    const auto& events = midi.tracks[0].events;
    ASSERT_EQ(events.size(), 8u);
    // Notes come as pairs, on at 2k and off at 2k + 1. This holds only while slices don't overlap
    // and an ending note is written before one that starts on the same tick.
    for (int k = 0; k < 4; ++k) {
        const auto& on = events[std::size_t(2 * k)];
        const auto& off = events[std::size_t(2 * k + 1)];
        // At a slice boundary the ending note goes before the next begins.
        if (k > 0) {
            EXPECT_EQ(events[std::size_t(2 * k - 1)].time, on.time);
        }
        EXPECT_EQ(on.status, 0x90);
        EXPECT_EQ(on.data1, 60 + k);
        EXPECT_EQ(on.data2, 127);
        EXPECT_EQ(on.time, 960 * k);
        EXPECT_EQ(off.status, 0x80);
        EXPECT_EQ(off.data1, 60 + k);
        EXPECT_EQ(off.time - on.time, 960);
    }
    // Layout: header, then the track's length at 18.
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 18), "MTrk");
    // MIDI files store numbers with the high byte first. The header chunk takes 14 bytes, the
    // track's tag 4 and this length 4, so the track data begins at 22 and has to fill the rest of
    // the file.
    const std::uint32_t length = (bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21];
    EXPECT_EQ(length, bytes.size() - 22);
}

TEST(SliceMidiFile, ALoopAmongTheSlicesLeavesEverySliceItsNote) {
    Bench b;
    auto w = sliced(b, 48000, 120, 4, 24000);
    auto& loops = w->info().loops;
    // The loop goes in at index 2, which is its place by start frame, and pushes the last two
    // slices to 3 and 4. Keys and times must count slices, not list positions: the slice now at 3
    // still gets key 62 and tick 1920.
    loops.insert(loops.begin() + 2, Loop("sustain", 30000, 40000, LoopBase::Forward));
    SliceMidiFile file(b.editor(), w, GroupRef(), 0);
    ZEZuvu::MidiFile midi(bytesOf(file.path()));
    ASSERT_EQ(midi.tracks.size(), 1u);
    const auto& events = midi.tracks[0].events;
    ASSERT_EQ(events.size(), 8u) << "one note per slice";
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(events[std::size_t(2 * k)].data1, 60 + k);
        EXPECT_EQ(events[std::size_t(2 * k)].time, 960 * k) << "the key's own slice";
    }
}

TEST(SliceMidiFile, ManySlicesAtAnOddTempoDoNotDrift) {
    Bench b;
    // 97.25 BPM is exact in a float; 1234 frames per slice at 44.1 kHz is
    // 43.5... ticks, so truncating each delta would lose half a tick a note.
    auto w = sliced(b, 44100, 97.25f, 120, 1234);
    SliceMidiFile file(b.editor(), w, GroupRef(), 3);
    ZEZuvu::MidiFile midi(bytesOf(file.path()));
    const auto& events = midi.tracks.at(0).events;
    ASSERT_EQ(events.size(), 240u);
    // 97.25 is 389 / 4, so whole numbers give the tick without float error, rounded down once from
    // the start of the wave. The end at frame 148080 is tick 5224, while 120 deltas of 43 would
    // stop at 5160. The product passes 32 bits, hence the 64-bit frame.
    auto exact = [](std::uint64_t frame) { return std::int64_t(frame * 960 * 389 / (44100ull * 60 * 4)); };
    EXPECT_EQ(events.back().time, exact(120 * 1234));
    EXPECT_EQ(midi.tracks[0].length, exact(120 * 1234));
    // Even positions hold the note-ons, so event i belongs to slice i / 2. Channel 3 shows in the
    // low four bits of the status.
    for (std::size_t i = 0; i < events.size(); i += 2) {
        EXPECT_EQ(events[i].time, exact(i / 2 * 1234)) << i;
        EXPECT_EQ(events[i].status, 0x93);
    }
}

// A slice of no frames, as setting a loop's start at its end leaves one,
// plays nothing and gets no note: its note-off went before its note-on at
// the same tick, and the program that plays the file held the key on.
TEST(SliceMidiFile, EveryNoteOnIsLetGoAfterIt) {
    Bench b;
    auto w = sliced(b, 48000, 120, 4, 24000);
    // The second slice becomes 48000 to 48000 and stays in the list, so the writer has to skip it
    // by its length.
    w->info().loops[1].start = w->info().loops[1].end;
    SliceMidiFile file(b.editor(), w, GroupRef(), 0);
    ZEZuvu::MidiFile midi(bytesOf(file.path()));
    const auto& events = midi.tracks.at(0).events;
    // Counts how often each key is down, starting at 0 for a key not met before. A note-on must
    // find 0 and a note-off 1, so an off that comes before its on fails at once, and a key never
    // let go is found by the loop at the end.
    std::map<int, int> held;
    for (const auto& e : events) {
        if ((e.status & 0xF0) == 0x90) EXPECT_EQ(held[e.data1]++, 0) << "key " << int(e.data1) << " struck twice";
        if ((e.status & 0xF0) == 0x80) EXPECT_EQ(held[e.data1]--, 1) << "key " << int(e.data1) << " let go unstruck";
    }
    for (const auto& [key, n] : held) EXPECT_EQ(n, 0) << "key " << key << " held to the end";
    EXPECT_EQ(events.size(), 6u) << "three slices of frames, three notes";
}

TEST(SliceMidiFile, VelocityIsNeverZeroAndOnlyTheWavesRegionsPlay) {
    Bench b;
    auto w = sliced(b, 44100, 120, 2, 1000);
    auto group = KRLib::make_ref<Group>(std::string("g"));
    // The bounds have a top velocity of 0, which the laid-out regions take over. The file must
    // write 1 in its place.
    group->regions = Slicer::layout(w, w->info().loops, ZEZuvu::Midi::Bounds{40, 0, 40, 0}, 1);
    // This region is in slice mode like the others and differs in its wave, so key 90 shows up if
    // the writer takes notes from the group without looking at the wave.
    group->regions.push_back(KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<0>, b.w0), Mapping::Mode::Slice,
                                                     std::nullopt, ZEZuvu::Midi::Bounds{90, 0, 90, 127}, 0));
    SliceMidiFile file(b.editor(), w, group, ZEZuvu::Midi::Omni);
    ZEZuvu::MidiFile midi(bytesOf(file.path()));
    const auto& events = midi.tracks.at(0).events;
    ASSERT_EQ(events.size(), 4u);
    for (const auto& e : events) {
        EXPECT_EQ(e.data2, 1);
        EXPECT_NE(e.data1, 90);
        EXPECT_EQ(e.status & 0x0F, 0) << "omni writes on channel 1";
    }
    EXPECT_EQ(events[0].status, 0x90) << "a zero velocity would read as a note-off";
}

TEST(SliceMidiFile, FilesHaveReadableNamesInTheInstancesOwnFolderAndGoWithTheSelection) {
    Bench b;
    auto keys = sliced(b, 44100, 120, 2, 1000, "Keys_C4.wav");
    // Used as it stands, this name would lead out of the folder through its slashes. Slashes and
    // the line break each become an underscore, and the name stays a single path component.
    auto evil = sliced(b, 44100, 120, 2, 1000, "../../etc/evil\nname");
    // The vector may move its elements as it grows, and the selection later takes them over, so
    // the files on disk must outlast such moves. The third entry repeats the first wave and gets a
    // number in its name.
    std::vector<SliceMidiFile> files;
    files.emplace_back(b.editor(), keys, GroupRef(), 0);
    files.emplace_back(b.editor(), evil, GroupRef(), 0);
    files.emplace_back(b.editor(), keys, GroupRef(), 0);
    const std::filesystem::path folder = b.editor().dragFolder().path();
    EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path() / "Quillo drags");
    std::vector<std::string> names, paths;
    for (const auto& f : files) {
        const std::filesystem::path p(f.path());
        EXPECT_EQ(p.parent_path(), folder);
        names.push_back(p.filename().string());
        paths.push_back(f.path());
        // Readable by the programs it is dropped on, as the umask allows.
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 the files should have mode 0644.
        mode_t const mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << p;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Keys_C4 slices.mid", ".._.._etc_evil_name slices.mid",
                                               "Keys_C4 slices 2.mid"}));
    {
        // The selection owns the files from here on. They must exist while it lives, for the
        // program that receives the paths, and be gone when the block ends.
        auto selection = std::make_unique<SliceMidiSelection>(std::move(files));
        EXPECT_EQ(std::any_cast<std::vector<std::string>>(selection->data(KRUi::DataFlavour::file_list())), paths);
        for (const auto& p : paths) EXPECT_TRUE(std::filesystem::exists(p));
    }
    for (const auto& p : paths) EXPECT_FALSE(std::filesystem::exists(p));
}

TEST(DragFolder, GoesAtCloseAndWhatAnEndedProcessLeftGoesAtTheNextStart) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "Quillo drags";
    std::filesystem::create_directories(root);
    // A process that has ended: one this test starts and waits for.
    const pid_t ended = ::fork();
    // The child leaves through _exit, so it runs none of the exit handlers it shares with the test
    // program. Until the parent has waited for it, the ended child still holds its process id.
    if (ended == 0) ::_exit(0);
    // A failed fork returns -1, and waiting for that id would mean waiting for just any child.
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::filesystem::path left = root / (std::to_string(ended) + " 1");
    std::filesystem::create_directories(left);
    qxtest::writeFile(left / "Keys_C4 slices.mid", "MThd");
    // Folder names begin with a process id. This one carries the id of the running test, so the
    // cleanup at start has to leave it alone.
    const std::filesystem::path alive = root / (std::to_string(::getpid()) + " 999");
    std::filesystem::create_directories(alive);
    std::string own;
    {
        // Making the bench starts an editor instance, which clears the left folder although there
        // is a file in it.
        Bench b;
        EXPECT_FALSE(std::filesystem::exists(left)) << "an instance that crashed left it";
        EXPECT_TRUE(std::filesystem::exists(alive)) << "a running instance's own";
        // The path is copied out, since the folder goes with the bench.
        own = b.editor().dragFolder().path();
        EXPECT_TRUE(std::filesystem::is_directory(own));
    }
    EXPECT_FALSE(std::filesystem::exists(own));
    std::filesystem::remove_all(alive);
}
