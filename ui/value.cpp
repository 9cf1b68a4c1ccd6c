#include "ui/value.h"

namespace KRUi {

void Value::copyFrom(Value const& o) {
    switch (o.state_) {
    case InPlace:
        o.content()->clone(storage_);
        state_ = InPlace;
        break;
    case OnHeap:
        heap_ = o.heap_->clone(nullptr);
        state_ = OnHeap;
        break;
    default: state_ = Empty;
    }
}

void Value::moveFrom(Value& o) noexcept {
    switch (o.state_) {
    case InPlace:
        o.content()->move(storage_);
        state_ = InPlace;
        o.reset();
        break;
    case OnHeap:
        heap_ = o.heap_;
        state_ = OnHeap;
        o.state_ = Empty;
        break;
    default: state_ = Empty;
    }
}

void Value::reset() noexcept {
    if (state_ == InPlace) content()->~Content();
    else if (state_ == OnHeap) delete heap_;
    state_ = Empty;
}

std::string Value::text() const {
    if (empty()) return {};
    KRLib::detail::classic_ostringstream out;
    content()->print(out);
    return std::move(out).str();
}

} // namespace KRUi
