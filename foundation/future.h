#pragma once
// One-shot asynchronous results for cooperative work on one thread.
//
// A Promise produces, the linked Future consumes. A continuation attached to
// an available future runs at once on the caller's stack and allocates
// nothing; one attached to a pending future is queued on the current
// scheduler when the promise is fulfilled, behind everything queued before.
// Nothing here is locked: a chain of futures belongs to the thread whose
// scheduler is current. This is the render path's machinery.
#include "foundation/scheduler.h"
#include "foundation/taskpool.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace KRLib::Async {

template <typename... T> class Future;
template <typename... T> class Promise;
template <typename F, typename... T> class Continuation;

struct _exception_future_marker {};

// The leading value of a step's future in `repeat`.
enum class StopIteration : std::uint8_t { no = 0, yes = 1 };

// The failure of a future whose promise went away without a result.
class broken_promise : public std::logic_error {
public:
    broken_promise() : std::logic_error("broken promise") {}
};

// The failure of `finally` when both the input and the callable failed: a
// nested exception carrying the callable's exception, which keeps the
// input's exception (and its message) too.
class finally_error : public std::runtime_error, public std::nested_exception {
public:
    // Call while the callable's exception is being handled.
    explicit finally_error(std::exception_ptr input);
    const std::exception_ptr& input() const noexcept { return input_; }
private:
    std::exception_ptr input_;
};

namespace detail {
std::string messageOf(const std::exception_ptr& exception);
std::exception_ptr brokenPromise() noexcept;
// Reports an unread failure unless it is a broken promise (nobody waited).
void reportUnread(std::exception_ptr exception) noexcept;
std::exception_ptr finallyFailure(std::exception_ptr callable, std::exception_ptr input) noexcept;
} // namespace detail

inline finally_error::finally_error(std::exception_ptr input)
    : std::runtime_error(detail::messageOf(input)), input_(std::move(input)) {}

// The result slot: pending, then the values or an exception, then invalid
// once taken.
template <typename... T>
struct FutureState {
    enum Tag : std::int32_t { invalid = 0, pending = 1, value = 2, exception = 3 };

    std::int32_t tag = pending;
    // The values are the live member with tag 2; otherwise the exception
    // pointer is, null unless tag 3.
    union {
        std::tuple<T...> values;
        std::exception_ptr error;
    };

    FutureState() noexcept : error() {}
    explicit FutureState(Tag t) noexcept : tag(t), error() {}
    FutureState(FutureState&& other) noexcept : error() { take(other); }
    FutureState& operator=(FutureState&& other) noexcept {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    ~FutureState() {
        if (tag == value) values.~tuple();
        else error.~exception_ptr();
    }

    bool available() const noexcept { return tag == value || tag == exception; }
    bool failed() const noexcept { return tag == exception; }

    template <typename... A>
    void set(A&&... a) {
        if (tag != pending) throw std::logic_error("Promise already satisfied");
        error.~exception_ptr();
        try {
            new (&values) std::tuple<T...>(std::forward<A>(a)...);
        } catch (...) {
            new (&error) std::exception_ptr();
            throw;
        }
        tag = value;
    }
    void set_exception(std::exception_ptr e) {
        if (tag != pending) throw std::logic_error("Promise already satisfied");
        error = std::move(e);
        tag = exception;
    }
    std::tuple<T...> take_values() {
        std::tuple<T...> out(std::move(values));
        clear();
        return out;
    }
    std::exception_ptr take_exception() noexcept {
        std::exception_ptr out(std::move(error));
        clear();
        return out;
    }

private:
    // Leaves the state invalid, with a null exception pointer live.
    void clear() noexcept {
        if (tag == value) {
            values.~tuple();
            new (&error) std::exception_ptr();
        } else {
            error = nullptr;
        }
        tag = invalid;
    }
    // Expects this state cleared (a null exception pointer live).
    void take(FutureState& other) noexcept {
        tag = other.tag;
        if (tag == value) {
            error.~exception_ptr();
            new (&values) std::tuple<T...>(std::move(other.values));
        } else {
            error = std::move(other.error);
        }
        other.clear();
    }
};

template <typename T> struct IsFuture : std::false_type {};
template <typename... T> struct IsFuture<Future<T...>> : std::true_type {};

// Turns a call into a future: a future result unchanged, a plain value as a
// ready future of it, nothing as a ready Future<>, a throw as a failure.
template <typename R>
struct futurize {
    using type = Future<R>;
    using promise_type = Promise<R>;
    template <typename F, typename... A>
    static type apply(F&& f, A&&... a) noexcept;
    template <typename F, typename Tuple>
    static type apply_tuple(F&& f, Tuple&& t) noexcept;
    static type make_exception_future(std::exception_ptr e) noexcept;
};

template <>
struct futurize<void> {
    using type = Future<>;
    using promise_type = Promise<>;
    template <typename F, typename... A>
    static type apply(F&& f, A&&... a) noexcept;
    template <typename F, typename Tuple>
    static type apply_tuple(F&& f, Tuple&& t) noexcept;
    static type make_exception_future(std::exception_ptr e) noexcept;
};

template <typename... T>
struct futurize<Future<T...>> {
    using type = Future<T...>;
    using promise_type = Promise<T...>;
    template <typename F, typename... A>
    static type apply(F&& f, A&&... a) noexcept;
    template <typename F, typename Tuple>
    static type apply_tuple(F&& f, Tuple&& t) noexcept;
    static type make_exception_future(std::exception_ptr e) noexcept;
};

template <typename F, typename... A>
using futurize_result_t = typename futurize<std::invoke_result_t<F, A...>>::type;

template <typename... T>
class Promise {
public:
    Promise() noexcept = default;
    Promise(Promise&& other) noexcept { steal(other); }
    Promise& operator=(Promise&& other) noexcept {
        if (this != &other) {
            abandon();
            steal(other);
        }
        return *this;
    }
    // A promise that goes away without a result fails its consumer with
    // broken_promise, so nobody waits for it for ever.
    ~Promise() { abandon(); }

    Future<T...> get_future() noexcept;

    template <typename... A>
    void set_value(A&&... a) {
        writable().set(std::forward<A>(a)...);
        make_ready();
    }
    void exception(std::exception_ptr e) {
        writable().set_exception(std::move(e));
        make_ready();
    }
    template <typename E, typename = std::enable_if_t<!std::is_same_v<std::decay_t<E>, std::exception_ptr>>>
    void exception(E&& e) {
        exception(std::make_exception_ptr(std::forward<E>(e)));
    }

    // Hands a pending continuation to the current scheduler; without one the
    // result stays here for the future to read.
    void make_ready() {
        if (task_) {
            state_ = nullptr;
            Async::schedule(std::move(task_));
        }
    }

    // Installs `func` as the consumer: the result will be written into a new
    // continuation, which runs `func` with a future of it.
    template <typename F>
    void schedule(F&& func) {
        auto continuation = std::make_unique<Continuation<std::decay_t<F>, T...>>(std::forward<F>(func));
        state_ = &continuation->state;
        task_ = std::move(continuation);
    }

private:
    friend class Future<T...>;

    FutureState<T...>& writable() {
        if (!state_) throw std::logic_error("Promise already satisfied");
        return *state_;
    }

    void steal(Promise& other) noexcept {
        future_ = other.future_;
        if (future_) future_->promise_ = this;
        if (other.state_ == &other.local_) {
            local_ = std::move(other.local_);
            state_ = &local_;
        } else {
            state_ = other.state_;
        }
        task_ = std::move(other.task_);
        other.future_ = nullptr;
        other.state_ = nullptr;
    }

    void abandon() noexcept;

    // While a future is linked the state pointer names the local state;
    // while a continuation is pending it names the continuation's state.
    Future<T...>* future_ = nullptr;
    FutureState<T...> local_;
    FutureState<T...>* state_ = &local_;
    std::unique_ptr<Task> task_;
};

template <typename... T>
class Future {
public:
    using promise_type = Promise<T...>;

    // An invalid future: neither pending on a promise nor available.
    Future() noexcept : local_(FutureState<T...>::invalid) {}
    template <typename... A>
    explicit Future(std::in_place_t, A&&... values) : local_(FutureState<T...>::invalid) {
        local_.tag = FutureState<T...>::pending;
        local_.set(std::forward<A>(values)...);
    }
    Future(_exception_future_marker, std::exception_ptr e) noexcept : local_(FutureState<T...>::invalid) {
        local_.tag = FutureState<T...>::pending;
        local_.set_exception(std::move(e));
    }
    Future(Future&& other) noexcept { steal(other); }
    Future& operator=(Future&& other) noexcept {
        if (this != &other) {
            release();
            steal(other);
        }
        return *this;
    }
    ~Future() { release(); }

    bool available() const noexcept { return state().available(); }
    bool failed() const noexcept { return state().failed(); }

    // The values (one value bare, several as a tuple, none as void), or the
    // exception rethrown; either way the future is used up.
    auto get() {
        std::tuple<T...> values = get_tuple();
        if constexpr (sizeof...(T) == 1) return std::get<0>(std::move(values));
        else if constexpr (sizeof...(T) > 1) return values;
    }
    std::tuple<T...> get_tuple() {
        if (!available()) throw std::logic_error("Not ready dammit");
        detach();
        if (local_.failed()) std::rethrow_exception(local_.take_exception());
        return local_.take_values();
    }
    // Takes the exception out of a failed future.
    std::exception_ptr get_exception() noexcept {
        if (!failed()) return nullptr;
        detach();
        return local_.take_exception();
    }

    // `func` receives this whole future once it is available and may return
    // nothing, a value or a future.
    template <typename F>
    futurize_result_t<std::decay_t<F>&, Future&&> then_wrapped(F&& func) {
        using Result = futurize<std::invoke_result_t<std::decay_t<F>&, Future&&>>;
        if (available()) {
            detach();
            Future ready(std::move(local_));
            std::decay_t<F> callable(std::forward<F>(func));
            return Result::apply(callable, std::move(ready));
        }
        typename Result::promise_type promise;
        auto result = promise.get_future();
        try {
            schedule([promise = std::move(promise), callable = std::decay_t<F>(std::forward<F>(func))](
                         Future&& input) mutable {
                Result::apply(callable, std::move(input)).forward_to(std::move(promise));
            });
        } catch (...) {
            fatal_execution_exception(std::current_exception());
        }
        return result;
    }

    // `func` receives the values as separate arguments; a failure skips it.
    template <typename F>
    futurize_result_t<std::decay_t<F>&, T&&...> then(F&& func) {
        using Result = futurize<std::invoke_result_t<std::decay_t<F>&, T&&...>>;
        return then_wrapped([callable = std::decay_t<F>(std::forward<F>(func))](
                                Future&& input) mutable -> typename Result::type {
            if (input.failed()) return Result::make_exception_future(input.get_exception());
            return Result::apply_tuple(callable, input.get_tuple());
        });
    }

    // Runs `func` (waiting for the future it returns) whatever the outcome;
    // the result is this future's own unless `func` fails.
    template <typename F>
    Future finally(F&& func) {
        return then_wrapped([callable = std::decay_t<F>(std::forward<F>(func))](Future&& input) mutable {
            using Done = futurize_result_t<std::decay_t<F>&>;
            return futurize<std::invoke_result_t<std::decay_t<F>&>>::apply(callable).then_wrapped(
                [input = std::move(input)](Done&& done) mutable -> Future {
                    if (!done.failed()) return std::move(input);
                    std::exception_ptr failure = done.get_exception();
                    if (!input.failed()) return Future(_exception_future_marker{}, std::move(failure));
                    return Future(_exception_future_marker{},
                                  detail::finallyFailure(std::move(failure), input.get_exception()));
                });
        });
    }

    Future<> discard_result() {
        return then([](auto&&...) {});
    }

    // Delivers this future's result to `target`: at once when available,
    // else by putting `target` in the producing promise's place.
    void forward_to(Promise<T...> target) {
        if (available()) {
            detach();
            if (local_.failed()) target.exception(local_.take_exception());
            else std::apply([&](T&&... v) { target.set_value(std::move(v)...); }, local_.take_values());
            return;
        }
        if (!promise_) return; // nothing will ever come: target breaks
        Promise<T...>* producer = promise_;
        producer->future_ = nullptr;
        promise_ = nullptr;
        local_ = FutureState<T...>(FutureState<T...>::invalid);
        *producer = std::move(target);
    }

    // Attaches a continuation task made from `func`.
    template <typename F>
    void schedule(F&& func) {
        if (promise_ && !promise_->state_->available()) {
            promise_->schedule(std::forward<F>(func));
            promise_->future_ = nullptr;
            promise_ = nullptr;
            local_ = FutureState<T...>(FutureState<T...>::invalid);
            return;
        }
        detach();
        auto continuation = std::make_unique<Continuation<std::decay_t<F>, T...>>(std::forward<F>(func));
        continuation->state = std::move(local_);
        Async::schedule(std::move(continuation));
    }

private:
    friend class Promise<T...>;
    template <typename F, typename... U> friend class Continuation;

    explicit Future(Promise<T...>* promise) noexcept : promise_(promise) {}
    explicit Future(FutureState<T...>&& state) noexcept : local_(std::move(state)) {}

    const FutureState<T...>& state() const noexcept { return promise_ ? *promise_->state_ : local_; }

    void detach() noexcept {
        if (!promise_) return;
        local_ = std::move(*promise_->state_);
        promise_->future_ = nullptr;
        promise_ = nullptr;
    }
    void steal(Future& other) noexcept {
        promise_ = other.promise_;
        if (promise_) promise_->future_ = this;
        other.promise_ = nullptr;
        local_ = std::move(other.local_);
    }
    void release() noexcept {
        if (promise_) {
            FutureState<T...>& seen = *promise_->state_;
            promise_->future_ = nullptr;
            promise_ = nullptr;
            if (seen.failed()) detail::reportUnread(seen.take_exception());
        } else if (local_.failed()) {
            detail::reportUnread(local_.take_exception());
        }
    }

    Promise<T...>* promise_ = nullptr;
    FutureState<T...> local_;
};

// The task that runs a callable once the awaited result has arrived. Its
// memory comes from the task pool, so the render thread can wait for the
// disk without the system allocator.
template <typename F, typename... T>
class Continuation final : public Task {
public:
    template <typename G>
    explicit Continuation(G&& func) : func_(std::forward<G>(func)) {}
    void run() override { func_(Future<T...>(std::move(state))); }

    static void* operator new(std::size_t size) {
        static_assert(alignof(Continuation) <= TaskPool::kBlockAlign &&
                      alignof(Continuation) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return TaskPool::allocate(size);
    }
    static void operator delete(void* memory) noexcept { TaskPool::release(memory); }

    FutureState<T...> state;

private:
    F func_;
};

template <typename... T>
Future<T...> Promise<T...>::get_future() noexcept {
    Future<T...> future(this);
    future_ = &future;
    return future;
}

template <typename... T>
void Promise<T...>::abandon() noexcept {
    if (future_) {
        if (local_.tag == FutureState<T...>::pending) local_.set_exception(detail::brokenPromise());
        future_->local_ = std::move(local_);
        future_->promise_ = nullptr;
        future_ = nullptr;
    } else if (task_) {
        // Wake the continuation with the failure when it can still run here;
        // at teardown (no scheduler) it is destroyed, which breaks its own
        // promise in turn.
        if (state_ && state_->tag == FutureState<T...>::pending && Scheduler::current()) {
            state_->set_exception(detail::brokenPromise());
            state_ = nullptr;
            try {
                Async::schedule(std::move(task_));
            } catch (...) {
                fatal_execution_exception(std::current_exception());
            }
        }
        task_.reset();
    }
    state_ = nullptr;
}

template <typename... T, typename... A>
Future<T...> make_ready_future(A&&... values) {
    return Future<T...>(std::in_place, std::forward<A>(values)...);
}

template <typename... T>
Future<T...> make_exception_future(std::exception_ptr e) noexcept {
    return Future<T...>(_exception_future_marker{}, std::move(e));
}

template <typename R>
template <typename F, typename... A>
typename futurize<R>::type futurize<R>::apply(F&& f, A&&... a) noexcept {
    try {
        return type(std::in_place, std::invoke(std::forward<F>(f), std::forward<A>(a)...));
    } catch (...) {
        return make_exception_future(std::current_exception());
    }
}
template <typename R>
template <typename F, typename Tuple>
typename futurize<R>::type futurize<R>::apply_tuple(F&& f, Tuple&& t) noexcept {
    try {
        return type(std::in_place, std::apply(std::forward<F>(f), std::forward<Tuple>(t)));
    } catch (...) {
        return make_exception_future(std::current_exception());
    }
}
template <typename R>
typename futurize<R>::type futurize<R>::make_exception_future(std::exception_ptr e) noexcept {
    return type(_exception_future_marker{}, std::move(e));
}

template <typename F, typename... A>
Future<> do_void_futurize_apply(F&& f, A&&... a) noexcept {
    try {
        std::invoke(std::forward<F>(f), std::forward<A>(a)...);
        return Future<>(std::in_place);
    } catch (...) {
        return Future<>(_exception_future_marker{}, std::current_exception());
    }
}
template <typename F, typename Tuple>
Future<> do_void_futurize_apply_tuple(F&& f, Tuple&& t) noexcept {
    try {
        std::apply(std::forward<F>(f), std::forward<Tuple>(t));
        return Future<>(std::in_place);
    } catch (...) {
        return Future<>(_exception_future_marker{}, std::current_exception());
    }
}

template <typename F, typename... A>
Future<> futurize<void>::apply(F&& f, A&&... a) noexcept {
    return do_void_futurize_apply(std::forward<F>(f), std::forward<A>(a)...);
}
template <typename F, typename Tuple>
Future<> futurize<void>::apply_tuple(F&& f, Tuple&& t) noexcept {
    return do_void_futurize_apply_tuple(std::forward<F>(f), std::forward<Tuple>(t));
}
inline Future<> futurize<void>::make_exception_future(std::exception_ptr e) noexcept {
    return Future<>(_exception_future_marker{}, std::move(e));
}

template <typename... T>
template <typename F, typename... A>
Future<T...> futurize<Future<T...>>::apply(F&& f, A&&... a) noexcept {
    try {
        return std::invoke(std::forward<F>(f), std::forward<A>(a)...);
    } catch (...) {
        return make_exception_future(std::current_exception());
    }
}
template <typename... T>
template <typename F, typename Tuple>
Future<T...> futurize<Future<T...>>::apply_tuple(F&& f, Tuple&& t) noexcept {
    try {
        return std::apply(std::forward<F>(f), std::forward<Tuple>(t));
    } catch (...) {
        return make_exception_future(std::current_exception());
    }
}
template <typename... T>
Future<T...> futurize<Future<T...>>::make_exception_future(std::exception_ptr e) noexcept {
    return Future<T...>(_exception_future_marker{}, std::move(e));
}

// --- Loops and combinators ---

// Keeps `state` alive on the heap until the callable's future is resolved.
template <typename S, typename F>
auto do_with(S&& state, F&& func) {
    auto holder = std::make_unique<std::decay_t<S>>(std::forward<S>(state));
    auto& held = *holder;
    auto future = futurize<std::invoke_result_t<F&, std::decay_t<S>&>>::apply(func, held);
    return future.finally([holder = std::move(holder)]() mutable { holder.reset(); });
}

struct parallel_for_each_state {
    std::exception_ptr first;
    std::uint64_t count = 0; // unfinished tasks plus the loop's own share
    Promise<> promise;

    void fail(std::exception_ptr e) noexcept {
        if (!first) first = std::move(e);
    }
    void complete() {
        if (--count != 0) return;
        if (first) promise.exception(first);
        else promise.set_value();
    }
};

// Starts `func` on every element in order; the result is ready when all
// have finished and keeps only the first failure.
template <typename Range, typename F>
Future<> parallel_for_each(Range&& range, F&& func) {
    return do_with(parallel_for_each_state{}, [&range, &func](parallel_for_each_state& state) {
        ++state.count;
        for (auto&& element : range) {
            ++state.count;
            using Result = futurize<std::invoke_result_t<F&, decltype(element)>>;
            Result::apply(func, std::forward<decltype(element)>(element))
                .then_wrapped([&state](typename Result::type&& done) {
                    try {
                        done.get();
                    } catch (...) {
                        state.fail(std::current_exception());
                    }
                    state.complete();
                });
        }
        Future<> result = state.promise.get_future();
        state.complete();
        return result;
    });
}

// The body of do_until: steps while the condition is false, suspending on
// a step that is not finished at once.
template <typename C, typename S>
void do_until_continued(C condition, S step, Promise<> promise) {
    using Step = futurize<std::invoke_result_t<S&>>;
    for (;;) {
        bool stop;
        try {
            stop = condition();
        } catch (...) {
            promise.exception(std::current_exception());
            return;
        }
        if (stop) break;
        auto future = Step::apply(step);
        if (!future.available()) {
            future.then_wrapped([condition = std::move(condition), step = std::move(step),
                                 promise = std::move(promise)](typename Step::type&& done) mutable {
                try {
                    done.get();
                } catch (...) {
                    promise.exception(std::current_exception());
                    return;
                }
                do_until_continued(std::move(condition), std::move(step), std::move(promise));
            });
            return;
        }
        if (future.failed()) {
            promise.exception(future.get_exception());
            return;
        }
        future.get();
    }
    promise.set_value();
}

template <typename C, typename S>
Future<> do_until(C condition, S step) {
    Promise<> promise;
    Future<> result = promise.get_future();
    do_until_continued(std::move(condition), std::move(step), std::move(promise));
    return result;
}

namespace detail {
template <typename Fut> struct without_stop;
template <typename... V> struct without_stop<Future<StopIteration, V...>> {
    using type = Future<V...>;
};
} // namespace detail

// The future of `repeat` over a step: the step's values after the
// StopIteration.
template <typename F>
struct repeat_result_of {
    using type = typename detail::without_stop<futurize_result_t<F&>>::type;
};

template <typename F>
typename repeat_result_of<F>::type repeat(F step) {
    using Result = typename repeat_result_of<F>::type;
    using Step = futurize<std::invoke_result_t<F&>>;
    auto finish = [](auto&& values) {
        return std::apply([](StopIteration, auto&&... rest) { return Result(std::in_place, std::move(rest)...); },
                          std::move(values));
    };
    for (;;) {
        auto future = Step::apply(step);
        if (!future.available()) {
            return future.then_wrapped(
                [step = std::move(step), finish](typename Step::type&& done) mutable -> Result {
                    auto values = done.get_tuple();
                    if (std::get<0>(values) == StopIteration::yes) return finish(std::move(values));
                    return repeat(std::move(step));
                });
        }
        if (future.failed()) return Result(_exception_future_marker{}, future.get_exception());
        auto values = future.get_tuple();
        if (std::get<0>(values) == StopIteration::yes) return finish(std::move(values));
    }
}

} // namespace KRLib::Async
