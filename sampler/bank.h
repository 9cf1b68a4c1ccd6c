#pragma once
// The whole sound state of one instance: its programs, performances, waves
// and wave matrices, the current performance, the bank-wide settings, the
// external controllers, the offsets of the host automation parameters and
// the output bus modes. Lists hold each item once, by identity.
#include <array>
#include <cstdint>
#include <unordered_set>
#include <variant>
#include <vector>

#include "foundation/ref.h"
#include "foundation/url.h"
#include "plugin/audioplugin.h"
#include "plugin/sounditem.h"
#include "sampler/performance.h"
#include "sampler/program.h"
#include "sampler/soundenums.h"
#include "sampler/wave.h"
#include "sampler/wavematrix.h"

namespace QX {

struct BankParams {
    ProgChangeMode programChangeMode = ProgChangeMode::Performance;
    Quality quality = Quality::Default;
    bool useBankSelect = false;
    bool operator==(const BankParams&) const = default;
};

// An external controller: the MIDI controller it follows and its bias.
struct XControl {
    std::uint8_t ctrl = 0;
    std::int8_t offset = 64; // 0..127
    bool operator==(const XControl&) const = default;
};

class Bank : public ZEZuvu::SoundItem, public BankParams {
public:
    enum class Item { Performance = 0, Program = 1, WaveMatrix = 2, Wave = 3 };
    using Loaded = std::variant<std::monostate, PerformanceRef, ProgramRef, KRLib::Ref<WaveMatrix>, KRLib::Ref<Wave>>;

    static constexpr std::size_t XControls = 16;
    static constexpr std::size_t AutomationParams = 128;

    Bank();
    Bank(const Bank& o);
    Bank& operator=(const Bank& o);
    Bank(Bank&& o) noexcept;
    Bank& operator=(Bank&& o) noexcept;
    ~Bank() override;

    // Each refuses the kind's placeholder and items already listed.
    Bank& add(const ProgramRef& program);
    Bank& add(const PerformanceRef& performance);
    Bank& add(const KRLib::Ref<WaveMatrix>& matrix);
    Bank& add(const KRLib::Ref<Wave>& wave);
    template <class R>
    Bank& add(const std::vector<R>& items) {
        for (const R& item : items) add(item);
        return *this;
    }
    // std::invalid_argument "Missing item" when nothing was loaded.
    Bank& add(const Loaded& item);
    // Becomes a copy of the other bank followed by its own previous items.
    Bank& add(const Bank& other);

    // Adds an item after everything it depends on, also when the item
    // itself is listed already.
    Bank& addAll(const Wave* wave);
    Bank& addAll(const WaveMatrix* matrix);
    Bank& addAll(const Mapping& mapping);
    Bank& addAll(const Program* program);
    Bank& addAll(const ProgramSlot& slot);
    Bank& addAll(const Performance* performance);
    Bank& addAll(const Loaded& item);
    template <class T>
    Bank& addAll(const KRLib::Ref<T>& item) {
        return addAll(item.get());
    }

    Bank& operator+=(const Bank& other);
    Bank operator+(const Bank& other) const;

    void remove(const PerformanceRef& performance);
    void remove(const ProgramRef& program);
    void remove(const KRLib::Ref<WaveMatrix>& matrix);
    void remove(const KRLib::Ref<Wave>& wave);
    void clear();
    void prune();
    bool empty() const noexcept;

    template <class T>
    KRLib::Ref<T> find(const KRLib::URL& url) const;
    Loaded find(Item kind, const KRLib::URL& url) const;

    bool modified() const override;
    void reset() override;

    PerformanceRef current;
    std::vector<ProgramRef> programs;
    std::vector<PerformanceRef> performances;
    std::vector<KRLib::Ref<Wave>> waves;
    std::vector<KRLib::Ref<WaveMatrix>> matrices;
    std::array<XControl, XControls> xctrl{};
    std::array<float, AutomationParams> automationOffsets{}; // 0..1
    std::vector<ZEZuvu::BusMode> outputs;

private:
    // Items whose dependencies one addAll call has walked already, so that
    // a matrix mapping itself does not recurse forever.
    using Visited = std::unordered_set<const void*>;
    void addAllOf(const Wave* wave, Visited& visited);
    void addAllOf(const WaveMatrix* matrix, Visited& visited);
    void addAllOf(const Mapping& mapping, Visited& visited);
    void addAllOf(const Program* program, Visited& visited);
    void addAllOf(const Performance* performance, Visited& visited);
    void keepCurrent();
};

template <> KRLib::Ref<Program> Bank::find<Program>(const KRLib::URL& url) const;
template <> KRLib::Ref<Performance> Bank::find<Performance>(const KRLib::URL& url) const;
template <> KRLib::Ref<Wave> Bank::find<Wave>(const KRLib::URL& url) const;
template <> KRLib::Ref<WaveMatrix> Bank::find<WaveMatrix>(const KRLib::URL& url) const;

} // namespace QX
