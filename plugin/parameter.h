#pragma once
// Parameters as the host sees them: reference-counted VParams with names and
// a group, registered at host automation indices, and the handler that owns
// the table of those indices.
#include "foundation/ref.h"
#include "plugin/vparam.h"

#include <string>
#include <vector>

namespace ZEZuvu {

struct ParameterGroup : KRLib::RefCountedT<int, int> {
    ParameterGroup(std::string n, std::string sn, int i) : name(std::move(n)), shortName(std::move(sn)), id(i) {}
    std::string name;
    std::string shortName;
    int id;
    int members = 0; // live parameters of the group
};

class Parameter : public KRLib::RefCountedT<int, int>, public VParam {
public:
    explicit Parameter(KRLib::Ref<ParameterGroup> g = {}) : group(std::move(g)) {
        if (group) ++group->members;
    }
    ~Parameter() override {
        if (group) --group->members;
    }
    virtual std::string shortName() const { return std::string(name()); }
    // Called with the index on registration and with -1 on removal.
    virtual void onAssigned(int index) {}

    std::string fullName() const { return group ? group->name + " " + std::string(name()) : std::string(name()); }
    std::string shortFullName() const { return group ? group->shortName + shortName() : shortName(); }
    std::string str() const {
        std::ostringstream s;
        print(s);
        return s.str();
    }
    void str(std::string const& text) {
        std::istringstream s(text);
        read(s);
    }

    KRLib::Ref<ParameterGroup> group;
};

// Lets a VParam learn its host automation index.
struct AssignableAutomation {
    int index = -1;
    void assigned(int i) {
        if (i == -2) return;
        index = i < -1 ? -1 : i;
    }
};

// A Parameter that holds a VParam implementation by value.
template <typename VP>
class ParameterImpl : public Parameter {
public:
    template <typename... A>
    ParameterImpl(KRLib::Ref<ParameterGroup> g, A&&... args) : Parameter(std::move(g)), vp_(std::forward<A>(args)...) {
        for (char c : vp_.name())
            if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') &&
                static_cast<unsigned char>(c) < 0x80)
                short_ += c;
    }
    std::unique_ptr<VParam> copy() const override { return vp_.copy(); }
    std::string_view name() const override { return vp_.name(); }
    ValueVariant value() const override { return vp_.value(); }
    ValueVariant default_value() const override { return vp_.default_value(); }
    void value(ValueVariant const& v) override { vp_.value(v); }
    Info info() const override { return vp_.info(); }
    double normalized() const override { return vp_.normalized(); }
    void normalized(double x) override { vp_.normalized(x); }
    double normalized_default() const override { return vp_.normalized_default(); }
    void print(std::ostream& out) const override { vp_.print(out); }
    void read(std::istream& in) override { vp_.read(in); }
    std::string shortName() const override { return short_; }
    VP& impl() { return vp_; }

private:
    VP vp_;
    std::string short_;
};

template <typename P>
using WrapParamAsParameter = ParameterImpl<_VParamImpl<P, P&>>;

template <typename P, typename R>
using RemappedParameter = ParameterImpl<RemappedParam<_VParamImpl<P, P&>, R>>;

// Forwards to a VParam that outlives it.
class WrapVParamAsParameter : public Parameter {
public:
    WrapVParamAsParameter(VParam& vp, ParameterGroup* g) : Parameter(KRLib::Ref<ParameterGroup>(g)), vp_(vp) {}
    std::unique_ptr<VParam> copy() const override { return vp_.copy(); }
    std::string_view name() const override { return vp_.name(); }
    ValueVariant value() const override { return vp_.value(); }
    ValueVariant default_value() const override { return vp_.default_value(); }
    void value(ValueVariant const& v) override { vp_.value(v); }
    Info info() const override { return vp_.info(); }
    double normalized() const override { return vp_.normalized(); }
    void normalized(double x) override { vp_.normalized(x); }
    double normalized_default() const override { return vp_.normalized_default(); }
    void onAssigned(int index) override {
        if (auto* a = dynamic_cast<AssignableAutomation*>(&vp_)) a->assigned(index);
    }

private:
    VParam& vp_;
};

class ParameterHandler {
public:
    enum NameFormat : int { Short = 0, ShortFull = 1, Long = 2, Full = 3 };

    virtual ~ParameterHandler() = default;
    virtual int size() const = 0;
    virtual KRLib::Ref<Parameter> parameter(int index) const = 0;
    virtual double value(int index) const;
    virtual void value(int index, double normalized);
    virtual void value_from_host(int index, double normalized) { value(index, normalized); }
    virtual KRLib::Ref<ParameterGroup> group(int index) const;
    virtual std::vector<KRLib::Ref<Parameter>> parameters() const = 0;
    virtual std::vector<KRLib::Ref<ParameterGroup>> groups() const;
    virtual std::string format(int index) const;
    virtual std::string name(int index, NameFormat format) const;
    virtual bool can_assign(int index) const = 0;
    virtual KRLib::Ref<Parameter> assign(int index, KRLib::Ref<Parameter> p) = 0;
    virtual KRLib::Ref<Parameter> remove(int index) { return assign(index, {}); }
    virtual void clear() = 0;
    virtual std::string unregisteredParameterFormat(int index) const;
    virtual double unregisteredParameterValue(int index) const { return 0; }
    virtual void unregisteredParameterValue(int index, double) {}
    virtual std::string unregisteredParameterName(int index, NameFormat format) const;
    virtual KRLib::Ref<ParameterGroup> unregisteredParameterGroup(int index) const { return {}; }
};

} // namespace ZEZuvu
