#pragma once
// Reference-counted, type-erased callable. The body has an atomic count, so
// copies may be dropped on different threads.
#include <functional>
#include <type_traits>
#include <utility>

#include "foundation/ref.h"

namespace KRLib {

template <class Signature> class invokable_impl;

template <class R, class... Args>
class invokable_impl<R(Args...)> : public AtomicRefCounted {
public:
    virtual R operator()(Args... args) = 0;
};

template <class F, class Signature> class invokable_impl_wrapper;

template <class F, class R, class... Args>
class invokable_impl_wrapper<F, R(Args...)> final : public invokable_impl<R(Args...)> {
public:
    explicit invokable_impl_wrapper(F f) : f_(std::move(f)) {}
    R operator()(Args... args) override {
        if constexpr (std::is_void_v<R>) std::invoke(f_, std::forward<Args>(args)...);
        else return std::invoke(f_, std::forward<Args>(args)...);
    }

private:
    F f_;
};

template <class Signature> class invokable;

template <class R, class... Args>
class invokable<R(Args...)> {
public:
    using body_type = invokable_impl<R(Args...)>;

    invokable() noexcept = default;
    invokable(std::nullptr_t) noexcept {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, invokable> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    invokable(F&& f) : body_(new invokable_impl_wrapper<std::decay_t<F>, R(Args...)>(std::forward<F>(f))) {}

    R operator()(Args... args) const { return (*body_)(std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return bool(body_); }
    const Ref<body_type>& body() const noexcept { return body_; }

private:
    Ref<body_type> body_;
};

} // namespace KRLib
