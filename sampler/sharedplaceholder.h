#pragma once
// The shared "<none>" item of a kind (wave, wave matrix, program,
// performance) stands in every model item that refers to nothing, so any
// thread that makes model items takes references to it: the file browser
// loads programs and performances on worker threads while the editor makes
// and drops items on the main thread. Model counts are not shared between
// threads, so the placeholder's count must never move: references to it are
// not counted, and it lives for the whole run. Every other item of the kind
// counts as before.
#include <atomic>

#include "foundation/ref.h"

namespace QX {

// T derives from this and from KRLib::WeakRefCountedT (through
// ZEZuvu::SoundItem); its `none()` makes the placeholder with make_ref and
// then calls `adopt`.
template <class T, class Base>
class SharedPlaceholder {
public:
    // What KRLib::Ref calls for a T.
    void _use() noexcept {
        if (!placeholder(this)) static_cast<T*>(this)->Base::_use();
    }
    void _drop() {
        if (!placeholder(this)) static_cast<T*>(this)->Base::_drop();
    }

protected:
    // From now on references to `item` do not count; the one that made it
    // keeps it alive for good.
    static void adopt(const T* item) noexcept { placeholder_.store(item, std::memory_order_release); }

private:
    static bool placeholder(const SharedPlaceholder* self) noexcept {
        return static_cast<const T*>(self) == placeholder_.load(std::memory_order_acquire);
    }
    static inline std::atomic<const T*> placeholder_{nullptr};
};

} // namespace QX
