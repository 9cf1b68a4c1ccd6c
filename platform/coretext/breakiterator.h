#pragma once
// ICU break iterators lent from a pool: opening one builds its rules, which
// costs more than the whole layout of a label, so an iterator is opened once
// and then handed from layout to layout (on any thread) over new text.
#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace ct {

class BreakIterator {
public:
    // Over `length` UTF-16 units at `text`, which must outlive the lease;
    // null (`get`) when ICU could not make one.
    BreakIterator(UBreakIteratorType type, UChar const* text, std::int32_t length);
    ~BreakIterator();
    BreakIterator(BreakIterator const&) = delete;
    BreakIterator& operator=(BreakIterator const&) = delete;

    UBreakIterator* get() const noexcept { return it_; }
    explicit operator bool() const noexcept { return it_ != nullptr; }

private:
    UBreakIteratorType type_;
    UBreakIterator* it_ = nullptr;
};

} // namespace ct
