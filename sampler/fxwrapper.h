#pragma once
// The model's holder of one effect unit: a send-effect slot or a sound's
// insert. An empty holder shares one placeholder unit, which the engine never
// runs: it asks `empty` before it makes or uses a processor.
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/ref.h"
#include "plugin/dsp/unit.h"

namespace QX {

struct UnitProcessor;

class FXWrapper : public KRLib::ModCounted {
public:
    using UnitPtr = std::shared_ptr<ZEZuvu::FX::Unit>;

    // Steps over the unit's parameters by position.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ZEZuvu::VParam;
        using difference_type = std::ptrdiff_t;
        using pointer = ZEZuvu::VParam*;
        using reference = ZEZuvu::VParam&;

        iterator() = default;
        iterator(ZEZuvu::FX::Unit* unit, std::uint64_t i) : unit_(unit), i_(i) {}
        reference operator*() const { return unit_->param(i_); }
        pointer operator->() const { return &unit_->param(i_); }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const iterator&) const = default;

    private:
        ZEZuvu::FX::Unit* unit_ = nullptr;
        std::uint64_t i_ = 0;
    };

    // The placeholder unit of every empty holder (a "Gloubi" unit).
    static const UnitPtr& dummy();
    // What absent insert parameters and pins stand for: "<none>", an integer
    // percent from 0 to 100 at 0. It is shared, so writes to it are ignored.
    static ZEZuvu::VParam& dummy_param();

    FXWrapper();
    explicit FXWrapper(UnitPtr unit);
    // Counters start at zero; a real unit is deep-copied, so copies never
    // share one.
    FXWrapper(const FXWrapper& o);
    FXWrapper& operator=(const FXWrapper& o);
    // The moved-from holder is left empty.
    FXWrapper(FXWrapper&& o) noexcept;
    FXWrapper& operator=(FXWrapper&& o) noexcept;
    ~FXWrapper() override;

    bool empty() const noexcept { return unit_ == dummy(); }
    // Both empty, or neither and the units equal.
    bool sameUnit(const FXWrapper& o) const;

    std::uint64_t num_params() const { return unit_->size(); }
    ZEZuvu::VParam& param(std::uint64_t i) { return unit_->param(i); }
    const ZEZuvu::VParam& param(std::uint64_t i) const { return unit_->param(i); }
    const std::string& tooltip(std::uint64_t i) const { return unit_->tooltip(i); }
    iterator begin() const { return iterator(unit_.get(), 0); }
    iterator end() const { return iterator(unit_.get(), unit_->size()); }

    ZEZuvu::FX::Unit& unit() { return *unit_; }
    const ZEZuvu::FX::Unit& unit() const { return *unit_; }
    // A processor reads the unit's effect: whoever runs one keeps this
    // reference with it, so replacing the unit in the model is safe.
    const UnitPtr& shared_unit() const noexcept { return unit_; }

    // A new processor of the unit's effect for a signal path (main thread).
    ZEZuvu::FX::ProcessorPtr newProcessor(const ZEZuvu::DSPContext& context) const;
    // The same with the unit it reads, for whoever runs it past the model.
    UnitProcessor newUnitProcessor(const ZEZuvu::DSPContext& context) const;

protected:
    // Sets the dry level of a real unit to 0, so that it outputs only its
    // wet signal.
    void dryOff();

private:
    UnitPtr unit_;
};

// A processor together with the unit whose effect it reads, which must live
// as long as the processor: the model may drop the unit at any time (a type
// switch, an undo, the editor's close), so whoever runs one keeps both.
struct UnitProcessor {
    FXWrapper::UnitPtr unit;
    ZEZuvu::FX::ProcessorPtr processor; // after the unit, so it goes first
    explicit operator bool() const noexcept { return bool(processor); }
};

} // namespace QX
