#pragma once
// The one currency of every model: a type-erased copy of a number, flag,
// text, colour, item reference or any other copyable value. Small values
// (at most 8 bytes, nothrow movable) live inside the Value; larger ones on
// the heap. A Value never refers to outside storage.
#include "foundation/ustring.h"

#include <concepts>
#include <cstddef>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace KRUi {

namespace detail {
template <class T>
concept printable = requires(std::ostream& o, T const& t) { o << t; };
template <class T>
concept equality_comparable = requires(T const& a, T const& b) {
    { a == b } -> std::convertible_to<bool>;
};
template <class T>
concept parseable = requires(std::istream& i, T& t) { i >> t; };
} // namespace detail

class Value {
public:
    class Content {
    public:
        virtual ~Content() = default;
        virtual std::type_info const& type() const noexcept = 0;
        // Into the place, or onto the heap when the place is null.
        virtual Content* clone(void* place) const = 0;
        virtual void print(std::ostream& out) const = 0;
        virtual bool operator==(Content const& other) const = 0;
        virtual Content* move(void* place) noexcept = 0;
    };

    template <class T>
    class Impl final : public Content {
    public:
        template <class U>
        explicit Impl(U&& v) : value(std::forward<U>(v)) {}
        std::type_info const& type() const noexcept override { return typeid(T); }
        Content* clone(void* place) const override { return place ? new (place) Impl(value) : new Impl(value); }
        void print(std::ostream& out) const override {
            if constexpr (detail::printable<T>) out << value;
        }
        bool operator==(Content const& other) const override {
            if (other.type() != typeid(T)) return false;
            if constexpr (detail::equality_comparable<T>)
                return bool(value == static_cast<Impl const&>(other).value);
            else
                return this == &other;
        }
        Content* move(void* place) noexcept override {
            if constexpr (std::is_nothrow_move_constructible_v<T>) return new (place) Impl(std::move(value));
            else return nullptr;
        }
        T value;
    };

    static constexpr std::size_t StorageSize = 16; // a vtable pointer and 8 bytes of value
    template <class T>
    static constexpr bool is_embeddable =
        sizeof(Impl<T>) <= StorageSize && alignof(Impl<T>) <= alignof(std::max_align_t) &&
        std::is_nothrow_move_constructible_v<T>;

    Value() noexcept = default;
    Value(Value const& o) { copyFrom(o); }
    Value(Value&& o) noexcept { moveFrom(o); }
    Value& operator=(Value const& o) {
        if (this != &o) {
            Value copy(o);
            reset();
            moveFrom(copy);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            reset();
            moveFrom(o);
        }
        return *this;
    }
    ~Value() { reset(); }

    // A copy of the value; references are stored as the value they refer to.
    template <class U, class T = std::decay_t<U>>
        requires(!std::is_same_v<T, Value> && !std::is_same_v<T, char const*> && !std::is_same_v<T, char*>)
    Value(U&& v) {
        emplace<T>(std::forward<U>(v));
    }
    Value(char const* text) { emplace<std::string>(text); }
    Value(std::string_view text) { emplace<std::string>(text); }

    bool empty() const noexcept { return state_ == Empty; }
    std::type_info const& type() const noexcept { return empty() ? typeid(void) : content()->type(); }
    template <class T>
    bool holds() const noexcept {
        return !empty() && content()->type() == typeid(T);
    }
    // The held value, or null when the value holds another type.
    template <class T>
    T const* get() const noexcept {
        return holds<T>() ? &static_cast<Impl<T> const*>(content())->value : nullptr;
    }
    template <class T>
    T* get() noexcept {
        return holds<T>() ? &static_cast<Impl<T>*>(content())->value : nullptr;
    }
    Content const* content() const noexcept {
        switch (state_) {
        case InPlace: return std::launder(reinterpret_cast<Content const*>(storage_));
        case OnHeap: return heap_;
        default: return nullptr;
        }
    }
    bool inPlace() const noexcept { return state_ == InPlace; }

    bool operator==(Value const& o) const {
        if (empty() || o.empty()) return empty() == o.empty();
        return *content() == *o.content();
    }
    // The text form: what the content prints; empty for an empty value.
    std::string text() const;
    // The content's own printing. Found only for a Value itself: a type
    // with no printing of its own would otherwise be turned into a Value,
    // whose content prints it, forever.
    friend std::ostream& operator<<(std::ostream& out, Value const& v) {
        if (!v.empty()) v.content()->print(out);
        return out;
    }

private:
    enum State : unsigned char { Empty, InPlace, OnHeap };
    Content* content() noexcept { return const_cast<Content*>(std::as_const(*this).content()); }
    template <class T, class... A>
    void emplace(A&&... a) {
        if constexpr (is_embeddable<T>) {
            new (storage_) Impl<T>(std::forward<A>(a)...);
            state_ = InPlace;
        } else {
            heap_ = new Impl<T>(std::forward<A>(a)...);
            state_ = OnHeap;
        }
    }
    void copyFrom(Value const& o);
    void moveFrom(Value& o) noexcept;
    void reset() noexcept;

    union {
        alignas(std::max_align_t) unsigned char storage_[StorageSize];
        Content* heap_;
    };
    State state_ = Empty;
};

namespace detail {
// The held value when the value holds a T, else its text form converted to
// T; a text that does not convert throws KRLib::bad_lexical_cast with it.
template <class T>
T unpack(Value const& v) {
    if (auto const* held = v.get<T>()) return *held;
    std::string text = v.text();
    if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool> || parseable<T>) {
        T out{};
        if (!KRLib::try_lexical_convert(out, text)) throw KRLib::bad_lexical_cast(text);
        return out;
    } else {
        throw KRLib::bad_lexical_cast(text);
    }
}
} // namespace detail

} // namespace KRUi
