/*
 * Moves the caret, edits the text and paints a text view, while the text and its layout live
 * behind impl_ in UTF-16. Keys, typed text, mouse presses and drops end in the same few
 * primitives: insert and remove change the text and notify the listeners, and select places the
 * caret and anchor. An edit takes two calls, because insert and remove leave the caret to their
 * caller, which then calls select. Painting, hit tests and the caret share text coordinates, which
 * localize reaches from component coordinates. The transfer handler at the end drives a view
 * through its public methods and keeps no state of its own.
 */
#include "ui/textview.h"

#include "foundation/ustring.h"
#include "ui/frame.h"
#include "ui/macos/conversions.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/macos/platformedit.h"
#include "ui/macos/selectionclipboard.h"
#include "ui/menu.h"
#include "ui/skin/style.h"
#include "ui/textedit.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace KRUi {

// Text from outside (a paste, a drop, a name from an older file) may hold
// bytes that are no UTF-8: they become replacement characters and the text
// after them stays.
std::u16string toUtf16(std::string_view utf8) { return shownUtf16(utf8); }

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    KRLib::_Cvt<char, char16_t>::cvt(out, utf16.data(), utf16.data() + utf16.size());
    return out;
}

namespace {

// A code point above U+FFFF is a high unit followed by a low one. Backspace uses both tests to
// avoid leaving half a pair behind.
bool tvIsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool tvIsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

bool tvShift(KeyCode const& k) { return k.modifiers & ModShift; }
bool tvPrimary(KeyCode const& k) { return k.modifiers & ModCommand; }

} // namespace

TextViewAttributes::TextViewAttributes() : selectionBrush(KRLib::make_ref<SolidColor>(Color(200, 235, 240, 127))) {}

// Both brushes go back to their defaults first, so a style without a matching caret child does not
// keep the colours of the style before it.
void TextViewAttributes::applyStyle(Style const& style) {
    TextAttributes::applyStyle(style);
    auto const defaultSelection = KRLib::make_ref<SolidColor>(Color(200, 235, 240, 127));
    caretBrush = SolidColor::Black;
    selectionBrush = defaultSelection;
    style.applyChild(
        [&](Style const& s) {
            caretBrush = s.colorBrush(SolidColor::Black, PsuedoNone);
            selectionBrush = s.colorBrush(defaultSelection, PsuedoActive);
        },
        "", "caret", std::vector<std::string>{}, PsuedoNone);
}

// ---- the text and its changes

TextView::TextView(std::string const& utf8, StyleFlags flags)
    : UseStyleFlags(flags), impl_(std::make_unique<Impl>(toUtf16(utf8))) {
    styleclass({StyleClass, EditorClass});
    transferHandler(TextTransferHandler::instance());
    mouseEnabled(true);
    keyEnabled(true);
    inputEnabled(true);
}

// Defined here because unique_ptr can only destroy Impl where that type is complete, and the
// header merely declares it.
TextView::~TextView() = default;

// insert, remove and contents call this after changing the text, so a listener that asks for
// text() during the event reads the new state. The removed text has to travel in the event.
void TextView::send(Event::Code code, std::string text, std::uint64_t position, std::uint64_t length) {
    TextViewEvent const e{this, code, std::move(text), position, length};
    textListeners_.notify(e);
}

std::string TextView::text() const { return toUtf8(impl_->text()); }
std::u16string TextView::text16() const { return impl_->text(); }
std::size_t TextView::length() const { return impl_->length(); }

void TextView::text(std::string const& utf8) {
    AttributedString s(CaretFormat(static_cast<TextAttributes const&>(*this)), toUtf16(utf8));
    s.impl().horiTxtAlign(align);
    contents(std::move(s));
    invalid();
}

// Replaces everything, with caret and anchor back at 0, and reports it as one deletion followed by
// one insertion, even when either side is empty. Both events go out once the new text is in place.
// Replacing "é" by "abc" sends a deletion of length 2, in bytes, and an insertion of length 3, in
// UTF-16 units.
void TextView::contents(AttributedString&& s) {
    std::string const old = text();
    impl_->contents(std::move(s.impl()));
    impl_->caret = {};
    impl_->anchor = 0;
    impl_->updateCaretFormatting();
    scroll_.x = 0;
    send(Event::TextDelete, old, 0, old.size());
    send(Event::TextInsert, {}, 0, impl_->length());
    invalid();
}

// Does not move the caret or look at the read-only flag; both are the caller's business. Callers
// must advance by the returned count, not by the size of the UTF-8 string: "é" is two bytes but
// returns 1.
std::uint64_t TextView::insert(std::uint64_t position, std::string const& utf8) {
    std::u16string const units = toUtf16(utf8);
    position = std::min<std::uint64_t>(position, impl_->length());
    if (units.empty()) return 0;
    // Inserted text takes the typing format, which follows the caret.
    KRLib::Ref<CaretFormat::Impl> const typing(&impl_->contents().defaultFormat());
    impl_->insert(position, *typing, units);
    send(Event::TextInsert, {}, position, units.size());
    invalid();
    return units.size();
}

// The position is clamped before the count, so len - position cannot wrap below zero: with 5
// units, remove(3, 10) takes the last 2. The read-only flag is not tested here; the key and input
// handlers test it before they call.
void TextView::remove(std::uint64_t position, std::uint64_t count) {
    std::uint64_t const len = impl_->length();
    position = std::min(position, len);
    count = std::min(count, len - position);
    if (count == 0) return;
    // Read before the removal, since the event needs the text that is about to go.
    std::string const removed = toUtf8(impl_->text(position, count));
    impl_->remove(position, count);
    send(Event::TextDelete, removed, position, removed.size());
    invalid();
}

// ---- caret and selection

std::uint64_t TextView::caretPosition() const { return std::min<std::uint64_t>(impl_->caret.end(), impl_->length()); }
TextView::Caret TextView::caret() const { return impl_->caret; }
std::uint64_t TextView::anchor() const { return impl_->anchor; }

std::string TextView::selection() const {
    TextSelectionRange const r = selectionRange();
    return toUtf8(impl_->text(r.start, r.end - r.start));
}

TextSelectionRange TextView::selectionRange() const { return impl_->selectionRange(); }

// The order matters: the first call collapses the selection onto the start and so sets the anchor,
// the second moves only the caret. Reversed, the anchor would end up at the range's end.
void TextView::selectionRange(TextSelectionRange r) {
    select(SetSelectionMode::Set, r.start, false);
    select(SetSelectionMode::Set, r.end, true);
}

// Each mode only computes the new caret c; the shared code after the switch stores it, moves the
// anchor, scrolls and repaints. A mode that cannot move breaks out with c unchanged, and that
// shared code still runs. The amount counts for Backward, Forward, Set and SetAligned; the other
// modes ignore it.
bool TextView::select(SetSelectionMode mode, std::uint64_t amount, bool extend, bool updateFormat) {
    using M = SetSelectionMode;
    Impl& im = *impl_;
    std::uint64_t const len = im.length();
    std::uint64_t const p = caretPosition();
    Caret const before = im.caret;
    std::uint64_t const anchorBefore = im.anchor;
    Caret c = before;
    auto isFeed = [&](std::uint64_t at) { return at < len && im.contents()[at] == u'\n'; };
    auto leading = [&](std::uint64_t at) {
        Caret a{at, 0};
        im.alignToNearestCluster(a, false, true);
        return a;
    };
    switch (mode) {
    case M::Left:
        if (p == 0) break;
        c = leading(p - 1);
        // Never directly in front of a line feed: over it to the previous line's last character.
        if (isFeed(c.end()) && c.end() > 0) c = leading(c.end() - 1);
        break;
    case M::Right: {
        if (p >= len) break;
        c = {p, 0};
        im.alignToNearestCluster(c, true, false);
        // The mirror of Left: in "ab\nc" with the caret at 1, the far edge of b is 2, where the
        // feed stands, so the caret goes on to 3.
        if (isFeed(c.end())) c = leading(c.end() + 1);
        break;
    }
    case M::Up:
    case M::Down: {
        // A caret on a cluster's trailing edge belongs to the line of that cluster. At the end of
        // a wrapped line covering 0 to 4 the caret is {4, 1}: its end, 5, already lies on the next
        // line, so looking that up would pick the wrong line.
        auto const line = im.lineAt(im.caret.offset ? im.caret.position : p);
        if (!line) break;
        bool const up = mode == M::Up;
        std::uint64_t const end = line->start + line->metrics.length;
        // The first line has nothing above it and the last nothing below. This also protects the
        // lookup of line->start - 1 from wrapping at 0.
        if (up ? line->start == 0 : end >= len) break;
        // The first position of the neighbouring line. It only supplies the height for the hit
        // test; the column comes from the caret.
        std::uint64_t const target = up ? im.lineAt(line->start - 1)->start : end;
        Rect const caretBox = im.caretRect();
        Rect const first = im.hitTest(target, false).rect;
        bool trailing = false;
        // The caret keeps its horizontal place by aiming at its own x on the neighbour's middle
        // height. That x is taken afresh from the caret rectangle on each call.
        HitTestMetrics const m = im.hitTest(Point(caretBox.center().x, first.center().y), &trailing);
        c = {m.position, 0};
        if (trailing) im.alignToNearestCluster(c, true, false);
        break;
    }
    // Limiting the step to p keeps the unsigned subtraction from wrapping at the start of the
    // text.
    case M::Backward: c = {p - std::min(p, amount), 0}; break;
    case M::Forward: {
        std::uint64_t q = std::min(p + amount, len);
        if (q < len) {
            HitTestMetrics const m = im.hitTest(q, false);
            // A target inside a cluster moves to the cluster's end: for a cluster at 4 of length
            // 2, a target of 5 becomes 6.
            if (q > m.position) q = std::min(m.position + m.length, len);
        }
        c = {q, 0};
        break;
    }
    case M::WordLeft:
        if (len > 0) c = {im.wordLeft(p), 0};
        break;
    case M::WordRight:
        if (len > 0) c = im.wordRight(p);
        break;
    case M::LineStart: {
        std::uint64_t q = im.caret.offset ? im.caret.position : p;
        // At the end of the text no unit stands at q, so the line is looked up by the last unit
        // instead.
        if (q >= len && q > 0) q = len - 1;
        if (auto const line = im.lineAt(q)) c = {line->start, 0};
        break;
    }
    case M::LineEnd: {
        auto const line = im.lineAt(im.caret.offset ? im.caret.position : p);
        if (!line) break;
        std::uint64_t const start = line->start;
        // The line's length includes its line breaks, which the caret must stay in front of. A
        // line from 0 of length 6 with one break stops at 5, and the caret takes the trailing edge
        // of the cluster holding unit 4. That edge keeps it on this line when the line was
        // wrapped, where {5, 0} would mean the start of the next.
        std::uint64_t const stop = start + line->metrics.length - line->metrics.trailingBreaks;
        if (stop > start) {
            c = {stop - 1, 0};
            im.alignToNearestCluster(c, true, false);
        } else {
            c = {stop, 0};
        }
        break;
    }
    case M::Start: c = {0, 0}; break;
    case M::End: c = {len, 0}; break;
    case M::Set: c = {std::min(amount, len), 0}; break;
    case M::SetAligned: {
        std::uint64_t q = std::min(amount, len);
        if (q < len) {
            HitTestMetrics const m = im.hitTest(q, false);
            if (q > m.position) q = std::min(m.position + m.length, len);
        }
        c = {q, 0};
        break;
    }
    case M::All:
        // The anchor is set directly, and extend is forced on so that the code below does not
        // collapse it onto the caret.
        im.anchor = 0;
        c = {len, 0};
        extend = true;
        break;
    }
    im.caret = c;
    // Without extend the selection collapses even when the caret stays: Left at position 0 still
    // drops a selection that ends there.
    if (!extend) im.anchor = c.end();
    // The comparison covers position and offset, not just their sum: {4, 1} and {5, 0} both end at
    // 5 but may show on different lines, so going from one to the other counts as a move.
    if (im.caret == before && im.anchor == anchorBefore) return false;
    if (updateFormat) im.updateCaretFormatting();

    // Keep the caret inside the visible width; the height is the parent's to scroll.
    double const visible = area().width() - 2 * insets.x;
    double const x = im.caretRect().left;
    // Scrolls just far enough to bring the caret to the nearer edge: with 100 units visible and no
    // scroll, a caret at 130 gives a scroll of 30. A view without usable width skips the scroll to
    // the right.
    if (x < scroll_.x) scroll_.x = x;
    else if (visible > 0 && x > scroll_.x + visible) scroll_.x = x - visible;

    invalid();
    if (hasFocus()) im.updateSystemCaret(localToFrame(area().topLeft()));
    onCaretMoved();
    return true;
}

bool TextView::select(Point p, bool extend, bool updateFormat) {
    bool trailing = false;
    HitTestMetrics const m = impl_->hitTest(localize(p), &trailing);
    // Adding 1 steps just past the cluster's first unit, and SetAligned rounds that up to its end.
    // A cluster at 4 of length 2 gives 5, then 6; one of length 1 gives 5, which is already a
    // boundary.
    if (trailing) return select(SetSelectionMode::SetAligned, m.position + 1, extend, updateFormat);
    return select(SetSelectionMode::Set, m.position, extend, updateFormat);
}

void TextView::deleteSelection() {
    TextSelectionRange const r = selectionRange();
    if (r.start == r.end) return;
    remove(r.start, r.end - r.start);
    select(SetSelectionMode::Set, r.start, false);
    invalid();
}

std::vector<TextView::HitTestMetrics> TextView::selectionRects() const {
    TextSelectionRange const r = selectionRange();
    if (r.start == r.end) return {};
    return impl_->hitTest(r, std::numeric_limits<std::size_t>::max());
}

// Narrows the selection to what the area shows, so painting a long selection asks only for the
// visible part: a selection of 10 to 5000 with 200 to 400 shown yields 200 to 400. An empty
// overlap covers both no selection and one that is out of view.
std::vector<TextView::HitTestMetrics> TextView::selectionRects(Rect const& textArea) const {
    TextSelectionRange const r = selectionRange(), shown = impl_->positionsIn(textArea);
    TextSelectionRange const part{std::max(r.start, shown.start), std::min(r.end, shown.end)};
    if (part.start >= part.end) return {};
    return impl_->hitTest(part, std::numeric_limits<std::size_t>::max());
}

Rect TextView::caretRect() const { return impl_->caretRect(); }

Rect TextView::caretRect(std::uint64_t position) const { return impl_->caretRect(Caret{position, 0}); }

bool TextView::selectionHit(Point textPoint) const {
    // A rectangle of just this point limits the search to the text around it, which spares a long
    // selection the full list of rectangles.
    for (auto const& m : selectionRects(Rect(textPoint, textPoint)))
        if (m.length > 0 && m.rect.contains(textPoint)) return true;
    return false;
}

// ---- layout

void TextView::wrap(bool on) {
    impl_->wrap(on);
    impl_->rebuild();
    invalid();
}

Point TextView::minimalSize() const {
    Point const s = impl_->size();
    // Remembered so that paintComponent can tell when the layout has since found another size.
    // This is why the member is mutable.
    reportedSize_ = s;
    Point out(s.x + 2 * insets.x, s.y + 2 * insets.y);
    if (background()) out.unite(background()->minimalSize());
    return out.ceil();
}

void TextView::onSizeChanged() {
    // Top-aligned text lays out the same in any height: leaving the height
    // open spares a long text its layout whenever a pane resizes the view.
    double const h = valign == AlignTop ? 0 : std::max(0.0, area().height() - 2 * insets.y);
    impl_->size(Point(std::max(0.0, area().width() - 2 * insets.x), h));
}

// Undoes the offsets that drawText applies. With the area at x 10, an inset of 2 and a scroll of
// 30, a pointer at 20 falls on text x 38.
Point TextView::localize(Point p) const { return p - area().topLeft() - insets + scroll_; }

void TextView::applyStyle(Style const& style) {
    Component::applyStyle(style);
    // Must come before the format below, which is built from the attributes read here.
    TextViewAttributes::applyStyle(style);
    // One layout for all three changes: a long text lays out slowly.
    impl_->contents().format(CaretFormat(static_cast<TextAttributes const&>(*this)).impl(), TextSelectionRange{0, 0});
    impl_->horiTxtAlign(align);
    impl_->vertTxtAlign(valign);
    impl_->rebuild();
    if (columns_) {
        // The width of that many characters becomes the layout width, with the height left open at
        // 0.
        impl_->size(Point(fontOrNormal()->textSize(int(*columns_)).x, 0));
        recomputeSize(false);
    }
}

void TextView::reformat() {
    impl_->contents().format(CaretFormat(static_cast<TextAttributes const&>(*this)).impl(), TextSelectionRange{0, 0});
    impl_->rebuild();
}

// dragSelection_ is set only by a left press on selected text, so a press elsewhere selects
// instead of starting a drag.
bool TextView::dragEnabled() const { return Component::dragEnabled() && dragSelection_; }

// ---- painting

void TextView::paintComponent(Graphics& g) {
    Rect const r(insets.x, insets.y, area().width() - insets.x, area().height() - insets.y);
    drawText(g, r, true);
    // Painting lays out what it shows: a long text learns its true size as
    // it scrolls, and its parents hear of it after the paint.
    if (impl_->size() != reportedSize_ && frame()) {
        // Stored before the call is queued, so the next paint does not queue another for the same
        // size. The captured reference keeps the view alive until the call runs.
        reportedSize_ = impl_->size();
        frame()->invoke([keep = KRLib::Ref<TextView>(this)] { keep->recomputeSize(false); });
    }
}

void TextView::drawText(Graphics& g, Rect const& r, bool showCaret) {
    if (r.empty()) return;
    PushClip clip(g.impl(), r);
    PushTransform move(g.impl(), Transform::translation(r.left - scroll_.x, r.top - scroll_.y));
    // What the parents show of the view, in text coordinates.
    Rect shown = visibleArea().offset(Point() - area().topLeft());
    // At this point shown is in painting space, whose origin is the area's corner; the next step
    // takes it into text coordinates. With r starting at 2 and no scroll, a visible band from 100
    // to 200 becomes 98 to 198 in the text.
    shown.bound(r);
    shown = shown.offset(scroll_ - r.topLeft());
    // Selection and caret show only with the focus. The selection goes down before the text so
    // that the letters stay on top of it.
    if (hasFocus()) {
        if (selectionBrush) {
            g.fillColor(selectionBrush);
            for (auto const& m : selectionRects(shown)) g.drawRect(m.rect, Filled);
        }
        if (showCaret && caretBrush) {
            g.fillColor(caretBrush);
            g.drawRect(impl_->caretRect(), Filled);
        }
    }
    // Outside the focus test, because a drop may hover over a view that does not have the focus.
    if (dropCaret_ != -1 && caretBrush) {
        g.fillColor(caretBrush);
        g.drawRect(caretRect(std::uint64_t(dropCaret_)), Filled);
    }
    g.fontColor(brush ? brush : SolidColor::Black);
    g.font(fontOrNormal());
    impl_->paint(g, shown);
}

// ---- keys, text and the mouse

namespace {

// Text the person selected becomes what a middle click pastes, as in every
// X program.
void tvOfferSelection(TextView const& view) {
    TextSelectionRange const r = view.selectionRange();
    // An empty selection is not offered, so a mere click leaves the text offered earlier in place.
    if (r.start != r.end) SelectionClipboard::offer(view.selection());
}

} // namespace

// Moves and edits by key. A handled key is marked consumed; in a read-only view the editing keys
// return without that mark, while the movement keys and select all still work.
void TextView::keyDown(KeyEvent& e) {
    using M = SetSelectionMode;
    KeyCode const& k = e.key;
    bool const shift = tvShift(k), primary = tvPrimary(k);
    // Set again below for a key this view leaves alone.
    shortcutKey_ = false;
    if (k.key == 0 && k.character == U'A' && primary) {
        select(M::All);
        tvOfferSelection(*this);
        e.consumed = true;
        return;
    }
    switch (k.key) {
    case VKBackspace: {
        if (readOnly()) return;
        TextSelectionRange const r = selectionRange();
        if (r.start != r.end) {
            deleteSelection();
        } else if (std::uint64_t const p = caretPosition(); p > 0) {
            // Looks at up to two units before the caret and takes two only for a full surrogate
            // pair. So Backspace removes one code point: after e and a combining accent it takes
            // the accent alone, whereas Delete removes a whole cluster.
            std::u16string const t = impl_->text(p >= 2 ? p - 2 : 0, p >= 2 ? 2 : 1);
            std::uint64_t const n = t.size() == 2 && tvIsHighSurrogate(t[0]) && tvIsLowSurrogate(t[1]) ? 2 : 1;
            // The caret steps back while the units still exist, so it does not point past the end
            // after the removal. p keeps the old position for the call below.
            select(M::Backward, n);
            remove(p - n, n);
        }
        invalid();
        e.consumed = true;
        return;
    }
    case VKReturn:
    case VKEnter: {
        if (readOnly()) return;
        deleteSelection();
        std::uint64_t const at = caretPosition();
        insert(at, "\n");
        // The last argument leaves the typing format as it is, so text typed on the new line
        // continues in the format used before the break.
        select(M::Set, at + 1, false, false);
        e.consumed = true;
        return;
    }
    case VKDelete: {
        if (readOnly()) return;
        TextSelectionRange const r = selectionRange();
        if (r.start != r.end) {
            deleteSelection();
        } else if (std::uint64_t const p = caretPosition(); p < length()) {
            HitTestMetrics const m = impl_->hitTest(p, false);
            // Starts at the cluster's first unit, which may lie before p, and takes at least one
            // unit even if the hit test reports a length of 0.
            remove(m.position, std::max<std::uint64_t>(m.length, 1));
            select(M::Set, m.position);
        }
        e.consumed = true;
        return;
    }
    case VKLeft: select(primary ? M::WordLeft : M::Left, 0, shift); break;
    case VKRight: select(primary ? M::WordRight : M::Right, 0, shift); break;
    case VKUp: select(M::Up, 0, shift); break;
    case VKDown: select(M::Down, 0, shift); break;
    case VKHome: select(primary ? M::Start : M::LineStart, 0, shift); break;
    case VKEnd: select(primary ? M::End : M::LineEnd, 0, shift); break;
    // The key is left unconsumed, and the flag tells input() to drop the text that comes with it.
    default: shortcutKey_ = k.modifiers & (ModCommand | ModControlKey); return;
    }
    if (shift) tvOfferSelection(*this);
    e.consumed = true;
}

void TextView::input(InputEvent& e) {
    // The exchange stands first so that the flag is cleared in a read-only view too; it holds for
    // one input event only.
    if (std::exchange(shortcutKey_, false) || readOnly()) return;
    std::u16string units;
    KRLib::_Cvt<char16_t, char32_t>::cvt(units, e.text.data(), e.text.data() + e.text.size());
    deleteSelection();
    std::uint64_t const at = caretPosition();
    std::uint64_t const n = insert(at, toUtf8(units));
    // To the cluster boundary after what was typed: a combining mark joins
    // the letter before it.
    select(SetSelectionMode::SetAligned, at + n);
    e.consumed = true;
}

void TextView::contextMenu(Point at) {
    auto const handler = transferHandler();
    if (!handler || !frame()) return;
    // Holds the view while this method runs, as the menu's entries call back into it.
    KRLib::Ref<TextView> keep(this);
    auto menu = KRLib::make_ref<Menu>();
    menu->add("Select all", [this] { select(SetSelectionMode::All); });
    menu->add("Cut", [this] { TransferHandler::cut_handler(this); }).enabled = [this] { return !readOnly(); };
    menu->add("Copy", [this] { TransferHandler::copy_handler(this); });
    // The handler decides, by the same supports() that judges drops. With the shared text handler,
    // Paste is therefore unavailable in a field that is not being edited. The clipboard is read
    // each time this is asked.
    menu->add("Paste", [this] { TransferHandler::paste_handler(this); }).enabled = [this, handler] {
        if (readOnly()) return false;
        std::unique_ptr<Transferable> t = Clipboard::get();
        if (!t) return false;
        TransferSupport d;
        d.component = this;
        d.actions = {Transfer::Copy};
        d.mode = TransferMode::Clipboard;
        d.transferable = t.get();
        return handler->supports(d) != Transfer::None;
    };
    menu->popup(frame(), localToFrame(at));
}

void TextView::mousePressed(MouseEvent& e) {
    if (e.buttons.button == MouseButton::Right) {
        if (transferHandler()) {
            contextMenu(e.position);
            e.consumed = true;
        }
        return;
    }
    if (e.buttons.button == MouseButton::Middle) {
        pasteSelection(e.position);
        e.consumed = true;
        return;
    }
    if (e.buttons.button != MouseButton::Left) return;
    // Kept for mouseReleased, which puts the caret here when the press fell on selected text.
    pressPoint_ = e.position;
    if (e.buttons.flags & DoubleClick) {
        // The word of the cluster under the pointer, not of the caret the
        // first click left: that may stand at the word's start, after the
        // space before it.
        std::uint64_t const len = length();
        HitTestMetrics const under = impl_->hitTest(localize(e.position));
        if (len > 0) {
            HitTestMetrics const c = impl_->hitTest(std::min(under.position, len - 1), false);
            // Searching from the cluster's end keeps a press on a word's first letter inside that
            // word: on the c of "ab cd" the search starts at 4 and finds 3, where a start at 3
            // would lead to the word before. WordRight then extends from there.
            select(SetSelectionMode::Set, impl_->wordLeft(c.position + std::max<std::uint64_t>(c.length, 1)));
        }
        select(SetSelectionMode::WordRight, 0, true);
        tvOfferSelection(*this);
        // The word is already selected, so moving the mouse during the rest of this press must not
        // change it.
        selecting_ = dragSelection_ = false;
        return;
    }
    if (selectionHit(localize(e.position))) {
        // The selection stays for now, since the press may begin a drag of it; only the release
        // collapses it.
        dragSelection_ = true;
    } else {
        selecting_ = true;
        select(e.position, e.buttons.flags & ModShift);
    }
}

void TextView::mouseDragged(MouseEvent& e) {
    if (selecting_ && (e.buttons.flags & LeftButton)) select(e.position, true);
}

void TextView::mouseReleased(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left) return;
    // The press on selected text has ended, so it now acts as a plain click: the selection goes
    // and the caret stands where the button went down.
    if (dragSelection_) select(pressPoint_, false);
    if (selecting_) tvOfferSelection(*this);
    selecting_ = dragSelection_ = false;
}

// The text selected last (read before the click moves the caret: this
// view's own selection may be it) goes in at the point.
void TextView::pasteSelection(Point p) {
    if (readOnly()) return;
    std::optional<std::string> const text = SelectionClipboard::text();
    // This collapses an existing selection, so the pasted text is added and does not replace it.
    // The caret moves even when there is nothing to paste.
    select(p, false);
    if (!text || text->empty()) return;
    std::uint64_t const at = caretPosition();
    std::uint64_t const n = insert(at, *text);
    select(SetSelectionMode::SetAligned, at + n);
    invalid();
}

// ---- drops

std::any TextView::dropInfo(Point p) const {
    bool trailing = false;
    HitTestMetrics const m = impl_->hitTest(localize(p), &trailing);
    std::uint64_t at = m.position;
    if (trailing) at = std::min<std::uint64_t>(m.position + std::max<std::uint64_t>(m.length, 1), length());
    // Must stay a std::uint64_t: dropLocation casts the payload to exactly that type and shows no
    // drop caret for another one.
    return at;
}

void TextView::dropLocation(std::optional<DropLocation> const& where) {
    // -1 stands for no drop caret; it also results when the drop leaves or carries a foreign
    // payload.
    std::int64_t next = -1;
    if (where)
        if (auto const* at = std::any_cast<std::uint64_t>(&where->payload)) next = std::int64_t(*at);
    if (next == dropCaret_) return;
    dropCaret_ = next;
    invalid();
}

// ---- the shared text transfer handler

KRLib::Ref<TransferHandler> const& TextTransferHandler::instance() {
    // One handler serves every view, which works because the view comes in with each call.
    static KRLib::Ref<TransferHandler> const shared = KRLib::make_ref<TextTransferHandler>();
    return shared;
}

Transfer TextTransferHandler::supports(TransferSupport& d) const {
    auto const* view = dynamic_cast<TextView*>(d.component);
    if (!view || view->readOnly() || !d.transferable) return Transfer::None;
    // A field takes text only while it is edited, or a drop that starts an
    // edit by giving it the focus: text put into a field that is only
    // shown would show there and never reach its value.
    if (auto const* edit = dynamic_cast<AbstractTextEdit const*>(view); edit && !edit->isEditing()) {
        bool const editsOnFocus = !(edit->styleFlags & (TextFlag::EditOnDoubleClick | TextFlag::EditOnShiftClick));
        if (d.mode != TransferMode::DragAndDrop || !editsOnFocus) return Transfer::None;
    }
    if (!d.transferable->supports(DataFlavour::text())) return Transfer::None;
    if (d.actions.empty()) return Transfer::Copy;
    // The first permitted action in this order wins: a source that offers Move and Link gets Move.
    // A source that names no actions is treated as Copy above.
    for (Transfer t : {Transfer::Copy, Transfer::Move, Transfer::Link})
        if (d.actions.contains(t)) return t;
    return Transfer::None;
}

Transfer TextTransferHandler::import(TransferSupport& d) const {
    auto* view = dynamic_cast<TextView*>(d.component);
    if (!view || !d.transferable) return Transfer::None;
    std::any const data = d.transferable->data(DataFlavour::text());
    // Read before the content is touched, so a failed cast leaves the text as it was.
    std::string const text = std::any_cast<std::string>(data); // a bad cast for anything but text
    bool const drop = d.mode == TransferMode::DragAndDrop;
    // A drop replaces the whole content.
    if (drop) view->select(TextView::SetSelectionMode::All);
    view->deleteSelection();
    std::uint64_t const n = view->insert(view->selectionRange().start, text);
    if (drop) view->select(TextView::SetSelectionMode::All);
    else view->select(TextView::SetSelectionMode::Forward, n);
    // An unset action is reported as Copy, since None would tell the caller that nothing was
    // imported.
    return d.action == Transfer::None ? Transfer::Copy : d.action;
}

void TextTransferHandler::imported(TransferSupport& d, Transfer action) const {
    auto* view = dynamic_cast<TextView*>(d.component);
    // Only a successful drop takes the focus and selects the result; a paste leaves both alone.
    // The base class is told in either case.
    if (view && action != Transfer::None && d.mode == TransferMode::DragAndDrop) {
        view->takeFocus();
        view->select(TextView::SetSelectionMode::All);
    }
    TransferHandler::imported(d, action);
}

std::unique_ptr<Transferable> TextTransferHandler::create(Component* c) const {
    auto const* view = dynamic_cast<TextView*>(c);
    if (!view) return nullptr;
    TextSelectionRange const r = view->selectionRange();
    // Without a selection there is nothing to copy or drag, which a null result says. Otherwise
    // the transfer holds its own string, so later edits of the view do not change it.
    if (r.start == r.end) return nullptr;
    return std::make_unique<SimpleSelection<std::string>>(DataFlavour::text(), view->selection());
}

void TextTransferHandler::exported(TransferSupport& d, Transfer action) const {
    auto* view = dynamic_cast<TextView*>(d.component);
    // The source text goes only after a completed move, never after a copy, and a read-only view
    // keeps its text even then.
    if (view && action == Transfer::Move && !view->readOnly()) view->deleteSelection();
    TransferHandler::exported(d, action);
}

} // namespace KRUi
