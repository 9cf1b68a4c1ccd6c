// States written before version 3.0, built here byte by byte in their
// layout: documents as 8-bit or UTF-16 text after a file info, embedded
// RIFF waves, wave references by path or by SoundFont sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "foundation/filename.h"
#include "foundation/stream.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/documentloader.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/model.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"

namespace {

using QX::Bank;
using QX::StateChunk;

// Little-endian fields and chunks of the container; nested payloads are
// built apart and start at even positions, as their chunks do.
struct Legacy {
    // The bytes written so far. Padding goes by the length of this string, so a nested payload
    // pads correctly only if it lands at an even position in its parent.
    std::string data;
    // Each writer returns the builder itself so that calls chain. A chain begun on a temporary
    // must be stored by value, as the tests do: a reference to it would dangle after the
    // statement.
    Legacy& u8(std::uint8_t v) { return data.push_back(char(v)), *this; }
    Legacy& u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
    Legacy& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
    Legacy& u64(std::uint64_t v) { return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32)); }
    Legacy& bytes(const std::string& b) { return data += b, *this; }
    // Widens each character to one 16-bit unit and ends with a zero unit, so it suits ASCII only:
    // "ab" becomes 61 00 62 00 00 00.
    Legacy& wide(const std::string& ascii) {
        for (char c : ascii) u16(std::uint8_t(c));
        return u16(0);
    }
    Legacy& narrow(const std::string& s) { return data += s, u8(0); }
    // Sixteen zero bytes, then the path as zero-terminated UTF-16. The path is what the tests
    // expect as the URL of the loaded item.
    Legacy& fileInfo(const std::string& path) { return u64(0).u64(0).wide(path); }
    // The id must have at least four characters, of which four are used. The size leaves out the
    // pad byte: the 7 bytes of "Sine B" with its zero are stored with size 7, and the chunk takes
    // 16 bytes.
    Legacy& chunk(const char* id, const std::string& payload) {
        data.append(id, 4);
        u32(std::uint32_t(payload.size()));
        data += payload;
        if (data.size() & 1) u8(0);
        return *this;
    }
    Legacy& chunk(const char* id, const Legacy& payload) { return chunk(id, payload.data); }
};

// The states built here all begin with this chunk, since the version decides how what follows is
// laid out.
Legacy versionChunk(std::uint32_t version) { return Legacy().chunk("vers", Legacy().u32(version)); }

// A program whose one region plays wave 1 over all keys and velocities. The wave is named by its
// full path in dir, so the document loads only where Low.wav has been made.
std::string program(const std::string& dir) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="Old">
   <qx:wave qx:id="1" qx:path=")" +
           dir + R"(/Low.wav"/>
   <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
   <qx:group qx:name="G">
      <qx:region qx:mode="RAM" qx:wave="1">
         <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
      </qx:region>
   </qx:group>
</qx:program>)";
}

// The text as UTF-16 units, low byte first (high first when bigEndian).
std::string utf16(const std::string& ascii, bool bigEndian = false) {
    // Puts a zero byte beside each character, which is right for ASCII only. No byte order mark is
    // added; the caller prepends one where the case wants it.
    std::string out;
    for (char c : ascii) {
        if (bigEndian) out += '\0', out += c;
        else out += c, out += '\0';
    }
    return out;
}

// Gives each test a folder with Low.wav and an environment to read states in. The tests build
// bytes with Legacy, pass them to read() or failure(), and look at the bank or the message.
class LegacyStateTest : public ::testing::Test {
protected:
    // Documents are checked against the schemas in the source tree, so the source must be set
    // before the first state is read. Once for the suite is enough.
    static void SetUpTestSuite() {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
    }
    LegacyStateTest() {
        // 0.2 s at 22050 Hz make 4410 frames, the number by which the tests recognise this wave.
        qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1", (dir / "Low.wav").string(), "synth",
                            "0.2", "sine", "220"});
        env.version = 30007;
        // The environment keeps a pointer to the fixture's context. The context is declared before
        // env and so outlives it.
        env.waveContext = &context;
    }
    // Reads a whole state into a new bank. A caller that wants to ask the chunk something after
    // the load, such as its instance id, passes its own; otherwise a local one does the work.
    // Exceptions from the load pass through to the caller.
    Bank read(const std::string& bytes, StateChunk* chunk = nullptr) {
        Bank bank;
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        StateChunk own(env, {});
        (chunk ? *chunk : own).load(in, bank, true);
        // Pruning keeps waves that no program uses: the tests with wave chunks alone still count
        // them afterwards.
        bank.prune();
        return bank;
    }
    // The message of what reading the state throws; empty when it reads.
    std::string failure(const std::string& bytes) {
        // Only the outermost message is returned; a nested exception is not unpacked.
        try {
            read(bytes);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    std::string wavePath() const { return (dir / "Low.wav").string(); }
    // Writes a SoundFont with two samples of different length, 2000 and 1000 frames, so a test can
    // tell from the frame count which one was found. Only the first is given a loop, from 100 to
    // 1900.
    std::string fontPath() {
        sf2fixture::FontSpec spec;
        sf2fixture::SampleSpec a{"Sine A", sf2fixture::sine(2000, 100.0)};
        a.loopStart = 100, a.loopEnd = 1900;
        spec.samples = {a, sf2fixture::SampleSpec{"Sine B", sf2fixture::sine(1000, 50.0)}};
        spec.instruments = {{"Inst", {sf2fixture::Zone{{{53, 0}}}}}};
        spec.presets = {{"Pre", 0, 0, {sf2fixture::Zone{{{41, 0}}}}}};
        const auto path = dir / "Font.sf2";
        qxtest::writeFile(path, sf2fixture::build(spec));
        return path.string();
    }
    // A "winf" header of the version's layout with one loop of the mode.
    static Legacy waveHeader(std::uint32_t version, std::uint32_t loopMode = 1) {
        Legacy h;
        h.u8(60).u32(0).u32(0).u32(1000).u32(0).u32(0);
        // The first field that only the newer layout has.
        if (version >= 908) h.u32(0x42F00000); // 120.0f
        h.u8(0).u8(0);
        if (version >= 908) h.bytes(std::string(64, '\0'));
        return h.u32(1).u32(10).u32(900).u32(loopMode).narrow("Loop");
    }
    qxtest::TempDir dir;
    QX::DeferredWaveContext context;
    QX::ChunkEnvironment env;
};

TEST_F(LegacyStateTest, DocumentsAreReadInEveryTextFormTheyWereStoredIn) {
    // The same document goes into every form but the last, so the forms must all give the same
    // program and wave. Text that holds no document is passed over without an exception and adds
    // no program.
    const std::string doc = program(dir.path().string());
    struct Case {
        const char* form;
        std::string payload;
        bool read;
    } cases[] = {
        {"8-bit, zero bytes after the last '>'", doc + std::string(5, '\0'), true},
        {"8-bit with a byte order mark", "\xEF\xBB\xBF" + doc, true},
        {"UTF-16 with a byte order mark", "\xFF\xFE" + utf16(doc) + std::string(4, '\0'), true},
        {"UTF-16 without a byte order mark", utf16(doc) + std::string(6, '\0'), true},
        {"UTF-16 big-endian with its byte order mark", "\xFE\xFF" + utf16(doc, true) + std::string(2, '\0'), true},
        {"no document at all", "not a document", false},
    };
    for (const Case& c : cases) {
        // 29999 is the last version read in the older layout. The payload follows the file info
        // directly, with no chunk of its own.
        const Legacy state =
            versionChunk(29999).chunk("prgm", Legacy().fileInfo((dir / "Old.qxprog").string()).bytes(c.payload));
        Bank bank;
        ASSERT_NO_THROW(bank = read(state.data)) << c.form;
        ASSERT_EQ(bank.programs.size(), c.read ? 1u : 0u) << c.form;
        if (!c.read) continue;
        EXPECT_EQ(bank.programs[0]->name, "Old") << c.form;
        // The URL comes from the file info before the text; the document itself does not hold it.
        EXPECT_EQ(bank.programs[0]->url.str(), KRLib::URL(KRLib::FS::Filename((dir / "Old.qxprog").string())).str());
        ASSERT_EQ(bank.waves.size(), 1u) << c.form;
        EXPECT_EQ(bank.programs[0]->groups[0]->regions[0]->wave(), bank.waves[0]) << c.form;
    }
}

TEST_F(LegacyStateTest, WavesComeEmbeddedOrByPathUnderTheirStoredName) {
    const std::string wav = qxtest::readFile(wavePath());
    // Nothing is ever written at this path, so a wave can take its URL from here but not its
    // audio.
    const std::string stored = (dir / "Elsewhere/Stored.wav").string();
    // The embedded sub-chunk is the RIFF file itself, its header included.
    Legacy wave;
    // The file goes in through bytes() because it already starts with its own id and size; chunk()
    // would put a second header before it.
    wave.chunk("wfip", Legacy().fileInfo(stored)).bytes(wav);
    // bytes() does not pad, so an odd length is evened out by hand.
    if (wave.data.size() & 1) wave.u8(0);
    const Legacy state = versionChunk(20100).chunk("wave", wave);
    Bank bank = read(state.data);
    ASSERT_EQ(bank.waves.size(), 1u);
    EXPECT_EQ(bank.waves[0]->url.str(), KRLib::URL(KRLib::FS::Filename(stored)).str());
    EXPECT_EQ(bank.waves[0]->info().frames, 4410u);
    EXPECT_FALSE(bank.waves[0]->can_reconstruct()) << "its only copy is the state's: the next save embeds it again";

    // Two paths with different roles: "path" says where the audio is read, and the file info gives
    // the wave its URL and name.
    const Legacy byPath = versionChunk(20100).chunk(
        "wave", Legacy().chunk("wfip", Legacy().fileInfo(stored)).chunk("path", Legacy().wide(wavePath())));
    bank = read(byPath.data);
    ASSERT_EQ(bank.waves.size(), 1u);
    EXPECT_EQ(bank.waves[0]->url.str(), KRLib::URL(KRLib::FS::Filename(stored)).str());
    EXPECT_EQ(bank.waves[0]->name, "Stored.wav");
    EXPECT_EQ(bank.waves[0]->info().frames, 4410u);
}

TEST_F(LegacyStateTest, SoundFontSamplesAreFoundThroughTheLastImportedFont) {
    const std::string font = fontPath();
    // The two versions on either side of the change in the wave header's layout.
    for (std::uint32_t version : {907u, 908u}) {
        // The import chunk names the font, and the reference after it names only a sample, so
        // their order matters. 1000 frames show that "Sine B" was found.
        const Legacy byName = Legacy(versionChunk(version))
                                  .chunk("bimp", Legacy().u32(0).wide(font))
                                  .chunk("wref", Legacy().chunk("winf", waveHeader(version)).chunk("bwav", Legacy().narrow("Sine B")));
        Bank bank = read(byName.data);
        ASSERT_EQ(bank.waves.size(), 1u) << version;
        EXPECT_EQ(bank.waves[0]->info().frames, 1000u) << version;

        // Here the sample is chosen by index. The name stored with it matches no sample of the
        // font, so the 2000 frames can only come from index 0.
        const Legacy byIndex = Legacy(versionChunk(version))
                                   .chunk("bimp", Legacy().u32(0).wide(font))
                                   .chunk("wref", Legacy().chunk("winf", waveHeader(version)).chunk("bwvx", Legacy().u32(0).narrow("ignored")));
        bank = read(byIndex.data);
        ASSERT_EQ(bank.waves.size(), 1u) << version;
        EXPECT_EQ(bank.waves[0]->info().frames, 2000u) << version;
        ASSERT_EQ(bank.waves[0]->info().loops.size(), 1u) << "the sample keeps the loop of its font";
        // 100 is the start in the font; the stored header says 10.
        EXPECT_EQ(bank.waves[0]->info().loops[0].start, 100u);
    }
    // A "wave" chunk forgets the font imported before it.
    const Legacy forgotten = Legacy(versionChunk(908))
                                 .chunk("bimp", Legacy().u32(0).wide(font))
                                 .chunk("wave", Legacy().chunk("wfip", Legacy().fileInfo(wavePath())).chunk("path", Legacy().wide(wavePath())))
                                 .chunk("wref", Legacy().chunk("winf", waveHeader(908)).chunk("bwav", Legacy().narrow("Sine B")));
    // The same reference by name loaded above while the font was still known.
    EXPECT_EQ(failure(forgotten.data), "No sound font import bank");
}

TEST_F(LegacyStateTest, MalformedChunksAreRefusedWithTheirMessages) {
    const std::string font = fontPath();
    // Puts the body in a "wref" chunk after a valid font import, so that a refusal comes from the
    // body and not from a font that is absent.
    auto wref = [&](const Legacy& body) {
        return Legacy(versionChunk(908)).chunk("bimp", Legacy().u32(0).wide(font)).chunk("wref", body).data;
    };
    // Each case breaks one thing in a state that is otherwise well formed. The older header lacks
    // the 68 bytes the newer layout expects, the file name has no zero unit before its chunk ends,
    // and the last chunk declares 4000 bytes where the state has none left.
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"a wave without its file info", Legacy(versionChunk(908)).chunk("wave", Legacy().chunk("path", Legacy().wide(wavePath()))).data,
         "Malformed 'wave' chunk"},
        {"a wave of neither RIFF nor path",
         Legacy(versionChunk(908)).chunk("wave", Legacy().chunk("wfip", Legacy().fileInfo("x")).chunk("junk", Legacy().u32(0))).data,
         "Bad RIFF chunk"},
        {"a reference without its header", wref(Legacy().chunk("bwav", Legacy().narrow("Sine B"))), "Malformed wave info"},
        {"a reference to nothing", wref(Legacy().chunk("winf", waveHeader(908)).chunk("junk", Legacy().u32(0))),
         "Malformed 'wref' data chunk"},
        {"a loop mode past the last", wref(Legacy().chunk("winf", waveHeader(908, 6)).chunk("bwav", Legacy().narrow("Sine B"))),
         "Invalid loop mode 6"},
        {"a header of the older layout read as the newer",
         wref(Legacy().chunk("winf", waveHeader(907)).chunk("bwav", Legacy().narrow("Sine B"))), ""},
        {"a file name running past its chunk",
         Legacy(versionChunk(908))
             .chunk("wave", Legacy().chunk("wfip", Legacy().u64(0).u64(0).u16('a')).chunk("path", Legacy().wide(wavePath())))
             .data,
         "Stream read past end of chunk"},
        {"a chunk larger than the state", Legacy(versionChunk(908)).bytes("prgm").u32(4000).data, "buffer underflow"},
    };
    for (const Case& c : cases) {
        const std::string message = failure(c.bytes);
        // This check carries the case that expects no particular text: an empty string is found in
        // any message, so the search below would pass even if the state had been read.
        EXPECT_NE(message, "") << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(LegacyStateTest, OnlyOlderVersionsAreReadInTheOlderLayout) {
    const std::string doc = program(dir.path().string());
    const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The last version in the older layout and the first in the current one, with otherwise
    // identical bytes.
    for (std::uint32_t version : {29999u, 30000u}) {
        const Legacy state = Legacy(versionChunk(version))
                                 .chunk("qxid", Legacy().narrow(uuid))
                                 .chunk("chck", Legacy().u64(0))
                                 .chunk("prgm", Legacy().fileInfo("Old.qxprog").bytes(doc));
        // Set to a known value first, so that the check at the end of the loop shows what this
        // load left behind.
        QX::DocumentLoader::loading_compat_index = 0;
        // Made here and not inside read(), because the instance id is asked of it after the load.
        StateChunk chunk(env, {});
        if (version < 30000) {
            const Bank bank = read(state.data, &chunk);
            EXPECT_EQ(bank.programs.size(), 1u);
            EXPECT_EQ(chunk.instanceId().value_or(""), uuid) << "the older id is a zero-terminated string";
        } else {
            EXPECT_THROW(read(state.data, &chunk), std::invalid_argument) << "a current state's documents have a file chunk";
        }
        // Checked after both outcomes: the value must be restored when the load throws as well.
        EXPECT_EQ(QX::DocumentLoader::loading_compat_index, 0) << "the load gives the thread's version back";
    }
}

// Older documents name a wave by its position among the state's wave
// chunks. Two references to one SoundFont sample are two positions: the
// wave after them is still the one the document names.
TEST_F(LegacyStateTest, TwoReferencesToOneSampleKeepThePositionsOlderDocumentsName) {
    const std::string font = fontPath();
    // Unlike program(), this document says it was created by version 20000 and gives a number
    // where the path of the wave would be.
    const auto doc = [](int position) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="20000" qx:name="Old">
   <qx:wave qx:id="1" qx:path=")" + std::to_string(position) + R"("/>
   <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
   <qx:group qx:name="G">
      <qx:region qx:mode="RAM" qx:wave="1">
         <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
      </qx:region>
   </qx:group>
</qx:program>)";
    };
    // Both "Sine A" references are made by the same call, so they differ in nothing but their
    // place in the state.
    const auto sample = [&](const char* name) {
        return Legacy().chunk("winf", waveHeader(908)).chunk("bwav", Legacy().narrow(name));
    };
    // The positions count the "wref" chunks below from 0. If the two references to "Sine A" were
    // merged, position 2 would give Low.wav with 4410 frames instead of "Sine B" with 1000, and
    // position 3 would name nothing.
    struct Case {
        int position;
        std::uint32_t frames;
    } cases[] = {{0, 2000}, {1, 2000}, {2, 1000}, {3, 4410}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const Legacy state = Legacy(versionChunk(908))
                                 .chunk("bimp", Legacy().u32(0).wide(font))
                                 .chunk("wref", sample("Sine A"))
                                 .chunk("wref", sample("Sine A"))
                                 .chunk("wref", sample("Sine B"))
                                 .chunk("wref", Legacy().chunk("winf", waveHeader(908)).chunk("path", Legacy().wide(wavePath())))
                                 .chunk("prgm", Legacy().fileInfo((dir / "Old.qxprog").string()).bytes(doc(c.position)));
        const Bank bank = read(state.data);
        // One wave for each "wref" chunk: three from the font and Low.wav, which the last one
        // names by path.
        ASSERT_EQ(bank.waves.size(), 4u);
        // They hold the same sample and still must be two objects, or the positions after them
        // would shift.
        EXPECT_NE(bank.waves[0], bank.waves[1]);
        ASSERT_EQ(bank.programs.size(), 1u);
        ASSERT_EQ(bank.programs[0]->groups.size(), 1u);
        ASSERT_EQ(bank.programs[0]->groups[0]->regions.size(), 1u);
        const KRLib::Ref<QX::Wave>& mapped = bank.programs[0]->groups[0]->regions[0]->wave();
        // Comparing the object tells positions 0 and 1 apart, which the frame count cannot do, as
        // both have 2000.
        EXPECT_EQ(mapped, bank.waves[std::size_t(c.position)]);
        EXPECT_EQ(mapped->info().frames, c.frames);
    }
}

} // namespace
