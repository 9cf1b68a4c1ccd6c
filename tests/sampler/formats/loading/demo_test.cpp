// The tree's demo instrument as the demo loads it: its performance sends
// the keys to a reverb on FX 1, whose tail is heard on Out 1 after the note.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/filename.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/model.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;

// The demo's folder with its program, its performance and the waves that
// tools/demo.sh makes with sox.
QX::Bank demoBank(qxtest::TempDir const& dir, QX::WaveContext& context) {
    const fs::path demo = fs::path(QX_SOURCE_DIR) / "tools/demo";
    fs::create_directories(dir / "Samples");
    for (const char* file : {"DemoKeys.qxprog", "DemoKeys.qxperf"}) fs::copy_file(demo / file, dir / file);
    for (auto [name, hz] : {std::pair{"C3", "130.813"}, {"C4", "261.626"}, {"C5", "523.251"}})
        EXPECT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1",
                                      (dir / "Samples" / (std::string(name) + ".wav")).string(), "synth", "2.5",
                                      "pluck", hz, "fade", "q", "0.003", "2.5", "0.3", "norm", "-3"}),
                  0);
    QX::Bank bank;
    QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
    const QX::LoadResult result =
        loader.load(QX::Bank::Item::Performance, KRLib::URL(KRLib::FS::Filename((dir / "DemoKeys.qxperf").string())));
    if (auto const* p = std::get_if<QX::PerformanceRef>(&result)) bank.current = *p;
    return bank;
}

double rms(std::vector<float> const& x, std::size_t from, std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

TEST(DemoInstrument, TheReverbSendLeavesATailOnOut1) {
    QX::DocumentSchemas::source([](const std::string& resource) {
        return qxtest::readFile(fs::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
    });
    qxtest::TempDir dir;
    QX::DeferredWaveContext context;
    QX::Bank bank = demoBank(dir, context);
    ASSERT_TRUE(bank.current && bank.current->active());
    QX::Effect& reverb = bank.current->effects[0];
    ASSERT_EQ(reverb.type(), QX::Effect::Type::Reverb);
    ASSERT_EQ(bank.current->slots.size(), 1u);
    EXPECT_EQ(bank.current->slots[0]->sends[0].dest, 12);

    // C4 held for 0.3 s, then 2 s more; with the reverb bus muted, only
    // the dry note is heard.
    auto render = [&](bool muted) {
        reverb.mute = muted;
        enginefixture::Rig rig(512, 44100);
        rig.q->bank(bank);
        rig.send({enginefixture::on(60, 100)});
        rig.renderSeconds(0.3);
        rig.send({enginefixture::off(60)});
        rig.renderSeconds(2.0);
        return rig.left;
    };
    const auto dry = render(true), wet = render(false);
    const std::size_t held = 44100 * 3 / 10, after = held + 44100 / 5, later = held + 44100 * 3 / 2;
    const double note = rms(dry, 0, held);
    ASSERT_GT(note, 0.01);
    // The dry note is gone 0.2 s after its release; the reverb still sounds
    // and dies away over the next second and more.
    EXPECT_LT(rms(dry, after, after + 4410), note * 0.001);
    EXPECT_GT(rms(wet, after, after + 4410), note * 0.01);
    EXPECT_GT(rms(wet, after, after + 4410), 2 * rms(wet, later, later + 4410));
}

} // namespace
