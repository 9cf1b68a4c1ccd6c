// The user settings and "settings.ini": defaults, the text forms and rules of
// every kind of key, damaged entries skipped, a round trip, and a write that
// replaces the file whole.
#include "sampler/settings.h"

#include "sampler/buslayout.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace QX;
using ZEZuvu::BusMode;

namespace {

// Puts a given text in a temporary folder as settings.ini, builds a Settings on it, and checks
// either the fields it read or the bytes it later writes. open() replaces the file before
// constructing, while reopen() constructs from whatever is already there, so a round trip needs
// save() between the two. A Settings also writes when it is destroyed, so its lifetime matters as
// much as its calls. Where a test assigns a second open() to the same pointer, the new object has
// read its file before the old one goes.
class SettingsFile : public ::testing::Test {
protected:
    qxtest::TempDir dir;
    fs::path file() const { return dir / "settings.ini"; }
    std::unique_ptr<Settings> open(std::string const& text = "") {
        qxtest::writeFile(file(), text);
        return std::make_unique<Settings>(KRLib::AppDir("Quillo", dir.path().string(), "settings.ini", false));
    }
    std::unique_ptr<Settings> reopen() {
        return std::make_unique<Settings>(KRLib::AppDir("Quillo", dir.path().string(), "settings.ini", false));
    }
    std::string written() { return qxtest::readFile(file()); }
    static bool has(std::string const& text, std::string const& line) {
        // Matches whole lines, so "Output1=2" is not found inside "Output11=2". The first line has
        // no newline before it; it is accepted at offset 3, behind three leading bytes.
        return text.find("\n" + line + "\n") != std::string::npos || text.find(line + "\n") == 3;
    }
};

} // namespace

TEST_F(SettingsFile, AnEmptyFileGivesTheDefaultsAndWritesEveryKey) {
    auto s = open();
    EXPECT_TRUE(s->previewWaves.value());
    EXPECT_EQ(s->uiSize.value(), 83887104);
    EXPECT_EQ(s->undoQueueSize.value(), 50);
    EXPECT_EQ(s->autoMapLowKey.value(), 36);
    EXPECT_EQ(s->samplerMidiChannel, 16);
    EXPECT_EQ(s->skin, "default.skin");
    EXPECT_EQ(s->dfdBufferSize, 4096u);
    EXPECT_TRUE(s->places.empty());
    EXPECT_TRUE(s->paths().empty());
    ASSERT_TRUE(s->velocityCurve);
    EXPECT_EQ(s->velocityCurve->shape, ZEZuvu::Modulation::Curve::Linear);
    ASSERT_EQ(s->outputModes.size(), 12u);
    for (BusMode m : s->outputModes) EXPECT_EQ(m, BusMode::Stereo);
    s->save();
    const std::string text = written();
    // Numbered keys count from 0: twelve outputs run from Output0 to Output11, sixteen controllers
    // end at 15. Stereo is stored as 2.
    for (const char* line : {"Compat=30007", "NumPaths=0", "Velocity Curve=Linear", "XCtrl0=0", "XCtrlOffset15=0",
                             "Output0=2", "Output11=2", "[Settings]", "UseBankSelect=true", "UiSize=83887104",
                             "SampleFolder=1", "Skin=default.skin", "IgnoreWavefileLoopRepeats=false",
                             "DfdBufferSize=4096"})
        EXPECT_TRUE(has(text, line)) << line << "\n" << text;
    // These are searched as bare substrings, so "AutoParam" rules out that key with every number.
    // Offsets left at their default are not written, and Output12 would be one past the last bus.
    for (const char* absent : {"AutoParam", "Interpolation", "Path0", "Output12"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // Sections and keys come in byte order.
    EXPECT_LT(text.find("[External"), text.find("[Global]"));
    EXPECT_LT(text.find("[Outputs]"), text.find("[Settings]"));
}

TEST_F(SettingsFile, EachKindOfKeyReadsByItsRule) {
    // Numbers outside a range are either clamped or dropped, depending on the key:
    // UndoQueueSize=250 becomes 100, but Quality=7 gives 0. A leading 0 means octal (010 is 8) and
    // 0x means hex (0x100 is 256, then clamped to 200). AutoMapLowKey is cut to a signed byte
    // first: 300 - 256 = 44, while 200 turns into -56 and ends at 0. Key names are case-sensitive.
    // Interpolation counts only when Quality is absent, and the "Matrixes" spelling wins over
    // "Matrices".
    struct Case {
        const char* line;
        std::function<bool(Settings const&)> holds;
    } cases[] = {
        {"UseBankSelect=0", [](auto& s) { return !s.useBankSelect.value(); }},
        {"UseBankSelect=yes", [](auto& s) { return s.useBankSelect.value(); }},
        {"useBankSelect=0", [](auto& s) { return s.useBankSelect.value(); }},
        {"UndoQueueSize=250", [](auto& s) { return s.undoQueueSize.value() == 100; }},
        {"UndoQueueSize=-5", [](auto& s) { return s.undoQueueSize.value() == 0; }},
        {"UndoQueueSize=010", [](auto& s) { return s.undoQueueSize.value() == 8; }},
        {"PreviewVolume=0x100", [](auto& s) { return s.previewVolume.value() == 200; }},
        {"OctaveOffset=-9", [](auto& s) { return s.octaveOffset.value() == -3; }},
        {"AutoMapLowKey=200", [](auto& s) { return s.autoMapLowKey.value() == 0; }},
        {"AutoMapLowKey=300", [](auto& s) { return s.autoMapLowKey.value() == 44; }},
        {"UiSize=1280", [](auto& s) { return s.uiSize.value() == 83887104; }},
        {"UiSize=1280x1024", [](auto& s) { return s.uiSize.value() == 83887104; }},
        {"UiSize=67109632", [](auto& s) { return s.uiSize.value() == 67109632; }},
        {"Quality=7", [](auto& s) { return s.quality.value() == 0; }},
        {"Quality=4", [](auto& s) { return s.quality.value() == 4; }},
        {"KnobMode=2", [](auto& s) { return s.knobMode == ZEZuvu::KnobMode::Linear; }},
        {"KnobMode=3", [](auto& s) { return s.knobMode == ZEZuvu::KnobMode::Host; }},
        {"SamplerMidiCC=128", [](auto& s) { return s.samplerMidiCC == 0; }},
        {"SamplerMidiChannel=3", [](auto& s) { return s.samplerMidiChannel == 3; }},
        {"Skin=dark.skin", [](auto& s) { return s.skin == "dark.skin"; }},
        {"Interpolation=3\nQuality=2", [](auto& s) { return s.quality.value() == 2; }},
        {"Interpolation=3", [](auto& s) { return s.quality.value() == 3; }},
        {"LoadExistingWaveMatrices=1\nLoadExistingWaveMatrixes=2",
         [](auto& s) { return s.loadExistingWaveMatrices.value() == 2; }},
    };
    // Every case gets a fresh file holding just its own lines, so a key can't pass on a value left
    // by the case before it.
    for (auto const& c : cases) {
        auto s = open(std::string("[Settings]\n") + c.line + "\n");
        EXPECT_TRUE(c.holds(*s)) << c.line;
        s.reset();
    }
}

TEST_F(SettingsFile, DamagedEntriesAreSkippedAndTheRestStillReads) {
    // Each bad entry sits beside a good one, which shows that a failed parse costs only its own
    // key. The curve name is case-sensitive, so "user" leaves the curve Linear. An unreadable
    // Compat does not count as an old one, since AutoParam4 is still applied.
    auto s = open("[Global]\nNumPaths=many\nVelocity Curve=user\nCompat=x\n"
                  "[External Controllers]\nXCtrl0=junk\nXCtrl1=7\nXCtrlOffset1=-1\n"
                  "[Assignable Automation Parameters]\nAutoParam3=abc\nAutoParam4=50\n"
                  "[Outputs]\nOutput0=3\nOutput5=1\n"
                  "[Settings]\nRexDLLFailed=none\nPreviewWaves=false\n");
    EXPECT_EQ(s->velocityCurve->shape, ZEZuvu::Modulation::Curve::Linear);
    EXPECT_EQ(s->externalControls[0].ctrl, 0);
    EXPECT_EQ(s->externalControls[1].ctrl, 7);
    // -1 is not rejected: the offset is an unsigned byte, so it wraps to 255.
    EXPECT_EQ(s->externalControls[1].offset, 255);
    EXPECT_EQ(s->automationOffsets[3].value(), 0);
    // The file holds the offset as a percentage: 50 / 100 = 0.5.
    EXPECT_FLOAT_EQ(s->automationOffsets[4].value(), 0.5f);
    // 3 names no bus mode, so the default stays; 1 is Mono.
    EXPECT_EQ(s->outputModes[0], BusMode::Stereo);
    EXPECT_EQ(s->outputModes[5], BusMode::Mono);
    EXPECT_EQ(s->rexDLLFailed, 0u);
    EXPECT_FALSE(s->previewWaves.value());
}

TEST_F(SettingsFile, PlacesStopAtTheFirstMissingEntryAndPreferTheUrl) {
    qxtest::TempDir a, b;
    // Entry 0 has both a URL and a path to different folders, so paths() tells which was used.
    // Entry 1 is missing, which ends the list there: Path2 is never reached although NumPaths says
    // 3.
    const std::string text = "[Global]\nNumPaths=3\nURL0=file://" + a.path().string() + "\nPath0=" +
                             b.path().string() + "\nAlias0=Drums\nPath2=" + b.path().string() + "\n";
    auto s = open(text);
    ASSERT_EQ(s->places.size(), 1u);
    EXPECT_EQ(s->places[0]->name(), "Drums");
    EXPECT_EQ(s->paths(), std::deque<std::string>{a.path().string()});
    // Without an alias the place is named after the last part of its path.
    s = open("[Global]\nNumPaths=1\nPath0=" + b.path().string() + "\n");
    ASSERT_EQ(s->places.size(), 1u);
    EXPECT_EQ(s->places[0]->name(), b.path().filename().string());
}

// The two values sit on either side of the limit: offsets are ignored at Compat 20100 and read
// from 20101 on.
TEST_F(SettingsFile, AnOldCompatLeavesTheOffsetsAlone) {
    auto s = open("[Global]\nCompat=20100\n[Assignable Automation Parameters]\nAutoParam1=50\n");
    EXPECT_EQ(s->automationOffsets[1].value(), 0);
    s = open("[Global]\nCompat=20101\n[Assignable Automation Parameters]\nAutoParam1=50\n");
    EXPECT_FLOAT_EQ(s->automationOffsets[1].value(), 0.5f);
}

TEST_F(SettingsFile, UserVelocityCurveStepsSetEveryStepStart) {
    // Two steps share the table evenly, 64 points each, so the second value first appears at point
    // 64.
    auto s = open("[Global]\nVelocity Curve=User\nVelocity Curve Steps=0, 127\n");
    ASSERT_EQ(s->velocityCurve->shape, ZEZuvu::Modulation::Curve::User);
    EXPECT_EQ(s->velocityCurve->table.step, 64u);
    EXPECT_EQ(s->velocityCurve->table.points[0], 0);
    EXPECT_EQ(s->velocityCurve->table.points[64], 127);
    // A missing steps line does not undo the User shape; the point that held 127 above is now 0.
    s = open("[Global]\nVelocity Curve=User\n");
    EXPECT_EQ(s->velocityCurve->shape, ZEZuvu::Modulation::Curve::User);
    EXPECT_EQ(s->velocityCurve->table.points[64], 0);
}

TEST_F(SettingsFile, WhatIsWrittenReadsBackEqual) {
    qxtest::TempDir folder;
    auto s = open();
    s->previewWaves = false;
    s->uiSize.value(125830200);
    s->fixedKeyRange = std::int8_t(12);
    s->octaveOffset = -2;
    s->skin = "mine.skin";
    s->samplerMidiChannel = 4;
    s->dfdBufferSize = 1u << 20;
    s->externalControls[2] = {74, 200};
    s->externalControls[3] = {128, 0}; // not stored: reads back as 0
    s->automationOffsets[127] = 0.25f;
    s->outputModes[7] = BusMode::Mono;
    s->places.push_back(KRLib::make_ref<Place>(KRLib::VFS::open(folder.path().string()), "Loops"));
    auto curve = KRLib::make_ref<SettingsBase::VelocityCurve>(ZEZuvu::Modulation::Curve::User);
    const signed char steps[] = {0, 20, 40, 90, 100, 110, 120, 127};
    curve->load_steps(steps);
    s->velocityCurve = curve;
    s->save();
    auto r = reopen();
    // Adjusts the expected side only after save(), so the file was really written from the value
    // 128.
    s->externalControls[3] = {0, 0};
    // The comparison goes through the base class; controllers, offsets, outputs and places are
    // checked separately below.
    EXPECT_TRUE(static_cast<SettingsBase const&>(*r) == static_cast<SettingsBase const&>(*s));
    EXPECT_EQ(r->externalControls, s->externalControls);
    EXPECT_FLOAT_EQ(r->automationOffsets[127].value(), 0.25f);
    EXPECT_EQ(r->outputModes, s->outputModes);
    ASSERT_EQ(r->places.size(), 1u);
    EXPECT_EQ(r->places[0]->name(), "Loops");
    EXPECT_EQ(r->paths().front(), folder.path().string());
}

TEST_F(SettingsFile, ASaveReplacesTheFileInsteadOfRewritingIt) {
    auto s = open("[Settings]\nSkin=old.skin\n");
    // A second name for the old file keeps the old bytes only when the new
    // content went to a new file that then took the name.
    fs::create_hard_link(file(), dir / "before.ini");
    s->skin = "new.skin";
    s->save();
    EXPECT_NE(qxtest::readFile(dir / "before.ini").find("Skin=old.skin"), std::string::npos);
    EXPECT_NE(written().find("Skin=new.skin"), std::string::npos);
    std::size_t files = 0;
    for (auto const& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    // Just settings.ini and before.ini: the save leaves no temporary file behind.
    EXPECT_EQ(files, 2u);
}

TEST_F(SettingsFile, DestroyingTheSettingsWritesThem) {
    auto s = open();
    s->showKeymapperGrid = true;
    // No save() is called, so the text can only come from the destructor.
    s.reset();
    EXPECT_NE(written().find("ShowKeymapperGrid=true"), std::string::npos);
}

TEST(SettingsBase, CurvesCompareByContentAndAbsenceDiffers) {
    SettingsBase a, b;
    EXPECT_TRUE(a == b);
    a.velocityCurve = KRLib::make_ref<SettingsBase::VelocityCurve>(3);
    EXPECT_FALSE(a == b);
    // A separate object built from the same argument, so equality can't come from sharing one
    // pointer.
    b.velocityCurve = KRLib::make_ref<SettingsBase::VelocityCurve>(3);
    EXPECT_TRUE(a == b);
    b.quality.value(2);
    EXPECT_FALSE(a == b);
}

TEST(SettingsFolder, ASettingsFolderThatCannotBeWrittenIsLoggedAndSavesFail) {
    qxtest::TempDir dir;
    // A plain file where the folder should be: no folder can be made there,
    // whoever runs the tests.
    qxtest::writeFile(dir / "home", "not a folder");
    const std::string folder = (dir / "home" / "Quillo").string();
    // The exit code tells the outcomes apart: 3 if save() did not throw, 4 if the failure lost the
    // value in memory, 0 if both held. _Exit skips the destructor of s, so no further save runs in
    // the child.
    auto child = qxtest::runInChild([&] {
        Settings s(KRLib::AppDir::at(folder));
        s.skin = "mine.skin";
        try {
            s.save();
            std::_Exit(3);
        } catch (const std::runtime_error&) {
        }
        std::_Exit(s.skin == "mine.skin" ? 0 : 4);
    });
    EXPECT_EQ(child.exitCode, 0) << child.standardError;
    const std::string where = folder + "/settings.ini";
    EXPECT_NE(child.standardError.find("[Settings] ERROR Settings are kept in memory only: could not create " + where),
              std::string::npos)
        << child.standardError;
    EXPECT_NE(child.standardError.find("[Settings] ERROR Could not save settings: could not create " + where),
              std::string::npos)
        << child.standardError;
}

TEST_F(SettingsFile, ASaveThatCannotWriteIsLoggedAndThrown) {
    auto s = open("[Settings]\nSkin=old.skin\n");
    // The file's name taken by a folder: the new file cannot take its place.
    fs::remove(file());
    // The inner folder keeps the directory from being empty, so it can't be replaced as an empty
    // one might be.
    fs::create_directories(file() / "inside");
    s->skin = "new.skin";
    testing::internal::CaptureStderr();
    try {
        s->save();
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not write " + file().string());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Settings] ERROR Could not save settings: Could not write " + file().string()), std::string::npos)
        << log;
    // Frees the name before s is destroyed at the end of the test, because the destructor writes
    // again.
    fs::remove_all(file());
}
