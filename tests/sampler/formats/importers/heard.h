#pragma once
// Foreign instruments as a user hears them: a file loaded as the editor
// loads it, played by an instance, and what comes out measured: levels over
// time, pitch over time. Samples come from sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/filename.h"
#include "foundation/stream.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/formats/quillostate.h"
#include "sampler/model.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/testenv.h"

namespace heard {

constexpr double Rate = 44100;

// A mono 16-bit file from sox's synth, e.g. {"1", "sine", "220"}.
inline void soxSample(const std::filesystem::path& path, const std::vector<std::string>& synth,
                      const std::vector<std::string>& effects = {}) {
    std::vector<std::string> argv{"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", path.string(), "synth"};
    argv.insert(argv.end(), synth.begin(), synth.end());
    argv.insert(argv.end(), effects.begin(), effects.end());
    ASSERT_EQ(qxtest::runCommand(argv), 0);
}

// Level in dB (full scale 0) of x over [from, to) seconds.
inline double levelDb(const std::vector<float>& x, double from, double to) {
    double s = 0;
    std::size_t n = 0;
    for (std::size_t i = std::size_t(from * Rate); i < std::size_t(to * Rate) && i < x.size(); ++i, ++n)
        s += double(x[i]) * x[i];
    const double rms = n ? std::sqrt(s / double(n)) : 0;
    return rms > 1e-9 ? 20 * std::log10(rms) : -180;
}

// The frequency of a near-sine over [from, to) seconds, from its rising
// zero crossings.
inline double frequency(const std::vector<float>& x, double from, double to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = std::max<std::size_t>(1, std::size_t(from * Rate)); i < std::size_t(to * Rate) && i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = at;
            else ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? crossings * Rate / (last - first) : 0;
}

inline double cents(double f, double reference) { return 1200 * std::log2(f / reference); }

// A bank loaded from files and an instance playing it on channel 1.
struct Player {
    static void SetUpTestSuite() {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
        QX::install_quillo_state();
    }

    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::Bank bank;
    std::unique_ptr<enginefixture::Rig> rig;

    QX::LoadResult load(const std::filesystem::path& file, QX::Bank::Item kind, QX::LoadFilter& filter = QX::LoadFilter::none(),
                        QX::FindMissing& finder = QX::FindMissing::none()) {
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context, filter, finder);
        return loader.load(kind, KRLib::URL(KRLib::FS::Filename(file.string())));
    }
    // The program of an imported instrument, played on channel 1.
    QX::ProgramRef program(const std::filesystem::path& file) {
        const QX::LoadResult r = load(file, QX::Bank::Item::Program);
        const auto* p = std::get_if<QX::ProgramRef>(&r);
        if (!p) {
            ADD_FAILURE() << "no program from " << file;
            return {};
        }
        if (!bank.current || !bank.current->active()) {
            auto performance = KRLib::make_ref<QX::Performance>();
            performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), *p, 0));
            bank.add(performance);
            bank.current = performance;
        }
        return *p;
    }
    enginefixture::Rig& instance() {
        if (!rig) {
            rig = std::make_unique<enginefixture::Rig>(256, Rate);
            rig->q->bank(bank);
        }
        return *rig;
    }
    // One note held for `hold` seconds, then `after` seconds more; Out 1
    // (left) of just that note.
    std::vector<float> note(int key, double hold, double after = 0.5, int velocity = 127) {
        enginefixture::Rig& r = instance();
        r.q->killAllVoices();
        r.render(4);
        const std::size_t from = r.left.size();
        r.send({enginefixture::on(key, velocity)});
        r.renderSeconds(hold);
        r.send({enginefixture::off(key)});
        r.renderSeconds(after);
        return std::vector<float>(r.left.begin() + std::ptrdiff_t(from), r.left.end());
    }
};

} // namespace heard
