/*
 * Lends ICU break iterators for the life of one object and puts them back afterwards. The
 * constructor takes a free one from a process-wide pool, guarded by a mutex, and points it at the
 * new text, or opens one when the pool has none; the destructor returns it. Kinds other than
 * character and line are opened and closed each time.
 */
#include "platform/coretext/breakiterator.h"

#include <mutex>
#include <vector>

namespace ct {

namespace {

// The iterators not lent out, of the two kinds layout asks for; kept for
// the process, as the fonts are.
struct BreakPool {
    std::mutex mutex;
    std::vector<UBreakIterator*> character, line;

    std::vector<UBreakIterator*>* of(UBreakIteratorType type) {
        return type == UBRK_CHARACTER ? &character : type == UBRK_LINE ? &line : nullptr;
    }
};

BreakPool& breakPool() {
    static auto* pool = new BreakPool;
    return *pool;
}

UBreakIterator* takeIterator(UBreakIteratorType type) {
    BreakPool& pool = breakPool();
    std::lock_guard lock(pool.mutex);
    std::vector<UBreakIterator*>* free = pool.of(type);
    if (!free || free->empty()) return nullptr;
    UBreakIterator* it = free->back();
    free->pop_back();
    return it;
}

} // namespace

BreakIterator::BreakIterator(UBreakIteratorType type, UChar const* text, std::int32_t length) : type_(type) {
    UErrorCode status = U_ZERO_ERROR;
    if ((it_ = takeIterator(type))) {
        ubrk_setText(it_, text, length, &status);
    } else {
        it_ = ubrk_open(type, "", text, length, &status);
    }
    // An iterator that failed is closed here and never reaches the pool.
    if (U_FAILURE(status) && it_) {
        ubrk_close(it_);
        it_ = nullptr;
    }
}

BreakIterator::~BreakIterator() {
    if (!it_) return;
    BreakPool& pool = breakPool();
    {
        std::lock_guard lock(pool.mutex);
        if (std::vector<UBreakIterator*>* free = pool.of(type_)) {
            free->push_back(it_);
            return;
        }
    }
    ubrk_close(it_);
}

} // namespace ct
