/*
 * Holds one effect unit by shared pointer and never lets that pointer become null: wherever there
 * is no real unit, the single placeholder from `dummy` stands in. Emptiness is a comparison with
 * that placeholder's address, so copying, moving and assigning all take care to pass on the
 * placeholder itself and never a clone of it. Real units are cloned on copy and handed over on
 * move.
 */
#include "sampler/fxwrapper.h"

#include <utility>

#include "plugin/param.h"

namespace QX {

namespace fxwrapper_detail {

using NoneParam = ZEZuvu::Param<std::int32_t, ZEZuvu::percent_type, ZEZuvu::simple_bounds<std::int32_t, 0, 100, 0>>;

// Every insert without a parameter returns the same object, so nothing that
// one editor writes may show up in another.
class ReadOnlyNone final : public ZEZuvu::_VParamImpl<NoneParam> {
public:
    ReadOnlyNone() : _VParamImpl(NoneParam(0), "<none>") {}
    // The three overrides that follow swallow writes, so the value stays 0.
    void value(const ZEZuvu::ValueVariant&) override {}
    void normalized(double) override {}
    void read(std::istream&) override {}
};

} // namespace fxwrapper_detail

const FXWrapper::UnitPtr& FXWrapper::dummy() {
    static const UnitPtr unit = ZEZuvu::FX::Unit::create(ZEZuvu::FX::Unit::Gloubi);
    return unit;
}

ZEZuvu::VParam& FXWrapper::dummy_param() {
    static fxwrapper_detail::ReadOnlyNone param;
    return param;
}

FXWrapper::FXWrapper() : unit_(dummy()) {}

// A null pointer becomes the placeholder, so the other methods can dereference the unit unchecked.
FXWrapper::FXWrapper(UnitPtr unit) : unit_(unit ? std::move(unit) : dummy()) {}

FXWrapper::FXWrapper(const FXWrapper& o)
    : KRLib::ModCounted(), unit_(o.empty() ? dummy() : o.unit_->clone()) {}

FXWrapper& FXWrapper::operator=(const FXWrapper& o) {
    if (this != &o) unit_ = o.empty() ? dummy() : o.unit_->clone();
    return *this;
}

// The exchange leaves the source on the placeholder, and its counters are read before they are
// cleared.
FXWrapper::FXWrapper(FXWrapper&& o) noexcept : KRLib::ModCounted(), unit_(std::exchange(o.unit_, dummy())) {
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
}

FXWrapper& FXWrapper::operator=(FXWrapper&& o) noexcept {
    if (this == &o) return *this;
    unit_ = std::exchange(o.unit_, dummy());
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
    return *this;
}

FXWrapper::~FXWrapper() = default;

// Once neither is empty, a shared unit is equal without comparing its contents.
bool FXWrapper::sameUnit(const FXWrapper& o) const {
    if (empty() || o.empty()) return empty() == o.empty();
    return unit_ == o.unit_ || *unit_ == *o.unit_;
}

ZEZuvu::FX::ProcessorPtr FXWrapper::newProcessor(const ZEZuvu::DSPContext& context) const {
    return unit_->effect().newProcessor(context);
}

UnitProcessor FXWrapper::newUnitProcessor(const ZEZuvu::DSPContext& context) const {
    return {unit_, newProcessor(context)};
}

void FXWrapper::dryOff() {
    // Without this test the write would reach the placeholder that all empty holders share.
    if (!empty()) unit_->dry().value(std::int32_t(0));
}

} // namespace QX
