#include "ui/valuemodel.h"

namespace KRUi {

void ValueModel::value(Value const& v) {
    Value before = value();
    if (before == v) return;
    value0(v);
    notifyChange(value(), std::move(before));
}

void ValueModel::sendValue() { notifyChange(value(), Value()); }

void ValueModel::notifyChange(Value const& now, Value previous) {
    ValueModelEvent const e{this, Changed, &now, std::move(previous)};
    listeners_.notify(e);
}

void NumberModel::value0(Value const& v) {
    if (auto const* n = v.get<long long>()) {
        typeValue0(*n);
        return;
    }
    std::string const text = v.text();
    long long n = 0;
    if (!KRLib::try_lexical_convert(n, text)) throw KRLib::bad_lexical_cast(text);
    typeValue0(n);
}

void NumberModel::typeValue(long long v) {
    long long const clamped = v < minValue() ? minValue() : v < maxValue() ? v : maxValue();
    if (clamped == typeValue()) return;
    Value before = value();
    typeValue0(clamped);
    notifyChange(value(), std::move(before));
}

ProxyNumberModel::ProxyNumberModel(std::shared_ptr<NumberModel> wrapped) : wrapped_(std::move(wrapped)) {
    if (!wrapped_) throw std::invalid_argument("no model");
    listen();
}

ProxyNumberModel::ProxyNumberModel(ProxyNumberModel&& o) noexcept
    : wrapped_(std::move(o.wrapped_)), busy_(o.busy_) {
    // The listener captured the old proxy, so the new one listens afresh.
    o.registration_.release();
    if (wrapped_) listen();
}

void ProxyNumberModel::listen() {
    registration_ = wrapped_->addChangeListener([this](ValueModelEvent const&) {
        if (busy_) return;
        Value const now(typeValue());
        notifyChange(now, now);
    });
}

void ProxyNumberModel::typeValue0(long long n) {
    bool const was = std::exchange(busy_, true);
    struct Restore {
        bool& flag;
        bool was;
        ~Restore() { flag = was; }
    } restore{busy_, was};
    wrapped_->typeValue(n);
}

} // namespace KRUi
