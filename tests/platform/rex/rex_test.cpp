// The REX2 reader over our test library, installed where the loader looks
// for the vendor's library, and the product without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/wave/rex.h"
#include "tests/support/testenv.h"

namespace ZEZuvu::Wave {
namespace {

namespace fs = std::filesystem;

// Points the user's application support at a fresh folder, optionally with
// the test library installed there in the given version.
class RexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // old_ stays empty when the variable was unset, and TearDown then sets an empty value.
        old_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("XDG_DATA_HOME", old_.c_str(), 1); }

    // Without the library the bundle has no code: none of its entry points bind.
    void install(const std::string& version, bool withLibrary = true) {
        // The path comes from the environment and not from home_, so a test can redirect the
        // variable and install into another folder.
        const fs::path bundle =
            fs::path(std::getenv("XDG_DATA_HOME")) / "Propellerhead Software/Rex/REX Shared Library.bundle/Contents";
        fs::create_directories(bundle / "MacOS");
        if (withLibrary)
            fs::copy_file(REX_TESTLIB, bundle / "MacOS/REX Shared Library", fs::copy_options::overwrite_existing);
        // The copied library is the same for each version; just the version text in this plist,
        // and the identifier built from it, differ.
        qxtest::writeFile(bundle / "Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\"><dict>"
                          "<key>CFBundleExecutable</key><string>REX Shared Library</string>"
                          "<key>CFBundleIdentifier</key><string>test.rex." + version + "</string>"
                          "<key>CFBundleVersion</key><string>" + version + "</string>"
                          "</dict></plist>\n");
    }

    // Builds a file for the test library: 12 bytes of tags, nine 32-bit numbers, then a position
    // and a length for each slice. That makes 48 bytes plus 8 per slice, with the numbers in the
    // machine's own byte order.
    static std::string loop(std::int32_t channels, std::int32_t tempo, std::int32_t nativeTempo, std::int32_t ppq,
                            const std::vector<std::pair<std::int32_t, std::int32_t>>& slices) {
        std::string b = "CAT ";
        // Appending a "\0" literal would add nothing, so the four zero bytes are made by count.
        b += std::string(4, '\0');
        b += "REX2";
        auto put = [&](std::int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
        for (std::int32_t v : {channels, 44100, std::int32_t(slices.size()), tempo, nativeTempo, ppq, 4, 4, 16}) put(v);
        for (auto [pos, len] : slices) { put(pos); put(len); }
        return b;
    }

    // Returns the constructor's error text, or an empty string if it succeeds. The handler is
    // destroyed again before the return, so a test that goes on to parse needs one of its own.
    static std::string errorOfHandler() {
        try {
            Rex2Handler h;
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    static bool rexRegistered() {
        // Either type counts, so a false result means that no REX parser of any kind was added.
        for (auto* p : KRLib::AutoRegistry<File::Parser>::installed())
            if (p->type() == Rex2Handler::Impl::Type || p->type() == Rex2Handler::Type) return true;
        return false;
    }

    qxtest::TempDir home_;
    std::string old_;
};

TEST_F(RexTest, WithoutTheLibraryNothingIsRegistered) {
    EXPECT_EQ(errorOfHandler(), "Could not locate REX library");
    EXPECT_FALSE(rexRegistered());
}

TEST_F(RexTest, VersionsBefore111AreRefused) {
    // 1.1.0 is just below the first accepted version, 1.1.1, which a later test covers.
    install("1.1.0");
    EXPECT_EQ(errorOfHandler(), "Too old REX API");
    EXPECT_FALSE(rexRegistered());
}

TEST_F(RexTest, LaterMajorVersionsServeWhenTheirEntryPointsBind) {
    // Without the library 2.0.0 is refused but 1.5.0 is not, so entry points that fail to bind are
    // an error here just for the later major version.
    struct Case {
        const char* version;
        bool library;
        const char* error;
    } cases[] = {{"1.0.5", true, "Too old REX API"},
                 {"1.1.1", true, ""},
                 {"2.0.0", true, ""},
                 {"3.2.1", true, ""},
                 {"2.0.0", false, "Unsupported REX API version"},
                 {"1.5.0", false, ""}};
    int n = 0;
    for (const Case& c : cases) {
        // A home of its own for each library: a bundle once opened stays.
        const fs::path home = home_ / std::to_string(n++);
        fs::create_directories(home);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        install(c.version, c.library);
        EXPECT_EQ(errorOfHandler(), c.error) << c.version;
    }
    ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    // The cases used subfolders 0 to 5, so home_ itself has had no bundle opened from it yet.
    install("2.0.0");
    Rex2Handler handler;
    const std::string bytes = loop(1, 120000, 120000, 61440, {{0, 1000}});
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    EXPECT_EQ(handler.parse(reader, File::file_source_type())->info().loops.size(), 1u);
}

TEST_F(RexTest, SlicesBecomeLoopsAndTheLoopRendersIntoMemory) {
    install("1.5.0");
    Rex2Handler handler;
    ASSERT_TRUE(rexRegistered());
    // What gets registered is a separate parser object, added at the end of the list, and not the
    // handler itself.
    for (auto* p : KRLib::AutoRegistry<File::Parser>::installed()) EXPECT_NE(p, &handler);
    EXPECT_EQ(KRLib::AutoRegistry<File::Parser>::installed().back()->type(), Rex2Handler::Impl::Type);

    // 120 bpm, 61440 pulses at 44100 Hz: 88200 frames; the last slice ends
    // after the loop and lengthens the wave.
    const std::string bytes = loop(2, 400000, 120000, 61440, {{0, 1000}, {15360, 2000}, {61000, 1000}});
    const std::string path = (home_ / "loop.rx2").string();
    qxtest::writeFile(path, bytes);
    // File finds its parser through the registry, so the handler above must exist first. The
    // braces matter: with parentheses this line would declare a function.
    File file{KRLib::FS::Filename(path)};
    const DataInfo& i = file.info();
    EXPECT_EQ(i.type, Rex2Handler::Impl::Type);
    // The file states 400000 thousandths, which is 400 bpm, and the result is held to 300. Frame
    // positions follow the native tempo of 120 bpm instead.
    EXPECT_EQ(i.tempo, 300.0f);
    EXPECT_EQ(i.rate, 44100u);
    EXPECT_EQ(i.channels, 2);
    EXPECT_EQ(i.format, AudioFormat::Pcm);
    // The last slice starts at trunc(61000 * 44100 * 1000 / (120000 * 256)).
    EXPECT_EQ(i.frames, 87568u + 1000u);
    ASSERT_EQ(i.loops.size(), 3u);
    EXPECT_EQ(i.loops[0], Loop("0", 0, 1000, LoopBase::Slice));
    // Pulse 15360 is a quarter of 61440, so it falls at 88200 / 4 = 22050; the end is that plus
    // the length of 2000. Names are the slice's index.
    EXPECT_EQ(i.loops[1], Loop("1", 22050, 24050, LoopBase::Slice));
    EXPECT_EQ(i.loops[2].name, "2");
    const Data d = file.source()->load(0, i.frames);
    // Slice 0 ends at 1000 exclusive, so 999 is its last frame. Frame 22050, checked below, is the
    // first of slice 1.
    EXPECT_EQ(d.channel(0)[999], 0.1f);
    EXPECT_EQ(d.channel(0)[1000], 0.0f); // no slice covers it
    EXPECT_EQ(d.channel(1)[22050], 0.2f + 0.01f);

    // Through a bare reader the bytes are read from the input.
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    EXPECT_EQ(handler.parse(reader, File::file_source_type())->info().loops.size(), 3u);
    // Parsing leaves the reader where it was, at the start.
    EXPECT_EQ(reader.position(), 0);
}

TEST_F(RexTest, OtherFilesAreDeclinedAndLibraryErrorsReported) {
    install("1.1.1");
    Rex2Handler handler;
    auto parse = [&](const std::string& bytes) {
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        KRLib::IO::Reader reader(in);
        return handler.parse(reader, File::file_source_type());
    };
    // A null result means the file is of another kind, while an exception means it is a REX file
    // that can't be used. The second input has the right first tag and fails on the one at offset
    // 8.
    EXPECT_EQ(parse("RIFF....WAVE"), nullptr);
    EXPECT_EQ(parse("CAT ....AIFF"), nullptr);
    std::string zero = loop(1, 120000, 120000, 0, {});
    // The outer macro checks the exception's type and the inner catch its text; without the
    // rethrow the macro would see no exception.
    EXPECT_THROW(
        {
            try {
                parse(zero);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Zero loop length");
                throw;
            }
        },
        std::runtime_error);
}

// Like every other format, a loop of more than two channels is refused
// when it is opened: voices, the streamer and the views carry two.
TEST_F(RexTest, LoopsOfMoreThanTwoChannelsAreRefusedAtOpen) {
    install("1.5.0");
    Rex2Handler handler;
    // Success is turned into text as well, so one column covers both outcomes. Counts below 1 are
    // corrupt and counts above 2 unsupported. 256 matters because its low byte is 0: cut to eight
    // bits before the check, it would be taken for no channels.
    struct Case {
        std::int32_t channels;
        const char* error;
    } cases[] = {
        {1, "opened with 1 channels"}, {2, "opened with 2 channels"},  {3, "Unsupported channel count"},
        {6, "Unsupported channel count"}, {255, "Unsupported channel count"}, {256, "Unsupported channel count"},
        {0, "File corrupt"},           {-1, "File corrupt"},
    };
    for (const Case& c : cases) {
        const std::string path = (home_ / ("loop" + std::to_string(c.channels) + ".rx2")).string();
        qxtest::writeFile(path, loop(c.channels, 120000, 120000, 256, {{0, 100}}));
        std::string what;
        try {
            File file{KRLib::FS::Filename(path)};
            what = "opened with " + std::to_string(file.info().channels) + " channels";
        } catch (const std::exception& e) {
            what = e.what();
        }
        EXPECT_EQ(what, c.error) << c.channels;
    }
}

TEST_F(RexTest, LengthsBeyondWhatTheFileCanHoldAreRefused) {
    install("1.5.0");
    Rex2Handler handler;
    // The parser's result is dropped, so an empty string means no exception; a declined file would
    // give the same.
    auto errorOf = [&](const std::string& bytes) -> std::string {
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        KRLib::IO::Reader reader(in);
        try {
            handler.parse(reader, File::file_source_type());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    };
    // 56 bytes claiming a loop of 8 GB (a fuzzer's find), then a slice
    // far beyond the floor; a loop at the floor still loads.
    EXPECT_EQ(errorOf(loop(2, 120000, 120000, 696598639, {})), "File corrupt");
    // The loop itself is short, 256 pulses or about 367 frames, so it is the slice's end that goes
    // over the limit.
    EXPECT_EQ(errorOf(loop(1, 120000, 120000, 256, {{0, 1 << 30}})), "File corrupt");
    // The limit counts samples over all channels, so a stereo loop gets half as many frames. One
    // slice from 0 with this length reaches the limit and loads; one frame more is refused, though
    // the file is the same size.
    const std::int32_t floorFrames = std::int32_t(Rex2Handler::Impl::FreeSamples / 2);
    EXPECT_EQ(errorOf(loop(2, 120000, 120000, 256, {{0, floorFrames}})), "");
    EXPECT_EQ(errorOf(loop(2, 120000, 120000, 256, {{0, floorFrames + 1}})), "File corrupt");
}

} // namespace
} // namespace ZEZuvu::Wave
