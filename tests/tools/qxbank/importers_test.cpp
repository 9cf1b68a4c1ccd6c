// Foreign instruments through the tools: `qxbank info` lists what their
// import gives, and `qxbank state` makes a state that `qxhost` plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace {

const std::string importersBin = QX_BIN_DIR;
const std::string importersBundle = QX_BUNDLE_DIR;

// ASSERT in a helper leaves only the helper. The failure is recorded, but the calling test carries
// on and may then fail again on the absent file.
void importersSine(const std::filesystem::path& path, const char* frequency) {
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", path.string(), "synth", "1",
                                  "sine", frequency}),
              0);
}

// The limits are in seconds and assume a file at 44100 Hz: 0.15 to 0.45 covers the frames from
// 6615 up to 19845.
double importersRms(const std::filesystem::path& wav, const qxtest::TempDir& dir, double from, double to) {
    const auto raw = dir / "rms.f32";
    EXPECT_EQ(qxtest::runCommand({"sox", wav.string(), "-t", "f32", "-c", "1", raw.string()}), 0);
    const std::string bytes = qxtest::readFile(raw);
    std::vector<float> x(bytes.size() / sizeof(float));
    std::memcpy(x.data(), bytes.data(), x.size() * sizeof(float));
    double s = 0;
    std::size_t n = 0;
    // Here n counts the frames really read, so a window cut short by the end of the file is
    // averaged over what exists, and one wholly beyond it gives 0.
    for (std::size_t i = std::size_t(from * 44100); i < std::size_t(to * 44100) && i < x.size(); ++i, ++n)
        s += double(x[i]) * x[i];
    return n ? std::sqrt(s / double(n)) : 0;
}

// Builds one RIFF chunk: an id padded to four characters, the body size with the low byte first,
// then the body. Calls nest, since a finished chunk can be part of another's body.
std::string akaiChunk(const std::string& id, const std::string& body) {
    std::string c = id;
    c.resize(4, ' ');
    for (int i = 0; i < 4; ++i) c += char(body.size() >> (8 * i));
    // A body of odd length gets a zero byte so that the next chunk starts at an even offset; the
    // size field written above does not count that byte.
    return c + body + (body.size() % 2 ? std::string(1, '\0') : std::string());
}

TEST(QxbankImporters, InfoListsTheProgramsOfSfzAndAkaiFiles) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "Samples");
    importersSine(dir / "Samples/Low.wav", "220");
    importersSine(dir / "High.wav", "880");
    // The first region takes its sample from the group. The second names its own, one folder above
    // the temporary one, where no such file was made.
    qxtest::writeFile(dir / "Keys.sfz", "<group> sample=Samples/Low.wav <region> lokey=30 hikey=50 pitch_keycenter=45\n"
                                        "<region> sample=../outside.wav\n");
    std::string out;
    // The sample that is not there is listed, and the command says so.
    EXPECT_EQ(qxtest::runCommand({importersBin + "/qxbank", "info", (dir / "Keys.sfz").string()}, &out), 1) << out;
    // The message is expected to hold the resolved path, without the ".." the instrument was
    // written with.
    const std::string missing = "missing \"" + (dir.path().parent_path() / "outside.wav").string() + "\"";
    for (const std::string& line : {std::string("programs 1"),
                                   std::string("region keys 30-50 velocities 0-127 root 45 wave \"Low.wav\""), missing})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // The smallest key group that gives a playable region. Bytes 4 and 5 of kloc are the key range
    // 60 to 72 that the listing must show.
    std::string kloc(16, '\0'), zone(46, '\0');
    kloc[4] = 60;
    kloc[5] = 72;
    // The length of the sample name that follows from byte 2. It has no extension, yet the import
    // has to find High.wav beside the program.
    zone[1] = 4;
    zone.replace(2, 4, "High");
    zone[35] = 127;
    zone[43] = 1;
    const std::string body = "APRG" + akaiChunk("kgrp", akaiChunk("kloc", kloc) + akaiChunk("zone", zone));
    std::string riff = "RIFF";
    // The outer size covers the form type and the chunks: 4 + 8 + (8 + 16) + (8 + 46) = 90 bytes.
    for (int i = 0; i < 4; ++i) riff += char(body.size() >> (8 * i));
    // No name is stored in the data, so the program name "Bell" expected below can only come from
    // the file name.
    qxtest::writeFile(dir / "Bell.akp", riff + body);
    ASSERT_EQ(qxtest::runCommand({importersBin + "/qxbank", "info", (dir / "Bell.akp").string()}, &out), 0) << out;
    for (const char* line : {"program \"Bell\"", "region keys 60-72 velocities 0-127", "wave \"High.wav\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // A proper RIFF header, but of the form WAVE instead of APRG. The length of 12 is given
    // because the text contains zero bytes.
    qxtest::writeFile(dir / "Broken.akp", std::string("RIFF\x04\0\0\0WAVE", 12));
    EXPECT_NE(qxtest::runCommand({importersBin + "/qxbank", "info", (dir / "Broken.akp").string()}, &out), 0);
    EXPECT_NE(out.find("Not a valid Akai program file"), std::string::npos) << out;
    // As long as one chunk header of this format, 84 bytes, but without the "TBOS" tag that the
    // instrument in the last test carries.
    qxtest::writeFile(dir / "Broken.exs", std::string(84, '\x01'));
    EXPECT_NE(qxtest::runCommand({importersBin + "/qxbank", "info", (dir / "Broken.exs").string()}, &out), 0);
    EXPECT_NE(out.find("Invalid file tag"), std::string::npos) << out;
}

TEST(QxbankImporters, AKeySwitchedSfzPlaysItsDefaultSwitchThroughTheHost) {
    qxtest::TempDir dir;
    importersSine(dir / "Sustain.wav", "440");
    importersSine(dir / "Staccato.wav", "660");
    // The two regions cover the same keys and differ in the switch that selects them, so without
    // the default of 25 neither would have been chosen by a key.
    qxtest::writeFile(dir / "Switched.sfz", "<global> sw_lokey=24 sw_hikey=25 sw_default=25\n"
                                            "<group> sw_last=24 <region> sample=Sustain.wav pitch_keycenter=69\n"
                                            "<group> sw_last=25 <region> sample=Staccato.wav pitch_keycenter=69\n");
    const auto state = dir / "Switched.aupreset";
    std::string out;
    ASSERT_EQ(qxtest::runCommand(
                  {importersBin + "/qxbank", "state", (dir / "Switched.sfz").string(), "-o", state.string()}, &out),
              0)
        << out;
    const auto wav = dir / "out.wav";
    ASSERT_EQ(qxtest::runCommand({importersBin + "/qxhost", "render", importersBundle, "--state-in", state.string(),
                                  "--notes", "69:100:0.1:0.4", "-o", wav.string(), "--seconds", "0.6", "--rate",
                                  "44100"},
                                 &out),
              0)
        << out;
    // The note sounds although no switch key was played.
    EXPECT_GT(importersRms(wav, dir, 0.15, 0.45), 0.01);
}

} // namespace

// The helpers of the unnamed namespace above can still be used here, as they belong to the same
// translation unit.
TEST(QxbankImporters, InfoNamesWhatTheLoadLeftOut) {
    qxtest::TempDir dir;
    // A bank listing a program that is gone.
    qxtest::writeFile(dir / "B.qxbank", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<qx:bank xmlns:qx=\"http://quillo.audio/schemas/3.0/bank\" qx:created-by=\"30007\">"
                                        "<qx:program qx:path=\"Gone.qxprog\"/></qx:bank>\n");
    std::string out;
    // A load that left something out exits 1, naming the reference and the cause.
    ASSERT_EQ(qxtest::runCommand({importersBin + "/qxbank", "info", (dir / "B.qxbank").string()}, &out), 1) << out;
    EXPECT_NE(out.find("left out program \"Gone.qxprog\""), std::string::npos) << out;
    EXPECT_NE(out.find("Gone.qxprog\": Could not find file Gone.qxprog"), std::string::npos) << out;

    // An EXS instrument naming one sample it has and one nobody can find.
    auto chunk = [](int kind, std::uint32_t id, const std::string& name, std::string body) {
        std::string h(84, '\0');
        h[0] = 1;
        h[1] = 1;
        h[3] = char(kind);
        for (int i = 0; i < 4; ++i) h[4 + i] = char(body.size() >> (8 * i)), h[8 + i] = char(id >> (8 * i));
        h.replace(16, 4, "TBOS");
        h.replace(20, name.size(), name);
        return h + body;
    };
    // A zone spans ten keys from low, so the two below take 10 to 19 and 20 to 29 and do not
    // overlap. The sample number is stored in a single byte here and has to stay below 256.
    auto zone = [&](std::uint32_t sample, int low) {
        std::string b(132, '\0');
        b[1] = 60;
        b[6] = char(low);
        b[7] = char(low + 9);
        b[10] = 127;
        b[88] = 1;
        b[92] = char(sample);
        return chunk(1, 0, "zone", b);
    };
    std::string sample(336, '\0');
    // The folder the sample was stored in, with its volume in front. The message expected at the
    // end names only "Piano/gone.wav", without the volume.
    sample.replace(80, 10, "Disk:Piano");
    std::string group(100, '\0');
    group[6] = 127;
    group[89] = 127;
    std::filesystem::create_directories(dir / "Piano");
    importersSine(dir / "Piano/here.wav", "440");
    // Both sample chunks share one body and differ only in id and name, so the missing file is the
    // only reason for one to load and the other not.
    qxtest::writeFile(dir / "Kit.exs", chunk(0, 0, "inst", std::string(20, '\0')) + chunk(3, 1, "here.wav", sample) +
                                           chunk(3, 2, "gone.wav", sample) + chunk(2, 1, "grp", group) + zone(1, 10) +
                                           zone(2, 20));
    // The status is 1 although the instrument loads: the wave that was found is still listed, and
    // the lost one is named.
    ASSERT_EQ(qxtest::runCommand({importersBin + "/qxbank", "info", (dir / "Kit.exs").string()}, &out), 1) << out;
    EXPECT_NE(out.find("wave \"here.wav\""), std::string::npos) << out;
    EXPECT_NE(out.find("left out wave \"Piano/gone.wav\": not found"), std::string::npos) << out;
}
