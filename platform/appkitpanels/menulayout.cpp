// The geometry of pop-up menus.
#include "platform/appkitpanels/menulayout.h"

#include "platform/appkitpanels/paneldraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qxpanels {

using M = MenuMetrics;

// A key of one byte is shown as a capital, "s" as "Ctrl+S"; a longer one such as "F5" is kept as
// written.
std::string keyEquivalentText(NSMenuItem const& item) {
    if (item.keyEquivalent.empty()) return {};
    std::string key = item.keyEquivalent;
    if (key.size() == 1) key[0] = char(std::toupper(static_cast<unsigned char>(key[0])));
    return "Ctrl+" + key;
}

std::string shownTitle(NSMenuItem const& item) {
    if (item.title.empty() && item.submenu) return "More";
    return item.title;
}

// Images are measured in a pass of their own, because every title's offset depends on the widest
// one. The second pass stacks the rows and finds the widest title and key.
MenuLayout::MenuLayout(NSMenu const& menu, CGFloat maxHeight, CGFloat maxWidth) {
    CGFloat widest = 0, keyWidest = 0;
    for (NSMenuItem const* i : menu.items)
        if (!i->separator && i->image) imageColumn_ = std::max(imageColumn_, std::min(i->image->size.width, M::maxImage));
    // Without any image the column stays 0 wide and the titles move up to the mark's column.
    if (imageColumn_ > 0) imageColumn_ += M::imageGap;
    CGFloat y = 0;
    for (NSMenuItem const* i : menu.items) {
        // One item and one rectangle are added per entry, separators included, so an index means
        // the same in items_, rows_ and menu.items. Nothing is retained here, so the items must
        // outlive the layout.
        items_.push_back(i);
        CGFloat h = M::rowHeight;
        if (i->separator) {
            h = M::separatorHeight;
        } else {
            if (i->image) h = std::max(h, std::min(i->image->size.height, M::maxImage) + 4);
            // A negative indentation level counts as none.
            CGFloat const title = M::indent * CGFloat(std::max<NSInteger>(0, i->indentationLevel)) + imageColumn_ +
                                  std::ceil(textWidth(shownTitle(*i), FontRole::Regular));
            widest = std::max(widest, title);
            keyWidest = std::max(keyWidest, std::ceil(textWidth(keyEquivalentText(*i), FontRole::Small)));
        }
        // y counts from the top of the content, not of the menu. The width is filled in at the
        // end, once the whole menu's is known.
        rows_.push_back(CGRectMake(0, y, 0, h));
        y += h;
    }
    contentHeight_ = y;
    // The longest title and the longest key may belong to different rows; adding both keeps the
    // keys in a column of their own.
    CGFloat width = 2 * M::border + M::markWidth + widest + (keyWidest > 0 ? M::keyGap + keyWidest : 0) + M::arrowWidth +
                    M::rightPadding;
    // The minimum wins where maxWidth is smaller still.
    width = std::min(std::max(width, M::minWidth), std::max(M::minWidth, maxWidth));
    CGFloat height = contentHeight_ + 2 * (M::border + M::padding);
    // A menu taller than the room scrolls: it takes the room, with a strip
    // at each end.
    scrolls_ = height > maxHeight && maxHeight > 2 * (M::border + M::scroller) + M::rowHeight;
    // Scrolling also needs room for both strips and more than one plain row; with less, the menu
    // keeps its full height.
    if (scrolls_) height = std::floor(maxHeight);
    size_ = CGSizeMake(std::ceil(width), std::ceil(height));
    for (auto& r : rows_) r.size.width = size_.width - 2 * M::border;
}

// A submenu can be opened even when its item is disabled.
bool MenuLayout::selectable(std::size_t row) const {
    NSMenuItem const& i = *items_[row];
    return !i.separator && (i.submenu || i.enabled);
}

// The part of the menu where rows show. In a scrolling menu the strips take the place of the
// padding.
CGRect MenuLayout::viewport() const noexcept {
    CGFloat const top = M::border + (scrolls_ ? M::scroller : M::padding);
    CGFloat const bottom = M::border + (scrolls_ ? M::scroller : M::padding);
    return CGRectMake(M::border, top, size_.width - 2 * M::border, std::max<CGFloat>(0, size_.height - top - bottom));
}

// With 500 of content in a viewport 300 high the last offset is 200, which puts the last row at
// the lower edge.
CGFloat MenuLayout::maxOffset() const noexcept {
    return scrolls_ ? std::max<CGFloat>(0, contentHeight_ - viewport().size.height) : 0;
}

CGFloat MenuLayout::clampOffset(CGFloat offset) const noexcept { return std::clamp<CGFloat>(offset, 0, maxOffset()); }

// The result is not clipped, so a row scrolled away gets a rectangle outside the viewport.
CGRect MenuLayout::rowRect(std::size_t row, CGFloat offset) const {
    CGRect const v = viewport();
    CGRect r = rows_[row];
    r.origin.x = v.origin.x;
    r.origin.y += v.origin.y - offset;
    return r;
}

int MenuLayout::rowAt(CGPoint p, CGFloat offset) const {
    // Tested first so that a row scrolled beneath a strip is not hit through it. Separators do
    // count as rows here; selectable() tells them apart.
    if (!contains(viewport(), p)) return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (contains(rowRect(i, offset), p)) return int(i);
    return -1;
}

CGRect MenuLayout::upStrip() const noexcept {
    if (!scrolls_) return CGRectMake(0, 0, 0, 0);
    return CGRectMake(M::border, M::border, size_.width - 2 * M::border, M::scroller);
}

CGRect MenuLayout::downStrip() const noexcept {
    if (!scrolls_) return CGRectMake(0, 0, 0, 0);
    return CGRectMake(M::border, size_.height - M::border - M::scroller, size_.width - 2 * M::border, M::scroller);
}

// Moves no further than needed, and a row in full view leaves the offset alone. With a viewport
// 100 high at offset 0, a row from 120 to 140 gives 140 - 100 = 40.
CGFloat MenuLayout::offsetShowing(std::size_t row, CGFloat offset) const {
    if (!scrolls_) return 0;
    CGRect const r = rows_[row];
    CGFloat const h = viewport().size.height;
    if (r.origin.y < offset) offset = r.origin.y;
    else if (r.origin.y + r.size.height > offset + h) offset = r.origin.y + r.size.height - h;
    return clampOffset(offset);
}

CGFloat MenuLayout::imageX(std::size_t row) const {
    return M::border + M::markWidth + M::indent * CGFloat(std::max<NSInteger>(0, items_[row]->indentationLevel));
}

// The image column is added for rows without an image too, so titles of one level line up.
CGFloat MenuLayout::titleX(std::size_t row) const { return imageX(row) + imageColumn_; }

CGSize MenuLayout::imageSize(std::size_t row) const {
    NSImage const* image = items_[row]->image;
    // An image without extent would lead to a division by zero in the scale.
    if (!image || image->size.width <= 0 || image->size.height <= 0) return CGSizeMake(0, 0);
    // The longer side decides and the scale stops at 1, so images shrink in proportion but are
    // never enlarged.
    CGFloat const scale = std::min<CGFloat>(1, M::maxImage / std::max(image->size.width, image->size.height));
    return CGSizeMake(std::round(image->size.width * scale), std::round(image->size.height * scale));
}

// A menu near the right or lower edge is pushed back: 200 wide at x 900 on a screen ending at
// 1000, it opens at 800. The left and top limits come last, so a menu larger than the screen keeps
// its top left corner in view.
CGPoint placeMenu(CGSize size, CGPoint at, CGRect screen) {
    CGFloat x = std::min(at.x, CGRectGetMaxX(screen) - size.width);
    CGFloat y = std::min(at.y, CGRectGetMaxY(screen) - size.height);
    return CGPointMake(std::max(x, screen.origin.x), std::max(y, screen.origin.y));
}

CGPoint placeSubmenu(CGSize size, CGRect row, CGRect menu, CGRect screen) {
    // The submenu's first row level with its row: its edge and padding
    // stand above.
    CGFloat const y = row.origin.y - M::border - M::padding;
    // The menus overlap by one unit. If the right side lacks room the submenu goes to the left:
    // for a menu from 700 to 900, a submenu 200 wide and a screen ending at 1000, 899 + 200 is too
    // far, so x becomes 700 - 200 + 1 = 501.
    CGFloat x = CGRectGetMaxX(menu) - 1;
    if (x + size.width > CGRectGetMaxX(screen)) x = menu.origin.x - size.width + 1;
    // With too little room on the left as well, the submenu starts at the screen's edge and may
    // cover its parent.
    x = std::max(x, screen.origin.x);
    return CGPointMake(x, std::max(screen.origin.y, std::min(y, CGRectGetMaxY(screen) - size.height)));
}

} // namespace qxpanels
