#pragma once
// The head bar's level meters: one column per audio bus of the instance,
// one meter per channel and the bus name under them. The render thread
// publishes the levels and clips; the meters read them, without a lock, on
// the editor's idle tick.
#include "ui/idletask.h"
#include "ui/panel.h"
#include "ui/valuemodel.h"

#include <memory>
#include <vector>

namespace QX {
class Plugin;
}

namespace QX::Ui {

// The meter position of a level model's raw value (the linear level times
// 50000): 0 at -60 dB and below, 100000 at +6 dB.
long long vu_position(long long raw) noexcept;

class LevelMeter;

class LevelMeters : public KRUi::Panel {
public:
    static constexpr long long Range = 100000;
    explicit LevelMeters(Plugin& plugin);
    ~LevelMeters() override;
    // Re-reads every level.
    void onIdle() override;
    std::size_t columns() const { return columns_; }
    long long position(std::size_t meter) const;
    LevelMeter& meter(std::size_t index) const;

private:
    class Model;
    Plugin& plugin_;
    std::vector<std::shared_ptr<Model>> models_;
    std::vector<LevelMeter*> meters_;
    std::size_t columns_ = 0;
};

} // namespace QX::Ui
