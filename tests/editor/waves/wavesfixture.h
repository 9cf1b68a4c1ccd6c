#pragma once
// A playing instance over the snapshot tests' bank with a slot editor, and
// waves made in code or with sox for the wave, loop and slice commands.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/core/sloteditor.h"
#include "editor/waves/mappingsnapshot.h"
#include "editor/waves/waveactions.h"
#include "tests/editor/snapshotfixture.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace wavesfixture {

using namespace QX;

// A wave in memory whose sample at (channel, frame) the function gives.
inline KRLib::Ref<Wave> makeWave(WaveContext& context, std::uint32_t frames, std::uint8_t channels,
                                 std::uint32_t rate, const std::function<float(unsigned, unsigned)>& sample,
                                 const std::string& name = "made") {
    ZEZuvu::Wave::DataInfo info;
    info.frames = frames;
    info.channels = channels;
    info.rate = rate;
    info.bits = 32;
    info.format = ZEZuvu::Wave::AudioFormat::Float;
    info.start = 0;
    info.end = frames;
    ZEZuvu::Wave::Data data(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frames; ++i) data.channel(c)[i] = sample(c, i);
    auto wave = KRLib::make_ref<Wave>(KRLib::URL("file:///nowhere/" + name + ".wav"),
                                      ZEZuvu::Wave::File(std::make_shared<ZEZuvu::Wave::RamSource>(info, data)),
                                      context);
    wave->name = name;
    return wave;
}

inline std::vector<float> samples(const ZEZuvu::Wave::Source& source, unsigned channel) {
    const ZEZuvu::Wave::Data d = source.load(0, source.info().frames);
    return std::vector<float>(d.channel(channel), d.channel(channel) + d.frames);
}

struct Bench : snapshotfixture::World {
    std::unique_ptr<Ui::SlotEditor> slot;

    Bench() { slot = std::make_unique<Ui::SlotEditor>(editor(), live().current->slots.front()); }

    Ui::SlotEditor& e() { return *slot; }
    std::size_t indexOf(const Wave* w) {
        for (std::size_t i = 0; i < live().waves.size(); ++i)
            if (live().waves[i].get() == w) return i;
        return ~std::size_t(0);
    }
    // Selects the waves, the last one as anchor.
    void select(std::initializer_list<const Wave*> waves) {
        e().waves.clear();
        for (const Wave* w : waves) e().waves.insert_at(indexOf(w), false);
    }
    KRLib::Ref<Wave> add(KRLib::Ref<Wave> w) {
        live().add(w);
        e().waves.reset(live().waves);
        return w;
    }
    std::size_t steps() { return editor().queue().size(); }
};

} // namespace wavesfixture
