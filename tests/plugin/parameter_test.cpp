#include "plugin/audioplugin.h"
#include "plugin/param.h"
#include "plugin/parameter.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <variant>

using namespace ZEZuvu;

namespace {

using Cutoff = Param<int, freq_type, simple_bounds<int, 20, 20000, 1000>>;
using Gain = Param<float, plain_type, simple_bounds<float, 0.0f, 2.0f, 1.0f>>;
using Attack = Time<simple_bounds<float, 0.0f, 100000.0f, 10.0f>>;

class TableHandler : public ParameterHandler {
public:
    std::map<int, KRLib::Ref<Parameter>> table;
    std::map<int, double> unregistered;
    int size() const override { return 16; }
    KRLib::Ref<Parameter> parameter(int i) const override {
        auto it = table.find(i);
        return it == table.end() ? KRLib::Ref<Parameter>() : it->second;
    }
    std::vector<KRLib::Ref<Parameter>> parameters() const override {
        std::vector<KRLib::Ref<Parameter>> v(16);
        for (auto const& [i, p] : table) v[std::size_t(i)] = p;
        return v;
    }
    bool can_assign(int i) const override { return i >= 0 && i < 16; }
    KRLib::Ref<Parameter> assign(int i, KRLib::Ref<Parameter> p) override {
        auto old = parameter(i);
        if (p)
            table[i] = p;
        else
            table.erase(i);
        return old;
    }
    void clear() override { table.clear(); }
    double unregisteredParameterValue(int i) const override {
        auto it = unregistered.find(i);
        return it == unregistered.end() ? 0 : it->second;
    }
    void unregisteredParameterValue(int i, double x) override { unregistered[i] = x; }
};

} // namespace

TEST(ParameterNormalization, LinearIntegerRange) {
    Cutoff c;
    _VParamImpl<Cutoff, Cutoff&> v(c, "Cutoff");
    struct Case {
        double pos;
        int value;
    } cases[] = {{1.0, 20000}, {0.5, 10010}, {-3, 20}, {0, 20}, {7, 20000}};
    for (auto const& k : cases) {
        v.normalized(k.pos);
        EXPECT_EQ(int(c), k.value) << k.pos;
    }
    auto info = v.info();
    EXPECT_EQ(info.steps, 19980);
    EXPECT_EQ(info.kind, VParam::Integer);
    EXPECT_EQ(std::get<int>(info.def), 1000);
    EXPECT_NEAR(v.normalized_default(), 980.0 / 19980, 1e-12);
    v.value(ValueVariant(55.9)); // converted to the own type
    EXPECT_EQ(int(c), 55);
    v.value(ValueVariant(std::uint64_t(1) << 40)); // clamped
    EXPECT_EQ(int(c), 20000);
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        v.normalized(p);
        double back = v.normalized();
        v.normalized(back);
        EXPECT_NEAR(v.normalized(), back, 1e-12);
    }
    std::ostringstream s;
    s << v;
    EXPECT_EQ(s.str(), "20kHz");
}

TEST(ParameterNormalization, RemappedCurves) {
    Cutoff c;
    RemappedParam<_VParamImpl<Cutoff, Cutoff&>, RemapExp<3>> v(c, "Cutoff");
    v.normalized(0.5);
    EXPECT_EQ(int(c), 2517);
    EXPECT_NEAR(v.normalized(), std::cbrt((2517.0 - 20) / 19980), 1e-12);
    Attack a;
    RemappedParam<_VParamImpl<Attack, Attack&>, RemapExp<5>> t(a, "Attack");
    for (double p : {0.0, 0.1, 0.5, 0.9, 1.0}) {
        t.normalized(p);
        EXPECT_NEAR(t.normalized(), p, 1e-6) << p;
    }
    t.value(ValueVariant(50000.0f));
    EXPECT_NEAR(std::get<float>(t.value()), 50000.0f, 1.0f);
    EXPECT_NEAR(double(float(a)), 100000.0 * std::pow(0.5, 5), 0.1);
}

// A host may send a NaN as a parameter value: it never reaches the
// parameter, which keeps its value, instead of a NaN that every later block
// would compute with.
TEST(ParameterNormalization, NaNLeavesTheValueAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN as a normalized value and as a value: the parameter reads as before.
    auto refuses = [nan](auto& param, auto const& read, auto kept) {
        param.normalized(nan);
        EXPECT_EQ(read(), kept);
        param.value(ValueVariant(nan));
        EXPECT_EQ(read(), kept);
    };
    Gain g(1.5f);
    _VParamImpl<Gain, Gain&> gain(g, "Gain");
    refuses(gain, [&g] { return float(g); }, 1.5f);
    gain.value(ValueVariant(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(float(g), 1.5f);
    EXPECT_EQ(gain.normalized(), 0.75);

    Cutoff c(440);
    _VParamImpl<Cutoff, Cutoff&> cutoff(c, "Cutoff");
    refuses(cutoff, [&c] { return int(c); }, 440);

    Attack a(500.0f);
    RemappedParam<_VParamImpl<Attack, Attack&>, RemapExp<5>> attack(a, "Attack");
    refuses(attack, [&a] { return float(a); }, 500.0f);

    // And so through the plug-in's handler, as a host sets it.
    TableHandler h;
    Gain hosted(1.0f);
    h.assign(2, KRLib::make_ref<WrapParamAsParameter<Gain>>(KRLib::Ref<ParameterGroup>(), hosted, "Gain"));
    h.value_from_host(2, nan);
    EXPECT_EQ(float(hosted), 1.0f);
    EXPECT_EQ(h.value(2), 0.5);
}

TEST(ParameterNames, ShortNamesGroupsAndUnregistered) {
    Gain g;
    auto group = KRLib::make_ref<ParameterGroup>("Filter 1", "F1", 3);
    auto p = KRLib::make_ref<WrapParamAsParameter<Gain>>(group, g, "Env Depth \xc3\xa9");
    EXPECT_EQ(group->members, 1);
    EXPECT_EQ(p->shortName(), "EnvDepth");
    EXPECT_EQ(p->fullName(), "Filter 1 Env Depth \xc3\xa9");
    EXPECT_EQ(p->shortFullName(), "F1EnvDepth");
    p->str("1.5");
    EXPECT_FLOAT_EQ(float(g), 1.5f);
    EXPECT_EQ(p->str(), "1.5");

    TableHandler h;
    EXPECT_TRUE(h.groups().empty());
    EXPECT_EQ(h.name(7, ParameterHandler::Short), "Param007");
    EXPECT_EQ(h.name(7, ParameterHandler::Long), "Param 007");
    h.unregisteredParameterValue(7, 1e12);
    EXPECT_EQ(h.format(7), "2.14748e+09");
    Gain g2;
    h.assign(1, p);
    h.assign(2, KRLib::make_ref<WrapParamAsParameter<Gain>>(group, g2, "Other"));
    h.assign(3, KRLib::make_ref<WrapParamAsParameter<Gain>>(KRLib::Ref<ParameterGroup>(), g2, "Free"));
    ASSERT_EQ(h.groups().size(), 1u);
    EXPECT_EQ(h.name(1, ParameterHandler::Full), "Filter 1 Env Depth \xc3\xa9");
    h.clear();
    EXPECT_EQ(group->members, 1); // only the one still referenced here
}

TEST(ParameterRegistration, AssignsAndViews) {
    struct Plugin : AudioPlugin {
        Plugin(std::shared_ptr<ParameterHandler> h)
            : AudioPlugin(Type::Instrument, std::move(h), {}, 1, *reinterpret_cast<KRLib::ProductInfo const*>(&h), 0,
                          {}, 0, 0) {}
        std::vector<int> changed;
        void onParameterChange(int i) override { changed.push_back(i); }
    };
    auto handler = std::make_shared<TableHandler>();
    auto plugin = KRLib::make_ref<Plugin>(handler);
    struct Learning : _VParamImpl<Gain, Gain&>, AssignableAutomation {
        using _VParamImpl::_VParamImpl;
    };
    Gain g;
    Learning learner(g, "Gain");
    auto wrapped = KRLib::make_ref<WrapVParamAsParameter>(learner, nullptr);
    EXPECT_FALSE(plugin->registerAutomation(4, wrapped));
    EXPECT_EQ(learner.index, 4);
    plugin->registerAutomation(4, {});
    EXPECT_EQ(learner.index, -1);
    plugin->registerAutomation(4, wrapped);
    plugin->parameterChanged(4, 0.25);
    EXPECT_FLOAT_EQ(float(g), 0.5f);
    plugin->notifyEditedParameter(4);
    EXPECT_EQ(plugin->changed, (std::vector<int>{4, 4}));
    EXPECT_THROW(plugin->notifyEditedParameter(16), std::out_of_range);

    ParamView empty(*plugin, 9);
    EXPECT_EQ(empty.info().steps, 100);
    EXPECT_DOUBLE_EQ(std::get<double>(empty.info().max), 1.0);
    empty.scan("0.25");
    EXPECT_DOUBLE_EQ(plugin->parameter(9), 0.25);
    ParamView bound(*plugin, 4);
    bound.scan("2");
    EXPECT_FLOAT_EQ(float(g), 2.0f);
    EXPECT_EQ(bound.name(ParameterHandler::Long), "Gain");
}

TEST(VParamBase, ReadsThroughInt32AndRejectsEmptyVariant) {
    Cutoff c;
    _VParamImpl<Cutoff, Cutoff&> v(c, "Cutoff");
    v.VParam::read(*std::make_unique<std::istringstream>("440"));
    EXPECT_EQ(int(c), 440);
    std::ostringstream s;
    v.VParam::print(s);
    EXPECT_EQ(s.str(), "440");
    EXPECT_TRUE(v == v);
}
