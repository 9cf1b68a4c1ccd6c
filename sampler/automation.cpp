#include "sampler/automation.h"

#include <stdexcept>

namespace QX {

Automation::Automation(int size) : size_(size < 0 ? 0 : size > kHostParameters ? kHostParameters : size) {}

KRLib::Ref<ZEZuvu::Parameter> Automation::parameter(int index) const {
    if (index < 0 || index >= size_) return {};
    return assigned_[std::size_t(index)];
}

std::vector<KRLib::Ref<ZEZuvu::Parameter>> Automation::parameters() const {
    return {assigned_.begin(), assigned_.begin() + size_};
}

KRLib::Ref<ZEZuvu::Parameter> Automation::assign(int index, KRLib::Ref<ZEZuvu::Parameter> p) {
    if (!can_assign(index)) throw std::out_of_range("invalid index");
    std::swap(assigned_[std::size_t(index)], p);
    return p;
}

void Automation::clear() {
    for (auto& p : assigned_) p = {};
}

double Automation::unregisteredParameterValue(int index) const {
    if (index < 0 || index >= size_) return 0;
    return values_[std::size_t(index)];
}

void Automation::unregisteredParameterValue(int index, double x) {
    if (index < 0 || index >= size_) return;
    values_[std::size_t(index)] = float(x < 0 ? 0 : x > 1 ? 1 : x);
}

float const* Automation::value_at(int i) const {
    if (i < 0 || i >= size_) throw std::out_of_range("invalid index");
    return &values_[std::size_t(i)];
}

} // namespace QX
