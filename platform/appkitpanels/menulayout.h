#pragma once
// The geometry of a pop-up menu's window: its rows (entries and
// separators), its columns (state mark, indentation, image, title, key
// equivalent, submenu arrow), its size, and, for a menu taller than the
// screen, the scrolling between two strips with arrows. Where a menu opens
// on the screen and where a submenu opens beside its row. All in the
// panels' coordinates (top-left origin, y down); nothing here draws.
#include "platform/appkitpanels/AppKitPanels.h"

#include <vector>

namespace qxpanels {

struct MenuMetrics {
    static constexpr CGFloat border = 1;        // the window's edge
    static constexpr CGFloat padding = 4;       // above the first row and below the last
    static constexpr CGFloat rowHeight = 20;    // an entry; taller for a taller image
    static constexpr CGFloat separatorHeight = 9;
    static constexpr CGFloat markWidth = 20;    // the column of check and mixed marks
    static constexpr CGFloat indent = 12;       // per indentation level
    static constexpr CGFloat imageGap = 5;      // between an image and its title
    static constexpr CGFloat maxImage = 32;     // larger images are scaled down to this
    static constexpr CGFloat keyGap = 24;       // between a title and its key equivalent
    static constexpr CGFloat arrowWidth = 18;   // the column of submenu arrows
    static constexpr CGFloat rightPadding = 6;
    static constexpr CGFloat scroller = 16;     // the strips of a scrolling menu
    static constexpr CGFloat minWidth = 120;
    static constexpr CGFloat scrollStep = rowHeight; // what one wheel step or arrow tick scrolls
};

// The key equivalent as a person reads it: "Ctrl+S" (the Control key plays
// the platform's Command key here); empty without one.
std::string keyEquivalentText(NSMenuItem const& item);
// The title as shown: an untitled entry that only leads to a submenu (the
// overflow of a long menu) reads "More".
std::string shownTitle(NSMenuItem const& item);

class MenuLayout {
public:
    // `maxHeight`: the most the window may take (the screen's height).
    MenuLayout(NSMenu const& menu, CGFloat maxHeight, CGFloat maxWidth = 1e9);

    CGSize size() const noexcept { return size_; }
    bool scrolls() const noexcept { return scrolls_; }
    std::size_t count() const noexcept { return rows_.size(); }

    // Whether the row can be highlighted and chosen (an enabled entry, or
    // one leading to a submenu), and whether it is a separator.
    bool selectable(std::size_t row) const;
    NSMenuItem const& item(std::size_t row) const { return *items_[row]; }

    // The rows scroll by `offset` (0 at the top, at most maxOffset()).
    CGFloat maxOffset() const noexcept;
    CGFloat clampOffset(CGFloat offset) const noexcept;
    // The part of the window the rows show in.
    CGRect viewport() const noexcept;
    // A row in the window at the offset (it may lie outside the viewport).
    CGRect rowRect(std::size_t row, CGFloat offset) const;
    // The row under a point of the window, -1 over none (or outside the
    // viewport, over the edge or over a scroll strip).
    int rowAt(CGPoint p, CGFloat offset) const;
    // The strips of a scrolling menu (empty rectangles when it does not).
    CGRect upStrip() const noexcept;
    CGRect downStrip() const noexcept;
    // The offset nearest to `offset` at which the row shows whole.
    CGFloat offsetShowing(std::size_t row, CGFloat offset) const;

    // The columns, from the window's left edge.
    CGFloat markX() const noexcept { return MenuMetrics::border; }
    CGFloat imageX(std::size_t row) const;
    CGFloat titleX(std::size_t row) const;
    CGFloat keyRight() const noexcept { return size_.width - MenuMetrics::border - MenuMetrics::arrowWidth; }
    CGFloat arrowX() const noexcept { return size_.width - MenuMetrics::border - MenuMetrics::arrowWidth; }
    CGSize imageSize(std::size_t row) const;

private:
    std::vector<NSMenuItem const*> items_;
    std::vector<CGRect> rows_; // in the content: x 0, y from the top of the first row
    CGFloat imageColumn_ = 0;  // the widest image with its gap; 0 without images
    CGFloat contentHeight_ = 0;
    CGSize size_{};
    bool scrolls_ = false;
};

// Where a menu of the size opens with its top-left corner at `at`: moved
// left and up as far as it must to stay on the screen.
CGPoint placeMenu(CGSize size, CGPoint at, CGRect screen);
// Where a submenu opens: beside its row, right of its menu, or left of it
// when there is no room on the right; its first row level with the row,
// moved up as far as it must to stay on the screen.
CGPoint placeSubmenu(CGSize size, CGRect row, CGRect menu, CGRect screen);

} // namespace qxpanels
