#pragma once
// Observable models of one value, the integer model with its range, the
// generic models over variables and accessors that bindings are made of,
// and the proxy that shows a number model through a curve. Main thread only.
#include "foundation/notifications.h"
#include "ui/baseobject.h"
#include "ui/value.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace KRUi {

class ValueModel;

struct ValueModelEvent {
    ValueModel* sender = nullptr;
    Event::Code code = 0;
    Value const* value = nullptr; // the new value
    Value previous;               // empty when the sender has none
};

class ValueModel {
public:
    static constexpr Event::Code Changed = Event::code("VALUCHNG");
    using Listeners = KRLib::Notifications<ValueModelEvent const&>;

    ValueModel() = default;
    ValueModel(ValueModel const&) = delete;
    ValueModel& operator=(ValueModel const&) = delete;
    virtual ~ValueModel() = default;

    virtual Value value() const = 0;
    virtual Value defaultValue() const = 0;
    // Stores and notifies "VALUCHNG" unless the value equals the current one.
    virtual void value(Value const& v);
    virtual void value0(Value const& v) = 0;

    // The data changed behind the model's back.
    void sendValue();
    template <class F>
    KRLib::notification_registration addChangeListener(F&& f) {
        return listeners_.add([f = std::forward<F>(f)](ValueModelEvent const& e) mutable {
            if (e.code == Changed) f(e);
        });
    }
    Listeners& listeners() noexcept { return listeners_; }

protected:
    void notifyChange(Value const& now, Value previous);

private:
    Listeners listeners_;
};

class NumberModel : public ValueModel {
public:
    using ValueModel::value;
    Value value() const override { return Value(typeValue()); }
    Value defaultValue() const override { return Value(defaultTypeValue()); }
    // Does not clamp: a number, or a text read with its base prefix.
    void value0(Value const& v) override;

    virtual long long minValue() const = 0;
    virtual long long maxValue() const = 0;
    virtual long long defaultTypeValue() const = 0;
    virtual long long typeValue() const = 0;
    // Clamps into the range, then stores and notifies when it changed.
    virtual void typeValue(long long v);
    virtual void typeValue0(long long v) = 0;
};

// Write policies of bindings.
struct readwrite_op {
    template <class T, class V>
    static void assign(T& target, V&& v) {
        target = std::forward<V>(v);
    }
};
struct readonly_op {
    template <class T, class V>
    [[noreturn]] static void assign(T&, V&&) {
        throw std::runtime_error("read-only value");
    }
};

// A getter and a setter that together behave like a variable.
template <class G, class S>
struct get_set_wrapper {
    using value_type = std::remove_cvref_t<std::invoke_result_t<G const&>>;
    G getter;
    S setter;
    value_type read() const { return getter(); }
    void write(value_type v) const { setter(std::move(v)); }
};
template <class G, class S>
get_set_wrapper<std::decay_t<G>, std::decay_t<S>> make_get_set(G&& g, S&& s) {
    return {std::forward<G>(g), std::forward<S>(s)};
}

// A callable that finds the variable anew on every access.
template <class F, class Op = readwrite_op>
struct ref_call_wrapper {
    using value_type = std::remove_cvref_t<std::invoke_result_t<F const&>>;
    F call;
    value_type read() const { return call(); }
    void write(value_type v) const { Op::assign(call(), std::move(v)); }
};

namespace detail {
template <class A>
struct accessor {
    using value_type = A;
    static value_type read(A const& a) { return a; }
    static void write(A& a, value_type v) { a = std::move(v); }
};
template <class T>
struct accessor<T&> {
    using value_type = std::remove_const_t<T>;
    static value_type read(T& a) { return a; }
    static void write(T& a, value_type v) {
        if constexpr (std::is_const_v<T>) readonly_op::assign(a, std::move(v));
        else a = std::move(v);
    }
};
template <class T>
struct accessor<std::reference_wrapper<T>> : accessor<T&> {
    static auto read(std::reference_wrapper<T> const& a) { return accessor<T&>::read(a.get()); }
    static void write(std::reference_wrapper<T>& a, typename accessor<T&>::value_type v) {
        accessor<T&>::write(a.get(), std::move(v));
    }
};
template <class G, class S>
struct accessor<get_set_wrapper<G, S>> {
    using W = get_set_wrapper<G, S>;
    using value_type = typename W::value_type;
    static value_type read(W const& a) { return a.read(); }
    static void write(W& a, value_type v) { a.write(std::move(v)); }
};
template <class F, class Op>
struct accessor<ref_call_wrapper<F, Op>> {
    using W = ref_call_wrapper<F, Op>;
    using value_type = typename W::value_type;
    static value_type read(W const& a) { return a.read(); }
    static void write(W& a, value_type v) { a.write(std::move(v)); }
};
} // namespace detail

template <class A>
class NumberModelImpl : public NumberModel {
public:
    using access = detail::accessor<A>;
    using value_type = typename access::value_type;

    template <class U>
    NumberModelImpl(U&& accessor, long long min, long long max, long long def)
        : accessor_(std::forward<U>(accessor)), min_(min), max_(max), default_(def) {}

    using NumberModel::value;
    using NumberModel::typeValue;
    Value value() const override { return Value(access::read(accessor_)); }
    Value defaultValue() const override { return Value(value_type{}); }
    void value0(Value const& v) override { access::write(accessor_, detail::unpack<value_type>(v)); }
    long long minValue() const override { return min_; }
    long long maxValue() const override { return max_; }
    long long defaultTypeValue() const override { return default_; }
    long long typeValue() const override { return static_cast<long long>(access::read(accessor_)); }
    void typeValue0(long long n) override {
        if constexpr (std::is_same_v<value_type, bool>) access::write(accessor_, n != 0);
        else access::write(accessor_, static_cast<value_type>(n));
    }

private:
    A accessor_;
    long long min_;
    long long max_;
    long long default_;
};

template <class T>
class SimpleModel : public ValueModel {
public:
    using access = detail::accessor<T>;
    using value_type = typename access::value_type;

    template <class U>
    explicit SimpleModel(U&& held) : held_(std::forward<U>(held)) {}
    SimpleModel() requires std::is_default_constructible_v<T> = default;

    using ValueModel::value;
    Value value() const override { return Value(access::read(held_)); }
    Value defaultValue() const override { return Value(value_type{}); }
    void value0(Value const& v) override {
        if constexpr (std::is_same_v<value_type, Value>) access::write(held_, v);
        else access::write(held_, detail::unpack<value_type>(v));
    }

private:
    T held_;
};

template <class G, class S>
auto wrap_get_set(G&& getter, S&& setter) {
    auto w = make_get_set(std::forward<G>(getter), std::forward<S>(setter));
    return std::make_shared<SimpleModel<decltype(w)>>(std::move(w));
}

template <class F>
auto wrap_ref(F&& f, long long min, long long max, long long def) {
    using W = ref_call_wrapper<std::decay_t<F>>;
    return std::make_shared<NumberModelImpl<W>>(W{std::forward<F>(f)}, min, max, def);
}

// Forwards to a wrapped number model; changes made directly on the wrapped
// model reach the proxy's listeners too, those made through the proxy once.
class ProxyNumberModel : public NumberModel {
public:
    explicit ProxyNumberModel(std::shared_ptr<NumberModel> wrapped);
    ProxyNumberModel(ProxyNumberModel&& o) noexcept;

    using NumberModel::value;
    using NumberModel::typeValue;
    Value value() const override { return wrapped_->value(); }
    Value defaultValue() const override { return wrapped_->defaultValue(); }
    void value(Value const& v) override { wrapped_->value(v); }
    long long minValue() const override { return wrapped_->minValue(); }
    long long maxValue() const override { return wrapped_->maxValue(); }
    long long defaultTypeValue() const override { return wrapped_->defaultTypeValue(); }
    long long typeValue() const override { return wrapped_->typeValue(); }
    void typeValue0(long long n) override;
    std::shared_ptr<NumberModel> const& wrapped() const noexcept { return wrapped_; }

private:
    void listen();

    std::shared_ptr<NumberModel> wrapped_;
    KRLib::notification_registration registration_;
    bool busy_ = false;
};

// An exponential curve t^k over a range, as the sound editors use (k = 3, 5).
struct PowerCurve {
    double power;
    double forward(double t) const { return std::pow(t, power); }
    // The inverse power in single precision, as the editors always had it.
    double inverse(double t) const { return std::pow(t, double(float(1.0 / power))); }
};

template <class Curve>
struct RemapWrapper {
    Curve curve;
    long long forward(long long x, long long min, long long max) const { return map(x, min, max, false); }
    long long inverse(long long v, long long min, long long max) const { return map(v, min, max, true); }

private:
    long long map(long long x, long long min, long long max, bool back) const {
        if (max == min) return min;
        double const span = double(max) - double(min);
        double t = (double(x) - double(min)) / span;
        if (!(min == 0 && max == 1)) t = std::clamp(t, 0.0, 1.0);
        double const r = back ? curve.inverse(t) : curve.forward(t);
        return min + static_cast<long long>(span * r);
    }
};

template <class R>
class RemappedNumberModel : public ProxyNumberModel {
public:
    RemappedNumberModel(std::shared_ptr<NumberModel> wrapped, R remap)
        : ProxyNumberModel(std::move(wrapped)), remap_(std::move(remap)) {}

    using ProxyNumberModel::value;
    Value value() const override { return Value(typeValue()); }
    Value defaultValue() const override { return Value(defaultTypeValue()); }
    long long typeValue() const override { return remap_.inverse(ProxyNumberModel::typeValue(), minValue(), maxValue()); }
    long long defaultTypeValue() const override {
        return remap_.inverse(ProxyNumberModel::defaultTypeValue(), minValue(), maxValue());
    }
    void typeValue(long long v) override { ProxyNumberModel::typeValue(remap_.forward(v, minValue(), maxValue())); }

private:
    R remap_;
};

} // namespace KRUi
