#include "plugin/parameter.h"

#include <algorithm>
#include <cstdio>

namespace ZEZuvu {

double ParameterHandler::value(int i) const {
    if (auto p = parameter(i)) return p->normalized();
    return unregisteredParameterValue(i);
}

void ParameterHandler::value(int i, double x) {
    if (auto p = parameter(i))
        p->normalized(x);
    else
        unregisteredParameterValue(i, x);
}

KRLib::Ref<ParameterGroup> ParameterHandler::group(int i) const {
    if (auto p = parameter(i)) return p->group;
    return unregisteredParameterGroup(i);
}

std::vector<KRLib::Ref<ParameterGroup>> ParameterHandler::groups() const {
    std::vector<KRLib::Ref<ParameterGroup>> out;
    for (auto const& p : parameters())
        if (p && p->group && std::find(out.begin(), out.end(), p->group) == out.end()) out.push_back(p->group);
    return out;
}

std::string ParameterHandler::format(int i) const {
    if (auto p = parameter(i)) return p->str();
    return unregisteredParameterFormat(i);
}

std::string ParameterHandler::name(int i, NameFormat f) const {
    if (auto p = parameter(i)) {
        switch (f) {
        case Short: return p->shortName();
        case ShortFull: return p->shortFullName();
        case Long: return std::string(p->name());
        case Full: return p->fullName();
        }
    }
    return unregisteredParameterName(i, f);
}

std::string ParameterHandler::unregisteredParameterFormat(int i) const {
    double v = std::clamp(unregisteredParameterValue(i), -2147483648.0, 2147483647.0);
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string ParameterHandler::unregisteredParameterName(int i, NameFormat f) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, f == Short || f == ShortFull ? "Param%03d" : "Param %03d", i);
    std::string n = buf;
    if (f == ShortFull || f == Full)
        if (auto g = unregisteredParameterGroup(i)) n = g->shortName + n;
    return n;
}

} // namespace ZEZuvu
