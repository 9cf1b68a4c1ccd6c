// Data, numbers, booleans and dates.
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFDate.h"
#include "platform/corefoundation/CFNumber.h"
#include "platform/corefoundation/cfobject.h"
#include "platform/corefoundation/cfvalues_impl.h"

namespace cf {

CFHashCode Data::hash(const Data& d) {
    CFHashCode h = d.bytes.size();
    for (std::size_t i = 0; i < d.bytes.size() && i < 80; ++i) h = h * 31 + d.bytes[i];
    return h;
}

std::string Data::describe(const Data& d) { return "<data of " + std::to_string(d.bytes.size()) + " bytes>"; }

Boolean Number::equal(const Number& a, const Number& b) {
    if (a.isFloat || b.isFloat) return a.asDouble() == b.asDouble();
    return a.i == b.i;
}

namespace {
// Whether a double lies where a 64-bit integer can hold it (the range is
// [-2^63, 2^63), both ends exact in double).
bool fitsInt64(double d) noexcept { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }
} // namespace

CFHashCode Number::hash(const Number& n) {
    if (!n.isFloat) return CFHashCode(n.i);
    // A whole real hashes as the integer it equals; others (and those no
    // integer can equal: huge, infinite, not a number) by their bits.
    const double d = n.d;
    if (fitsInt64(d) && d == std::floor(d)) return CFHashCode(std::int64_t(d));
    CFHashCode h;
    std::memcpy(&h, &d, sizeof h);
    return h;
}

std::string Number::describe(const Number& n) { return n.isFloat ? std::to_string(n.d) : std::to_string(n.i); }

} // namespace cf

using cf::Data;
using cf::Number;

namespace {

template <class T>
Boolean store(const Number& n, void* out) {
    T v;
    bool exact;
    if constexpr (std::is_floating_point_v<T>) {
        if (n.isFloat) {
            // Beyond the target's range a finite value becomes an infinity
            // of its sign, and is not exact.
            const double top = double(std::numeric_limits<T>::max());
            const T infinity = std::numeric_limits<T>::infinity();
            v = std::isfinite(n.d) && std::fabs(n.d) > top ? (n.d > 0 ? infinity : -infinity) : T(n.d);
            exact = std::isnan(n.d) || double(v) == n.d;
        } else {
            // Integers near the 64-bit limits round to 2^63, which no 64-bit
            // integer holds: compared in floating point, not converted back.
            v = T(n.i);
            exact = cf::fitsInt64(double(v)) && std::int64_t(v) == n.i;
        }
    } else if (n.isFloat) {
        const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
        // The 64-bit maximum rounds up to 2^63 in double, which it does not hold.
        exact = std::isfinite(n.d) && n.d >= lo && n.d <= hi && n.d == std::trunc(n.d) && cf::fitsInt64(n.d);
        v = std::isfinite(n.d) ? (n.d <= lo ? std::numeric_limits<T>::min() : n.d >= hi ? std::numeric_limits<T>::max() : T(n.d)) : T(0);
    } else {
        v = T(n.i);
        exact = std::int64_t(v) == n.i;
    }
    std::memcpy(out, &v, sizeof v);
    return exact;
}

} // namespace

extern "C" {

CFTypeID CFDataGetTypeID(void) { return cf::Type<Data>::typeID(); }
CFTypeID CFNumberGetTypeID(void) { return cf::Type<Number>::typeID(); }
CFTypeID CFBooleanGetTypeID(void) { return cf::Type<cf::Boolean_>::typeID(); }
CFTypeID CFDateGetTypeID(void) { return cf::Type<cf::Date>::typeID(); }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    if (length < 0 || (!bytes && length)) return nullptr;
    return cf::create<Data>(cf::Bytes(bytes, bytes + length), false);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef data) {
    const Data* d = cf::as<Data>(data);
    return d ? cf::create<Data>(d->bytes, false) : nullptr;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    auto* d = cf::create<Data>(cf::Bytes(), true);
    if (capacity > 0) d->bytes.reserve(std::size_t(capacity));
    return d;
}

CFIndex CFDataGetLength(CFDataRef data) {
    const Data* d = cf::as<Data>(data);
    return d ? CFIndex(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    const Data* d = cf::as<Data>(data);
    return d && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
    Data* d = cf::asMutable<Data>(data);
    return d && d->isMutable && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer) {
    const Data* d = cf::as<Data>(data);
    if (!d || range.length <= 0 || !cf::rangeWithin(range, d->bytes.size())) return;
    std::memcpy(buffer, d->bytes.data() + range.location, std::size_t(range.length));
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
    Data* d = cf::asMutable<Data>(data);
    if (d && d->isMutable && bytes && length > 0) d->bytes.insert(d->bytes.end(), bytes, bytes + length);
}

void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
    Data* d = cf::asMutable<Data>(data);
    if (d && d->isMutable && length >= 0) d->bytes.resize(std::size_t(length), 0);
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* p) {
    if (!p) return nullptr;
    auto* n = cf::create<Number>();
    switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: n->i = *static_cast<const std::int8_t*>(p); break;
    case kCFNumberSInt16Type: case kCFNumberShortType: n->i = *static_cast<const std::int16_t*>(p); break;
    case kCFNumberSInt32Type: case kCFNumberIntType: n->i = *static_cast<const std::int32_t*>(p); break;
    case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType:
    case kCFNumberCFIndexType: case kCFNumberNSIntegerType: n->i = *static_cast<const std::int64_t*>(p); break;
    case kCFNumberFloat32Type: case kCFNumberFloatType: n->isFloat = true; n->d = *static_cast<const float*>(p); break;
    case kCFNumberFloat64Type: case kCFNumberDoubleType: case kCFNumberCGFloatType:
        n->isFloat = true; n->d = *static_cast<const double*>(p); break;
    default: CFRelease(n); return nullptr;
    }
    return n;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    const Number* n = cf::as<Number>(number);
    return n && n->isFloat ? kCFNumberFloat64Type : kCFNumberSInt64Type;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const Number* n = cf::as<Number>(number);
    return n && n->isFloat;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* p) {
    const Number* n = cf::as<Number>(number);
    if (!n || !p) return false;
    switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: return store<std::int8_t>(*n, p);
    case kCFNumberSInt16Type: case kCFNumberShortType: return store<std::int16_t>(*n, p);
    case kCFNumberSInt32Type: case kCFNumberIntType: return store<std::int32_t>(*n, p);
    case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType:
    case kCFNumberCFIndexType: case kCFNumberNSIntegerType: return store<std::int64_t>(*n, p);
    case kCFNumberFloat32Type: case kCFNumberFloatType: return store<float>(*n, p);
    case kCFNumberFloat64Type: case kCFNumberDoubleType: case kCFNumberCGFloatType: return store<double>(*n, p);
    default: return false;
    }
}

CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*) {
    const Number* x = cf::as<Number>(a);
    const Number* y = cf::as<Number>(b);
    if (!x || !y) return kCFCompareEqualTo;
    if (!x->isFloat && !y->isFloat)
        return x->i < y->i ? kCFCompareLessThan : x->i > y->i ? kCFCompareGreaterThan : kCFCompareEqualTo;
    const double p = x->asDouble(), q = y->asDouble();
    return p < q ? kCFCompareLessThan : p > q ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

CFBooleanRef __CFBooleanTrue(void) {
    static CFBooleanRef value = cf::createImmortal<cf::Boolean_>(true);
    return value;
}

CFBooleanRef __CFBooleanFalse(void) {
    static CFBooleanRef value = cf::createImmortal<cf::Boolean_>(false);
    return value;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const auto* b = cf::as<cf::Boolean_>(boolean);
    return b && b->value;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) { return cf::create<cf::Date>(at); }

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
    const auto* d = cf::as<cf::Date>(date);
    return d ? d->at : 0;
}

}
