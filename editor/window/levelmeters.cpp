/*
 * Builds a column of channel meters for each output and aux bus, then refreshes them on the idle
 * tick. A tick takes the plugin's published level, turns it into a decibel position, stores that
 * in the meter's model and has the meter read it along with the clip and used flags. Models,
 * meters and plugin readings share one index, so the build order decides which reading a meter
 * shows.
 */
#include "editor/window/levelmeters.h"

#include "editor/window/levelmeter.h"
#include "editor/window/models.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "sampler/plugin.h"
#include "ui/label.h"
#include "ui/layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace QX::Ui {

namespace {

constexpr int MaxDb = 6;

} // namespace

// Raw 50000 is x = 1, or 0 dB: p is 60 and the result 60 / 66 * 100000, truncated to 90909. The
// threshold keeps zero and negative input away from log10 and leaves them at position 0.
long long vu_position(long long raw) noexcept {
    const float x = float(raw) / 50000.0f;
    float p = 0;
    if (x >= 0.000001f) p = std::max(20.0f * std::log10(x), -60.0f) + 60.0f;
    return (long long)(p / float(MaxDb + 60) * 100000.0f);
}

class LevelMeters::Model : public KRUi::NumberModel {
public:
    using KRUi::NumberModel::typeValue;
    long long minValue() const override { return 0; }
    long long maxValue() const override { return Range; }
    long long defaultTypeValue() const override { return 0; }
    long long typeValue() const override { return v_; }
    void typeValue0(long long v) override { v_ = v; }
    // Meters show positions above the range too (a level of +6.02 dB).
    void show(long long v) {
        if (v == v_) return;
        v_ = v;
        sendValue();
    }

private:
    long long v_ = 0;
};

LevelMeters::LevelMeters(Plugin& plugin)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth),
      plugin_(plugin) {
    styleid("perf-vu-area");
    int column = 0;
    for (auto scope : {ZEZuvu::AudioPlugin::BusScope::Output, ZEZuvu::AudioPlugin::BusScope::Aux}) {
        for (auto& bus : plugin.busses(scope)) {
            // A bus's meters side by side.
            auto meters = KRLib::make_ref<KRUi::Panel>();
            for (int i = 0; i < bus.max_pins(); ++i) {
                auto model = std::make_shared<Model>();
                models_.push_back(model);
                auto meter = KRLib::make_ref<LevelMeter>(model, Range);
                meter->styleclass("perf-vu");
                meter->tooltip("Level of " + bus.name + "; a click puts the clip light out");
                meters_.push_back(meter.get());
                meters->addChild(meter);
            }
            addChild(meters, grid_place(column, 0), nullptr, true);
            auto name = KRLib::make_ref<KRUi::Label>(bus.name, 5);
            name->styleclass("perf-vu-label");
            addChild(name, grid_place(column, 1), nullptr, true);
            ++column;
        }
    }
    columns_ = std::size_t(column);
    enableIdle();
}

LevelMeters::~LevelMeters() { disableIdle(); }

void LevelMeters::onIdle() {
    double const now = CFAbsoluteTimeGetCurrent();
    // Meters beyond the plugin's count are not fed.
    std::size_t const n = std::min(models_.size(), plugin_.meters.size());
    for (std::size_t i = 0; i < n; ++i) {
        Plugin::MeterReading& reading = plugin_.meterReadings[i];
        // The cap of 2.0 is +6.02 dB, which gives position 100031, slightly past Range.
        float const level = std::clamp(reading.level.load(std::memory_order_relaxed), 0.0f, 2.0f);
        models_[i]->show(vu_position((long long)(level * 50000.0f)));
        // The model must hold the new level first, since read() takes it from there. The exchange
        // fetches and clears the clip flag in one step; a separate load and store could wipe out a
        // clip set between them.
        meters_[i]->read(reading.clipped.exchange(false, std::memory_order_relaxed),
                         reading.used.load(std::memory_order_relaxed), now);
    }
}

long long LevelMeters::position(std::size_t meter) const { return models_.at(meter)->typeValue(); }

LevelMeter& LevelMeters::meter(std::size_t index) const { return *meters_.at(index); }

} // namespace QX::Ui
