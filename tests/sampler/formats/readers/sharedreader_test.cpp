// A SoundFont's reader is shared by every item and load of its file, on
// whichever thread they are: the file browser lists a SoundFont's folder on a
// worker thread while the main thread holds items of the same file.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/filename.h"
#include "foundation/vfs.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/formats/soundfont.h"
#include "sampler/wavecontext.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"

namespace {

using namespace sf2fixture;

std::string font_with_preset(std::string const& name) {
    FontSpec f;
    f.samples = {{"Tone", sine(400, 40.0), 44100, 60, 0, 0, 0, 1, 0}};
    f.instruments = {{"Tones", {Zone{{Gen{53, 0}}}}}};
    f.presets = {{name, 0, 0, {Zone{{Gen{41, 0}}}}}};
    return build(f);
}

class SharedReader : public ::testing::Test {
protected:
    SharedReader() : path((dir / "Shared.sf2").string()) { qxtest::writeFile(path, font_with_preset("First")); }
    KRLib::URL sf2() const { return KRLib::URL("sf2://" + KRLib::URL(KRLib::FS::Filename(path)).str().substr(7)); }
    // The name of the file's first preset, as a new listing shows it.
    std::string listed_preset() const { return KRLib::VFS::open(sf2())->list().at(1)->name(); }

    qxtest::TempDir dir;
    std::string path;
};

TEST_F(SharedReader, ListingOnAWorkerWhileTheMainThreadHoldsItsItemsLosesNoReference) {
    constexpr int rounds = 2000;
    {
        KRLib::VFS::ItemRef const held = KRLib::VFS::open(sf2());
        std::thread worker([this] {
            for (int i = 0; i < rounds; ++i)
                for (KRLib::VFS::ItemRef const& item : KRLib::VFS::open(sf2())->list()) (void)item->name();
        });
        for (int i = 0; i < rounds; ++i) {
            KRLib::VFS::ItemRef const parent = held->list().front()->parent();
            (void)parent->name();
        }
        worker.join();
    }
    // With every reference given back the reader is gone, and the next one
    // reads the file as it is now.
    qxtest::writeFile(path, font_with_preset("Second"));
    EXPECT_EQ(listed_preset(), "Second");
    EXPECT_EQ(QX::find_sf2(sf2())->presets().at(0).name, "Second");
}

TEST_F(SharedReader, LoadsOnTwoThreadsKeepTheirOwnWavesApart) {
    constexpr int rounds = 300;
    QX::SoundFontRef const font = QX::find_sf2(sf2());
    auto loads = [&font] {
        QX::DeferredWaveContext context;
        QX::ProcessCallbacks callbacks;
        for (int i = 0; i < rounds; ++i) {
            QX::SFVFSItem::Cache scope;
            KRLib::Ref<QX::Wave> const first = font->load(font->samples().front(), context, callbacks);
            // Within one load the sample is one wave.
            EXPECT_EQ(font->load(font->samples().front(), context, callbacks), first);
        }
    };
    std::thread worker(loads);
    loads();
    worker.join();
}

} // namespace
