// SFZ, EXS and Akai files load through the loader like any other file:
// each gives one program, its samples join the bank once, and failures
// carry the loader's message with the importer's nested inside.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "foundation/filename.h"
#include "sampler/formats/loader.h"
#include "sampler/model.h"
#include "tests/support/testenv.h"

namespace {

using QX::Bank;
using QX::Loader;

KRLib::URL importUrl(const std::filesystem::path& p) { return KRLib::URL(KRLib::FS::Filename(p.string())); }

// Pads the id with spaces to four characters and writes the size low byte first. An odd body gets
// one zero byte after it that the size does not count: a body of 3 bytes has size 3 and takes 12
// bytes in all.
std::string importRiffChunk(const std::string& id, const std::string& body) {
    std::string c = id;
    c.resize(4, ' ');
    for (int i = 0; i < 4; ++i) c += char(body.size() >> (8 * i));
    return c + body + (body.size() % 2 ? std::string(1, '\0') : std::string());
}

// rethrow_if_nested does nothing when the exception carries no other, so the result is then empty.
std::string nestedMessage(const std::exception& e) {
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        return inner.what();
    }
    return {};
}

// Each test gets a new fixture, so it starts with an empty bank and its own folder. Loaders made
// within one test fill the same bank.
class ImportDispatch : public ::testing::Test {
protected:
    // The folder must exist before sox writes into it. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void sine(const std::filesystem::path& p) {
        std::filesystem::create_directories(p.parent_path());
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1", p.string(), "synth",
                                      "0.1", "sine", "440"}),
                  0);
    }
    qxtest::TempDir dir;
    Bank bank;
    QX::DeferredWaveContext context;
};

TEST_F(ImportDispatch, SfzAndAkaiFilesLoadAsProgramsWithTheirWaves) {
    sine(dir / "Samples/a.wav");
    qxtest::writeFile(dir / "Keys.sfz", "<control> default_path=Samples\n"
                                        "<region> sample=a.wav lokey=10 <region> sample=a.wav lokey=20\n");
    // The zone names its sample "a" without an extension, and the load is expected to find a.wav
    // for it.
    std::string kloc(16, '\0'), zone(46, '\0');
    kloc[5] = 127;
    zone[1] = 1;
    zone[2] = 'a';
    zone[35] = 127;
    const std::string body = "APRG" + importRiffChunk("kgrp", importRiffChunk("kloc", kloc) + importRiffChunk("zone", zone));
    std::string riff = "RIFF";
    // The size counts the form type "APRG" but not the eight bytes before it. Here kloc takes 24
    // bytes and zone 54, kgrp takes 8 + 78 = 86, and the body is 90.
    for (int i = 0; i < 4; ++i) riff += char(body.size() >> (8 * i));
    std::filesystem::create_directories(dir / "Akai");
    qxtest::writeFile(dir / "Akai/Bell.akp", riff + body);
    {
        // One loader serves all three loads, because the Akai file depends on what the SFZ load
        // before it left behind. A loader per file would lose the sample folder.
        Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
        // An SFZ file gives a program even when a performance is asked for. Loading it twice adds
        // two programs, which with the Akai one make the three counted below.
        for (Bank::Item kind : {Bank::Item::Program, Bank::Item::Performance}) {
            const QX::LoadResult r = loader.load(kind, importUrl(dir / "Keys.sfz"));
            ASSERT_TRUE(std::holds_alternative<QX::ProgramRef>(r));
        }
        // The Akai program's sample is found in the folder default_path
        // taught the load.
        const QX::LoadResult akai = loader.load(Bank::Item::Program, importUrl(dir / "Akai/Bell.akp"));
        ASSERT_TRUE(std::holds_alternative<QX::ProgramRef>(akai));
        EXPECT_EQ(std::get<QX::ProgramRef>(akai)->name, "Bell");
    }
    EXPECT_EQ(bank.programs.size(), 3u);
    // Both regions of both imports and the Akai zone share one wave.
    ASSERT_EQ(bank.waves.size(), 1u);
    // Two regions from each of the two SFZ loads and one from the Akai zone make five.
    std::size_t regions = 0;
    for (const auto& p : bank.programs)
        for (const auto& g : p->groups)
            for (const auto& r : g->regions) {
                ++regions;
                EXPECT_EQ(r->wave(), bank.waves[0]);
            }
    EXPECT_EQ(regions, 5u);
}

TEST_F(ImportDispatch, BrokenInstrumentsFailWithTheLoadersMessage) {
    struct Case {
        const char* file;
        std::string bytes, message;
    };
    // The Akai bytes carry an explicit length because they hold zeros: without it the string would
    // end after five bytes. The file is a well-formed RIFF header whose form is WAVE instead of
    // APRG, so it is the form that gets refused.
    const Case cases[] = {
        {"Broken.exs", std::string(84, '\x01'), "Invalid file tag"},
        {"Broken.akp", std::string("RIFF\x04\0\0\0WAVE", 12), "Not a valid Akai program file"},
        {"Broken.sfz", "<region> fil_type=xyz", "Invalid filter type : xyz"},
    };
    for (const Case& c : cases) {
        qxtest::writeFile(dir / c.file, c.bytes);
        Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
        // ADD_FAILURE records a failure without throwing, so a load that wrongly succeeds is not
        // caught below. An exception of another type leaves the test and fails it too.
        try {
            loader.load(Bank::Item::Program, importUrl(dir / c.file));
            ADD_FAILURE() << c.file;
        } catch (const std::runtime_error& e) {
            // The outer message names the URL that was asked for; the reason is found only in the
            // nested exception.
            EXPECT_EQ(std::string(e.what()), "Could not load " + importUrl(dir / c.file).str()) << c.file;
            EXPECT_EQ(nestedMessage(e), c.message) << c.file;
        }
    }
    // A failed load leaves no half-built program in the bank.
    EXPECT_TRUE(bank.programs.empty());
}

// A FIFO that no program writes would hold a reader in open() for ever:
// named as the instrument or included by one, it fails the load at once.
TEST_F(ImportDispatch, FifosFailTheLoadAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "pipe.sfz").c_str(), 0600), 0);
    // This one is a regular file, so opening it succeeds and only its include meets a FIFO.
    qxtest::writeFile(dir / "Includes.sfz", "#include \"pipe.sfz\"\n<region> sample=a.wav\n");
    for (const char* file : {"Pipe.exs", "Pipe.akp", "Pipe.sfz"}) ASSERT_EQ(::mkfifo((dir / file).c_str(), 0600), 0);
    for (const char* file : {"Pipe.exs", "Pipe.akp", "Pipe.sfz", "Includes.sfz"}) {
        Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
        EXPECT_THROW(loader.load(Bank::Item::Program, importUrl(dir / file)), std::runtime_error) << file;
    }
    EXPECT_TRUE(bank.programs.empty());
}

} // namespace
