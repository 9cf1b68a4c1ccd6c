#include "editor/window/levelmeters.h"

#include "editor/window/models.h"
#include "sampler/plugin.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/vumeter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace QX::Ui {

namespace {

constexpr int MaxDb = 6;
// The meters stay readable whatever height the look gives them.
constexpr double MinMeterHeight = 28;

// A bus's meters side by side.
class LevelMetersColumn final : public KRUi::Panel {
public:
    KRUi::Point minimalSize() const override {
        KRUi::Point s = KRUi::Panel::minimalSize();
        s.y = std::max(s.y, MinMeterHeight);
        return s;
    }
};

} // namespace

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
            auto meters = KRLib::make_ref<LevelMetersColumn>();
            for (int i = 0; i < bus.max_pins(); ++i) {
                auto model = std::make_shared<Model>();
                models_.push_back(model);
                auto meter = KRLib::make_ref<KRUi::VuMeter>(model, 0x22);
                meter->styleclass("perf-vu");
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
    std::vector<float> levels;
    levels.reserve(models_.size());
    {
        // The render thread writes the levels as plain numbers.
        std::lock_guard lock(plugin_.processLock);
        for (std::size_t i = 0; i < models_.size() && i < plugin_.meters.size(); ++i)
            levels.push_back(plugin_.meters[i].level);
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const float level = std::clamp(levels[i], 0.0f, 2.0f);
        models_[i]->show(vu_position((long long)(level * 50000.0f)));
    }
}

long long LevelMeters::position(std::size_t meter) const { return models_.at(meter)->typeValue(); }

} // namespace QX::Ui
