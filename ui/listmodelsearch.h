#pragma once
// Type-ahead search over one column of a table: the keys typed within one
// second of the first form a prefix, and the first row from the selected one
// on (wrapping) whose text starts with it, letter case aside, becomes the
// only selected row. Whole characters count, so accented and non-Latin
// names are found. Main thread only.
#include "ui/baseobject.h"
#include "ui/keycode.h"
#include "ui/listmodel.h"
#include "ui/tablemodel.h"

#include <chrono>
#include <memory>
#include <string>

namespace KRUi {

class ListModelSearch {
public:
    static constexpr Event::Code KeyDown = Event::code("KEY DOWN");
    static constexpr std::chrono::milliseconds Window{1000};

    ListModelSearch(std::shared_ptr<ListSelectionModel> selection, std::shared_ptr<TableModel> table,
                    unsigned long column);
    ListModelSearch(ListModelSearch&&) noexcept;
    ListModelSearch& operator=(ListModelSearch&&) noexcept;
    ~ListModelSearch();

    // Only "KEY DOWN" with no modifier but Shift takes part.
    void operator()(Event::Code code, KeyCode const& key);
    std::u32string const& text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Simple case folding of the letters of the Latin, Greek and Cyrillic
// blocks, independent of any locale.
char32_t fold_case(char32_t c) noexcept;

} // namespace KRUi
