// UUIDs from the system's random source or from their text form.
#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/corefoundation/CFUUID.h"
#include "platform/corefoundation/cfstring_impl.h"

namespace cf {

struct UUID : __CFUUID, Object {
    static constexpr const char* kClassName = "__NSConcreteUUID";
    UInt8 bytes[16] = {};
    static Boolean equal(const UUID& a, const UUID& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
    static CFHashCode hash(const UUID& u) {
        CFHashCode h;
        std::memcpy(&h, u.bytes, sizeof h);
        return h;
    }
    static std::string describe(const UUID& u);
};

std::string UUID::describe(const UUID& u) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += digits[u.bytes[i] >> 4];
        s += digits[u.bytes[i] & 15];
    }
    return s;
}

namespace {

// Random bytes drawn from the system a block at a time: reading a document
// makes thousands of objects, each with an identity of its own, and a call
// into the kernel for each costs more than making the object. A forked
// child starts with an empty pool, so it never hands out the bytes its
// parent goes on to use.
struct RandomPool {
    UInt8 bytes[512];
    std::size_t used = sizeof bytes;
};
thread_local RandomPool pool;

void emptyPool() noexcept { pool.used = sizeof pool.bytes; }
[[maybe_unused]] const bool forkHandled = pthread_atfork(nullptr, nullptr, emptyPool) == 0;

bool randomBytes(UInt8* out, std::size_t n) {
    if (sizeof pool.bytes - pool.used < n) {
        std::size_t got = 0;
        while (got < sizeof pool.bytes) {
            const ssize_t k = ::getrandom(pool.bytes + got, sizeof pool.bytes - got, 0);
            if (k < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            got += std::size_t(k);
        }
        pool.used = 0;
    }
    std::memcpy(out, pool.bytes + pool.used, n);
    pool.used += n;
    return true;
}

} // namespace

} // namespace cf

using cf::UUID;

extern "C" {

CFTypeID CFUUIDGetTypeID(void) { return cf::Type<UUID>::typeID(); }

CFUUIDRef CFUUIDCreate(CFAllocatorRef) {
    auto* u = cf::create<UUID>();
    if (!cf::randomBytes(u->bytes, sizeof u->bytes)) {
        CFRelease(u);
        return nullptr;
    }
    u->bytes[6] = UInt8((u->bytes[6] & 0x0F) | 0x40);
    u->bytes[8] = UInt8((u->bytes[8] & 0x3F) | 0x80);
    return u;
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr) {
    const std::string t = cf::text(uuidStr);
    if (t.size() != 36) return nullptr;
    UInt8 bytes[16];
    std::size_t k = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return nullptr;
            ++i;
            continue;
        }
        auto hex = [](char c) -> int {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int hi = hex(t[i]), lo = hex(t[i + 1]);
        if (hi < 0 || lo < 0) return nullptr;
        bytes[k++] = UInt8(hi << 4 | lo);
        i += 2;
    }
    auto* u = cf::create<UUID>();
    std::memcpy(u->bytes, bytes, 16);
    return u;
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
    auto* u = cf::create<UUID>();
    std::memcpy(u->bytes, &bytes, 16);
    return u;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
    const UUID* u = cf::as<UUID>(uuid);
    return u ? cf::makeString(UUID::describe(*u)) : nullptr;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
    CFUUIDBytes b{};
    if (const UUID* u = cf::as<UUID>(uuid)) std::memcpy(&b, u->bytes, 16);
    return b;
}

}
