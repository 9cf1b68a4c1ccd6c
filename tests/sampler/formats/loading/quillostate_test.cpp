// The instance's own state road (store and load through the plug-in): a
// state read whole replaces the bank; one that fails anywhere leaves the
// instance with the bank and the id it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "foundation/stream.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/quillostate.h"
#include "sampler/model.h"
#include "sampler/quillo.h"
#include "sampler/wavecontext.h"
#include "tests/support/testenv.h"

namespace {

// The wave path is relative, so a load finds Tone.wav beside the document. The region reaches it
// through id 1, and its bounds take in the whole range the group allows. The name "Kept" is what
// the first test looks for after a restore.
const char* const kInstanceProgram = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="Kept">
   <qx:wave qx:id="1" qx:path="Tone.wav"/>
   <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
   <qx:group qx:name="G">
      <qx:region qx:mode="RAM" qx:wave="1">
         <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
      </qx:region>
   </qx:group>
</qx:program>
)";

// Each test gets a fresh folder with a wave and a program, and a wave context of its own. The
// programs it restores come out of programState() as bytes, so an instance under test never reads
// the document itself.
class InstanceStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
        // Static, so the folder lasts as long as the process and XDG_DATA_HOME never points at one
        // already removed.
        static qxtest::TempDir home;
        ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        QX::install_quillo_state();
    }
    // 0.2 s at 22050 Hz gives a mono wave of 4410 frames. Both files have to be there before
    // programState() loads the program.
    InstanceStateTest() {
        qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1", (dir / "Tone.wav").string(),
                            "synth", "0.2", "sine", "330"});
        qxtest::writeFile(dir / "Kept.qxprog", kInstanceProgram);
    }
    // The state of a bank holding the program, as the instance would store it.
    std::vector<unsigned char> programState() {
        QX::Bank bank;
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
        loader.load(QX::Bank::Item::Program, KRLib::URL(KRLib::FS::Filename((dir / "Kept.qxprog").string())));
        QX::ChunkEnvironment env;
        env.version = 30007;
        // The tests expect this same id in identity after a load, and one of them searches the
        // bytes for its text. Change it in all those places together.
        env.instanceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
        env.waveContext = &context;
        KRLib::IO::ByteStream out;
        QX::StateChunk(env, {}).save(out, bank, true);
        out.flush();
        return out.data();
    }
    // Hands back the result instead of checking it, since some callers need the load to fail.
    static bool load(QX::Quillo& q, const std::vector<unsigned char>& bytes) {
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        return q.loadBank(in, {});
    }
    static std::vector<unsigned char> store(const QX::Quillo& q) {
        KRLib::IO::ByteStream out;
        EXPECT_TRUE(q.storeBank(out, {}));
        out.flush();
        return out.data();
    }
    qxtest::TempDir dir;
    QX::DeferredWaveContext context;
};

TEST_F(InstanceStateTest, AStateThatFailsLeavesTheInstanceWithItsBankAndId) {
    const std::vector<unsigned char> good = programState();
    auto q = KRLib::make_ref<QX::Quillo>();
    ASSERT_TRUE(load(*q, good));
    ASSERT_EQ(q->bank().programs.size(), 1u);
    // Holding the reference lets the cases below compare objects: a program read again with equal
    // contents would still count as a replacement.
    const QX::ProgramRef kept = q->bank().programs[0];
    EXPECT_EQ(kept->name, "Kept");
    EXPECT_EQ(q->identity, "0f8fad5b-d9cb-469f-a165-70867728950e");

    // Copies the first n bytes; n must not exceed the size of the good state.
    auto cut = [&](std::size_t n) { return std::vector<unsigned char>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    std::vector<unsigned char> oversized = good, otherId = programState();
    // Four bytes of 0xFF read as 4294967295 in either byte order, far more than the state holds.
    oversized[4] = oversized[5] = oversized[6] = oversized[7] = 0xFF;
    const std::string idText = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Only the first character changes, giving an id that starts "1f8f". The length stays the
    // same, so every size in the state still fits.
    auto id = std::search(otherId.begin(), otherId.end(), idText.begin(), idText.end());
    ASSERT_NE(id, otherId.end());
    *id = '1';
    // The other id comes first; a damaged program later makes the whole state fail.
    const std::string data = "data", prgmTag = "prgm";
    auto prgm = std::search(otherId.begin(), otherId.end(), prgmTag.begin(), prgmTag.end());
    ASSERT_NE(prgm, otherId.end());
    // The search starts at the program's tag, so a "data" that stands earlier is not the one
    // damaged. Turning it into "Data" alters the tag and no size.
    auto d = std::search(prgm, otherId.end(), data.begin(), data.end());
    ASSERT_NE(d, otherId.end());
    *d = 'D';
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {{"cut inside the last chunk", cut(good.size() - 3)},
                 {"cut in the middle", cut(good.size() / 2)},
                 {"cut inside a header", cut(13)},
                 {"a size past the end", oversized},
                 {"a program without its document and another id", otherId}};
    // All cases run on one instance, so a case that damaged it would show in the ones after it. In
    // the last case an id taken over before the whole state was read would show as "1f8f".
    for (const Case& c : cases) {
        EXPECT_FALSE(load(*q, c.bytes)) << c.what;
        ASSERT_EQ(q->bank().programs.size(), 1u) << c.what;
        EXPECT_EQ(q->bank().programs[0], kept) << c.what;
        EXPECT_EQ(q->identity, "0f8fad5b-d9cb-469f-a165-70867728950e") << c.what;
    }
}

TEST_F(InstanceStateTest, StateOutStateInStateOutGivesTheSameBytes) {
    auto first = KRLib::make_ref<QX::Quillo>();
    ASSERT_TRUE(load(*first, programState()));
    // The comparison starts from what an instance stored, not from the bytes programState() made.
    // The second instance begins empty, so whatever it stores came through those bytes.
    const std::vector<unsigned char> out = store(*first);
    auto second = KRLib::make_ref<QX::Quillo>();
    ASSERT_TRUE(load(*second, out));
    EXPECT_EQ(second->bank().programs.size(), 1u);
    EXPECT_EQ(store(*second), out);
}

// A host that restores one state after another (a preset change) kept the
// samples of every bank it replaced for as long as the process ran.
TEST_F(InstanceStateTest, TheSamplesOfTheBankARestoreReplacedAreFreed) {
    const std::vector<unsigned char> good = programState();
    QX::DeferredWaveContext& kept = QX::quillostate_waves();
    auto q = KRLib::make_ref<QX::Quillo>();
    // From the second round on, a load replaces a bank that came from a state, so waves left
    // behind would show in pending() right after it.
    for (int restore = 0; restore < 3; ++restore) {
        ASSERT_TRUE(load(*q, good));
        EXPECT_EQ(kept.pending(), 0u) << "restore " << restore;
    }
    // The bank in place keeps its own.
    ASSERT_EQ(q->bank().waves.size(), 1u);
    // A buffer counts when lock() still gives something. Without this check, a restore that freed
    // the samples of the new bank as well would pass.
    std::size_t loaded = 0;
    for (auto const& [key, buffer] : q->bank().waves[0]->buffers()) loaded += buffer.lock() ? 1 : 0;
    EXPECT_GT(loaded, 0u);
    // So does a failed restore: the bank it could not read goes too.
    std::vector<unsigned char> cut(good.begin(), good.end() - 3);
    EXPECT_FALSE(load(*q, cut));
    EXPECT_EQ(kept.pending(), 0u);
}

} // namespace
