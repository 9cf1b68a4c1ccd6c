/*
 * Builds one two-zone instrument twice, as a SoundFont file and as an SFZ text with two wave
 * files, loads each with its own importer and compares what the model holds. facts reduces a
 * program to a sorted list of keys, roots and loops, so groups and order may differ between the
 * two. The SoundFont result is also checked against fixed numbers, so two importers that are wrong
 * in the same way do not pass.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/filename.h"
#include "sampler/formats/sfz.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace {

struct RegionFacts {
    int lowKey, highKey, root;
    std::uint32_t loopStart, loopEnd;
    bool operator==(const RegionFacts&) const = default;
};

std::vector<RegionFacts> facts(const QX::Program& p) {
    std::vector<RegionFacts> out;
    for (const auto& g : p.groups)
        for (const auto& r : g->regions) {
            // Looks the loop up by the region's own index, so a region passed in here must have
            // one.
            const auto& loop = r->wave()->info().loop(r->loop());
            out.push_back({r->bounds.lowKey, r->bounds.highKey, r->root(), loop.start, loop.end});
        }
    // Low keys are enough to sort by, as the two zones start at 0 and 60.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.lowKey < b.lowKey; });
    return out;
}

// The same two-zone instrument written as SoundFont 2 and as SFZ maps the
// same keys, roots and loops.
TEST(SfzAgainstSoundFont, SameInstrumentGivesTheSameRegions) {
    using namespace sf2fixture;
    qxtest::TempDir dir;
    FontSpec f;
    f.samples = {SampleSpec{"Low", sine(2000, 100.0), 44100, 48, 0, 100, 1100, 1, 0},
                 SampleSpec{"High", sine(2000, 50.0), 44100, 72, 0, 200, 1800, 1, 0}};
    f.instruments = {{"Inst", {Zone{{range(43, 0, 59), Gen{54, 1}, Gen{53, 0}}},
                               Zone{{range(43, 60, 127), Gen{54, 1}, Gen{53, 1}}}}}};
    f.presets = {{"Preset", 0, 0, {Zone{{Gen{41, 0}}}}}};
    qxtest::writeFile(dir / "i.sf2", build(f));
    QX::DeferredWaveContext context;
    QX::ProcessCallbacks callbacks;
    QX::SoundFont font(KRLib::URL(KRLib::FS::Filename((dir / "i.sf2").string())));
    const auto fromSf2 = font.load(font.presets().at(0), context, callbacks);

    modelfixture::writeNote(dir / "low.wav", modelfixture::Note{2000, 1, 48});
    modelfixture::writeNote(dir / "high.wav", modelfixture::Note{2000, 1, 72});
    // loop_end counts the last frame and the SoundFont end the one after it, so 1099 here matches
    // 1100 above, and 1799 matches 1800.
    qxtest::writeFile(dir / "i.sfz", "<group> loop_mode=loop_continuous\n"
                                     "<region> sample=low.wav lokey=0 hikey=59 pitch_keycenter=48 loop_start=100 loop_end=1099\n"
                                     "<region> sample=high.wav lokey=60 hikey=127 pitch_keycenter=72 loop_start=200 loop_end=1799\n");
    KRLib::Ref<QX::DeferredWaveContext> waves = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::SFZSources sources;
    sources.loadWave = [&](const std::string& file) { return KRLib::make_ref<QX::Wave>(modelfixture::urlOf(file), *waves); };
    const auto fromSfz = QX::importSFZ((dir / "i.sfz").string(), sources);

    const auto expected = facts(*fromSf2);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0], (RegionFacts{0, 59, 48, 100, 1100}));
    EXPECT_EQ(facts(*fromSfz), expected);
}

} // namespace
