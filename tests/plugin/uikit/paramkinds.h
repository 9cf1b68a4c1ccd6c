#pragma once
// Host parameters of every kind a widget binds to: a gain (continuous), a
// transposition (indexed), a switch (boolean) and a level (reached as a
// variant), and the table a plug-in keeps them in.
#include "plugin/audioplugin.h"
#include "plugin/param.h"

#include <cstdint>
#include <ratio>
#include <vector>

namespace paramkinds {

using namespace ZEZuvu;

using Gain = Param<float, db_type, RatioBounds<float, std::ratio<0>, std::ratio<2>, std::ratio<1>>>;
using Transpose = Param<std::int8_t, plain_type, simple_bounds<std::int8_t, -48, 48, 0>>;
using Switch = Param<bool, bool_traits, simple_bounds<bool, false, true, false>>;
using Level = Param<float, level_type, RatioBounds<float, std::ratio<-1>, std::ratio<1>, std::ratio<0>>>;

class Table final : public ParameterHandler {
public:
    int size() const override { return int(list.size()); }
    KRLib::Ref<Parameter> parameter(int i) const override {
        return i >= 0 && i < size() ? list[std::size_t(i)] : KRLib::Ref<Parameter>();
    }
    std::vector<KRLib::Ref<Parameter>> parameters() const override { return list; }
    bool can_assign(int) const override { return true; }
    KRLib::Ref<Parameter> assign(int i, KRLib::Ref<Parameter> p) override {
        if (std::size_t(i) >= list.size()) list.resize(std::size_t(i) + 1);
        list[std::size_t(i)] = p;
        return p;
    }
    void clear() override { list.clear(); }
    std::vector<KRLib::Ref<Parameter>> list;
};

} // namespace paramkinds
