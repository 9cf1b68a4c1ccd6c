/*
 * Holds the contents of data, number, boolean and date objects as C++ structures, whose static
 * equality, hash and description functions cf::Type puts into the operations table of each type.
 * Instances come from cf::create, which sets the class pointer that cf::as later compares. The
 * byte vector used by data objects skips zero-filling, so the property list decoder can size its
 * buffer first and write the bytes afterwards.
 */
#pragma once
// The value types inside the stand-in.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/corefoundation/cfobject.h"

namespace cf {

// Leaves the bytes a buffer grows by as they are: whoever grows it writes
// them next (a decoder, a copy), so filling them with zeros first is wasted.
template <class T>
struct LeftAsIs : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = LeftAsIs<U>;
    };
    using std::allocator<T>::allocator;
    // Used by resize(n): without parentheses after U a byte keeps whatever the memory held, where
    // U() would zero it.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
using Bytes = std::vector<UInt8, LeftAsIs<UInt8>>;

struct Data : __CFData, Object {
    static constexpr const char* kClassName = "__NSCFData";
    Bytes bytes;
    bool isMutable;
    Data(Bytes b, bool m) : bytes(std::move(b)), isMutable(m) {}
    static Boolean equal(const Data& a, const Data& b) { return a.bytes == b.bytes; }
    static CFHashCode hash(const Data& d);
    static std::string describe(const Data& d);
};

// The flag isFloat tells which of i and d holds the value. Reading a large integer through
// asDouble can round it: 9007199254740993 becomes 9007199254740992.
struct Number : __CFNumber, Object {
    static constexpr const char* kClassName = "__NSCFNumber";
    bool isFloat = false;
    std::int64_t i = 0;
    double d = 0;
    double asDouble() const { return isFloat ? d : double(i); }
    static Boolean equal(const Number& a, const Number& b);
    static CFHashCode hash(const Number& n);
    static std::string describe(const Number& n);
};

struct Boolean_ : __CFBoolean, Object {
    static constexpr const char* kClassName = "__NSCFBoolean";
    bool value;
    explicit Boolean_(bool v) : value(v) {}
    static Boolean equal(const Boolean_& a, const Boolean_& b) { return a.value == b.value; }
    static CFHashCode hash(const Boolean_& b) { return b.value; }
    static std::string describe(const Boolean_& b) { return b.value ? "true" : "false"; }
};

struct Date : __CFDate, Object {
    static constexpr const char* kClassName = "__NSDate";
    CFAbsoluteTime at;
    explicit Date(CFAbsoluteTime t) : at(t) {}
    static Boolean equal(const Date& a, const Date& b) { return a.at == b.at; }
    // Drops the fraction, so 1.25 and 1.75 share hash 1 and only equal tells them apart.
    static CFHashCode hash(const Date& d) { return CFHashCode(std::int64_t(d.at)); }
    static std::string describe(const Date& d) { return std::to_string(d.at); }
};

} // namespace cf
