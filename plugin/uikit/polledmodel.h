#pragma once
// Polled value models: a toolkit value model whose change notification
// comes from polling. The model keeps its own value, range and setters (a
// widget reads and writes the underlying data directly); the wrapper keeps
// the value its listeners heard last and, whenever its source polls, reads
// again and sends "VALUCHNG" only when the value really differs.
//
// Sources: an idle poll source (a change counter; plugin/pollsource.h) or
// any listener list whose every event triggers a poll (the editor's state
// events, the file browser's events, a plain KRLib::Notifications).
// Main thread only; polling models go before their source.
#include "foundation/notifications.h"
#include "plugin/pollsource.h"
#include "ui/valuemodel.h"

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace ZEZuvu {

// A source whose listeners are added with `add(callable)` (returning the
// registration key), as KRLib::Notifications does.
template <class S>
concept NotifyingSource = !std::derived_from<S, PollSource> && requires(S& s) {
    { s.add([](auto&&...) {}) } -> std::convertible_to<KRLib::notification_key>;
};

// The binding of one model to one source; `poll` stays open.
template <class S>
class BasicPolledModel;

template <>
class BasicPolledModel<PollSource> : public PolledModel {
public:
    explicit BasicPolledModel(PollSource& source) : source_(&source) { source_->bind(this); }
    BasicPolledModel(BasicPolledModel const&) = delete;
    BasicPolledModel& operator=(BasicPolledModel const&) = delete;
    ~BasicPolledModel() override { source_->unbind(this); }
    PollSource& source() const noexcept { return *source_; }

private:
    PollSource* source_;
};

template <NotifyingSource S>
class BasicPolledModel<S> : public PolledModel {
public:
    explicit BasicPolledModel(S& source) : registration_(source.add([this](auto&&...) { this->poll(); })) {}
    BasicPolledModel(BasicPolledModel const&) = delete;
    BasicPolledModel& operator=(BasicPolledModel const&) = delete;

private:
    KRLib::notification_registration registration_;
};

// A model that compares its position rather than its value (the value of a
// parameter model holds the parameter object, which never differs) says so
// with `static constexpr bool polled_by_position = true`.
template <class M>
concept PolledByPosition = requires {
    requires M::polled_by_position;
    { std::declval<M const&>().typeValue() } -> std::convertible_to<long long>;
};

namespace detail {
template <class M>
KRUi::Value poll(M const& model) {
    if constexpr (PolledByPosition<M>) return KRUi::Value(static_cast<long long>(model.typeValue()));
    else return model.value();
}
} // namespace detail

// Every poll source binds through the one interface.
template <class S>
using polled_source_t = std::conditional_t<std::derived_from<S, PollSource>, PollSource, S>;

template <class M, class S>
class PollingValueModel : public M, public BasicPolledModel<polled_source_t<S>> {
public:
    using Source = polled_source_t<S>;

    // Builds the model from the arguments, binds to the source, then reads
    // the first value: only changes after construction are reported. When
    // the first read throws, the binding is undone before the error leaves.
    template <class... Args>
    explicit PollingValueModel(Source& source, Args&&... args)
        : M(std::forward<Args>(args)...), BasicPolledModel<Source>(source), cache_(detail::poll(model())),
          heard_(this->listeners().add([this](KRUi::ValueModelEvent const& e) { this->heard(e); })) {}

    // Reads again; tells the model's listeners when the value differs from
    // the one they heard last (an empty and a non-empty value differ).
    void poll() override {
        KRUi::Value now = detail::poll(model());
        KRUi::Value before = std::exchange(cache_, std::move(now));
        if (before == cache_) return;
        if constexpr (PolledByPosition<M>) {
            // Its listeners hear its value, as a change made through the
            // model tells them: a field shows that value's text, not the
            // position polling compares.
            KRUi::Value const value = model().value();
            KRUi::ValueModelEvent const e{this, KRUi::ValueModel::Changed, &value, std::move(before)};
            this->listeners().notify(e);
        } else {
            KRUi::ValueModelEvent const e{this, KRUi::ValueModel::Changed, &cache_, std::move(before)};
            this->listeners().notify(e);
        }
    }

    KRUi::Value const& cached() const noexcept { return cache_; }
    M& model() noexcept { return *this; }
    M const& model() const noexcept { return *this; }

private:
    // The cache holds what the listeners heard last. A change that the
    // model itself told them (its setter, its owner's sendValue) becomes
    // the value the next poll compares with: data put back before that
    // poll is then seen as the change it is, and the setter's own change
    // is not told twice. Listening first, the cache is current before any
    // other listener runs.
    void heard(KRUi::ValueModelEvent const& e) {
        if (e.code != KRUi::ValueModel::Changed || e.value == &cache_) return;
        if constexpr (PolledByPosition<M>) cache_ = detail::poll(model());
        else cache_ = e.value ? *e.value : detail::poll(model());
    }

    KRUi::Value cache_;
    KRLib::notification_registration heard_;
};

// The wrapper of a copy of the model, polled by an idle (or any) poll source.
template <class M>
std::shared_ptr<PollingValueModel<M, PollSource>> bind_polled(PollSource& source, std::shared_ptr<M> const& model) {
    static_assert(std::copy_constructible<M>, "the polled model is a copy of the given one");
    return std::make_shared<PollingValueModel<M, PollSource>>(source, *model);
}

// The wrapper of a copy of the model, polled on every event of the source.
template <class M, class... Event>
std::shared_ptr<PollingValueModel<M, KRLib::Notifications<Event...>>>
bind_notified(KRLib::Notifications<Event...>& source, std::shared_ptr<M> const& model) {
    static_assert(std::copy_constructible<M>, "the polled model is a copy of the given one");
    return std::make_shared<PollingValueModel<M, KRLib::Notifications<Event...>>>(source, *model);
}

} // namespace ZEZuvu
