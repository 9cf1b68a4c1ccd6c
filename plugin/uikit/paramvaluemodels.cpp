/*
 * Maps a variant parameter to integer positions and back for the number widgets, and takes edits
 * as another parameter, a position, a variant or text. Position edits pass through typeValue0,
 * which checks its result against position.
 */
#include "plugin/uikit/paramvaluemodels.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::Uix {

long long VParamModel::position(ValueVariant const& v) const {
    return std::visit(
        [this](auto x) -> long long {
            using X = decltype(x);
            if constexpr (std::is_floating_point_v<X>) {
                // A value that is no number (a parameter without a range) sits at 0.
                double const p = std::trunc(double(x) * double(unsigned(param().info().steps)));
                if (std::isnan(p)) return 0;
                // Casting a double beyond long long is undefined, so infinities and huge products
                // stop at 9.2e18.
                return (long long)(std::clamp(p, -9.2e18, 9.2e18));
            } else {
                return (long long)(x);
            }
        },
        v);
}

void VParamModel::typeValue0(long long pos) {
    ValueVariant v = param().value();
    std::visit(
        [&](auto& alt) {
            using X = std::decay_t<decltype(alt)>;
            if constexpr (std::is_floating_point_v<X>) {
                X const v = X(X(pos) / X(unsigned(param().info().steps)));
                // With 100 steps, position 29 divides to the double 0.29, which reads back as 28;
                // one step up reads as 29.
                alt = detail::nearest_reading_back(pos, v, [this](X x) { return position(ValueVariant(x)); });
            } else {
                alt = X(pos);
            }
        },
        v);
    param().value(v);
}

void VParamModel::value0(KRUi::Value const& v) {
    if (auto const* other = v.get<VParamRef>()) {
        if (other->param && other->param != &param()) param().value(other->param->value());
        return;
    }
    // Bare integers are positions, not parameter values. Both types are asked for because int64_t
    // is not long long on every platform.
    if (auto const* pos = v.get<std::int64_t>()) return typeValue0(*pos);
    if (auto const* pos = v.get<long long>()) return typeValue0(*pos);
    if (auto const* variant = v.get<ValueVariant>()) return param().value(*variant);
    std::istringstream in(v.text());
    param().read(in);
}

} // namespace ZEZuvu::Uix
