// The one-line text field of the panel forms, and typing to select.
#include "platform/appkitpanels/panelfield.h"

#include "platform/pasteboard/pasteboardx11.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qxpanels {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so 0xA9 passes and 'A' (0x41) doesn't. Caret
// stepping relies on this to keep offsets at the start of a character.
bool pfContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of the next character, staying at the end once there. In "éa" (C3 A9 61), 0 gives 2
// and 2 gives 3.
std::size_t pfNext(std::string const& s, std::size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (at < s.size() && pfContinuation(s[at])) ++at;
    return at;
}

std::size_t pfPrevious(std::string const& s, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && pfContinuation(s[at])) --at;
    return at;
}

// What another program offers as text, as a field holds it: its first line
// (a NUL ends it too), a tab as a blank, no other control character, and
// U+FFFD for each piece that is not UTF-8.
std::string pfOneLine(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        auto const b = static_cast<unsigned char>(in[i]);
        if (b == '\r' || b == '\n' || b == 0) break;
        if (b < 0x80) {
            if (b == '\t') out += ' ';
            else if (b >= 0x20 && b != 0x7F) out += char(b);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; 0 marks a byte that can't start one, which is
        // then replaced on its own.
        std::size_t const n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        std::size_t k = 1;
        char32_t c = n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        while (n && k < n && i + k < in.size() && pfContinuation(in[i + k])) c = (c << 6) | (in[i + k++] & 0x3F);
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Having enough bytes isn't enough: overlong forms, surrogates and values above U+10FFFF
        // are refused. C0 80 decodes to 0, below the 0x80 that two bytes must reach, so it becomes
        // one U+FFFD.
        bool const valid = n && k == n && c >= least[n] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (valid) out.append(in.substr(i, n));
        else out += "\xEF\xBF\xBD";
        // Skips only the bytes consumed: E2 82 41 yields one U+FFFD for the first two, and the 'A'
        // is read again as itself.
        i += k;
    }
    return out;
}

bool pfPrimary(NSUInteger modifiers) {
    return modifiers & (NSEventModifierFlagCommand | NSEventModifierFlagControl);
}

} // namespace

std::string utf8Of(std::u16string_view in) {
    if (in.empty()) return {};
    CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<UniChar const*>(in.data()),
                                                 CFIndex(in.size()));
    if (!s) return {};
    // The maximum is a worst case for the length, plus one byte for the terminating NUL; the
    // resize below trims the unused rest.
    CFIndex const most = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(most), '\0');
    if (!CFStringGetCString(s, out.data(), most, kCFStringEncodingUTF8)) out.clear();
    CFRelease(s);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// False for Command or Control chords, control characters, and 0xF700 to 0xF8FF, where AppKit puts
// arrows and other function keys. One such unit rejects the whole key.
bool typesText(PanelKey const& k) {
    if (k.characters.empty() || pfPrimary(k.modifiers)) return false;
    for (char16_t c : k.characters)
        if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF)) return false;
    return true;
}

// Folds A to Z only; bytes of non-ASCII characters must match exactly. An empty prefix matches
// every name.
bool startsWithFolded(std::string_view name, std::string_view prefix) {
    if (prefix.size() > name.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        auto const lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(name[i])) != lower(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

// ---- typing to select

bool TypeAhead::active() const { return !typed_.empty() && CFAbsoluteTimeGetCurrent() < at_ + pause; }

// Keys typed before the pause runs out extend the prefix; a later one starts afresh. A key that
// types no text returns an empty string and leaves both prefix and timer alone. The result refers
// to the member, so the next call may change it.
std::string const& TypeAhead::add(PanelKey const& k) {
    if (!typesText(k)) {
        static std::string const none;
        return none;
    }
    double const now = CFAbsoluteTimeGetCurrent();
    if (now >= at_ + pause) typed_.clear();
    at_ = now;
    typed_ += utf8Of(k.characters);
    return typed_;
}

// ---- the field

void PanelField::setText(std::string text, bool all) {
    text_ = std::move(text);
    caret_ = text_.size();
    anchor_ = all ? 0 : caret_;
    scroll_ = 0;
}

// Offsets past the end are clamped, and one inside a character moves back to its start. `to`
// becomes the caret, so it may lie before `from`.
void PanelField::select(std::size_t from, std::size_t to) {
    auto const start = [&](std::size_t at) {
        at = std::min(at, text_.size());
        while (at > 0 && at < text_.size() && pfContinuation(text_[at])) --at;
        return at;
    };
    anchor_ = start(from);
    caret_ = start(to);
}

// With nothing selected this inserts at the caret; with an empty argument it only deletes. The
// caret ends after the new text with no selection left.
void PanelField::replaceSelection(std::string_view with) {
    std::size_t const from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    text_.replace(from, to - from, with);
    caret_ = anchor_ = from + with.size();
}

// Returns whether the field consumed the key; `edited` tells separately whether an edit was made,
// so a caret move returns true with `edited` false.
bool PanelField::key(PanelKey const& k, bool* edited) {
    if (edited) *edited = false;
    if (!k.down) return false;
    bool const shift = k.modifiers & NSEventModifierFlagShift;
    // Shift leaves the anchor in place, so the selection grows or shrinks from there; otherwise
    // the anchor follows and the selection collapses.
    auto move = [&](std::size_t to) {
        caret_ = to;
        if (!shift) anchor_ = caret_;
        offerSelection();
        return true;
    };
    auto changed = [&] {
        if (edited) *edited = true;
        return true;
    };
    switch (k.key) {
    case 0x7F: // Backspace
    case 8:
        // Without a selection, the previous character is selected first, so both cases share one
        // deletion. At the start of the text nothing gets selected, and the key is consumed
        // without an edit.
        if (!hasSelection()) anchor_ = pfPrevious(text_, caret_);
        if (!hasSelection()) return true;
        replaceSelection({});
        return changed();
    case NSDeleteFunctionKey:
        if (!hasSelection()) anchor_ = pfNext(text_, caret_);
        if (!hasSelection()) return true;
        replaceSelection({});
        return changed();
    case NSLeftArrowFunctionKey:
        // Without Shift, an arrow collapses a selection to its edge on that side instead of
        // stepping on from the caret.
        if (hasSelection() && !shift) return move(std::min(caret_, anchor_));
        return move(pfPrevious(text_, caret_));
    case NSRightArrowFunctionKey:
        if (hasSelection() && !shift) return move(std::max(caret_, anchor_));
        return move(pfNext(text_, caret_));
    case NSHomeFunctionKey:
    case NSUpArrowFunctionKey: return move(0);
    case NSEndFunctionKey:
    case NSDownArrowFunctionKey: return move(text_.size());
    default: break;
    }
    // Must come before the typesText test, which turns away every Command or Control chord.
    if (pfPrimary(k.modifiers) && (k.key == u'a' || k.key == u'A')) {
        selectAll();
        offerSelection();
        return true;
    }
    if (!typesText(k)) return false;
    replaceSelection(utf8Of(k.characters));
    return changed();
}

// Picks the character boundary nearest to x; a tie keeps the earlier one. With boundaries at 0, 7
// and 14 points, x at 4 is 4, 3 and 10 away, so the second wins. Whole prefixes are measured, as
// in draw, and `scroll_` is the value draw last settled, so hits match what is shown.
std::size_t PanelField::offsetAt(CGRect box, CGFloat x) const {
    CGFloat const origin = box.origin.x + padding - scroll_;
    std::size_t best = 0;
    CGFloat bestDistance = std::abs(x - origin);
    for (std::size_t at = pfNext(text_, 0); at <= text_.size() && !text_.empty();) {
        CGFloat const d = std::abs(x - (origin + textWidth(std::string_view(text_).substr(0, at), FontRole::Regular)));
        if (d < bestDistance) {
            bestDistance = d;
            best = at;
        }
        // This ends the loop: pfNext stays at the end, so the loop condition alone would never
        // fail.
        if (at == text_.size()) break;
        at = pfNext(text_, at);
    }
    return best;
}

void PanelField::press(CGRect box, CGFloat x, NSUInteger modifiers, NSInteger clicks) {
    offered_.clear(); // a new selection, even of the same text
    if (clicks >= 2) {
        selectAll();
    } else {
        caret_ = offsetAt(box, x);
        if (!(modifiers & NSEventModifierFlagShift)) anchor_ = caret_;
    }
    offerSelection();
}

// The anchor stays where the press left it, so the selection runs from there to the pointer.
void PanelField::drag(CGRect box, CGFloat x) {
    caret_ = offsetAt(box, x);
    offerSelection();
}

bool PanelField::pasteSelection(CGRect box, CGFloat x) {
    // Read before the click moves the caret: the field's own selection may
    // be the one pasted.
    const auto text = pasteboard::x11::selectionText();
    // Collapsing the selection first makes the paste an insertion at the click. The caret stays
    // moved even when there is nothing to paste.
    caret_ = anchor_ = offsetAt(box, x);
    if (!text || text->empty()) return false;
    replaceSelection(pfOneLine(*text));
    return true;
}

// An empty selection publishes nothing and leaves the last offer standing. Comparing with
// `offered_` avoids publishing again for each drag step within the same character.
void PanelField::offerSelection() {
    if (!hasSelection()) return;
    std::size_t const from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    std::string selected = text_.substr(from, to - from);
    if (selected == offered_) return;
    offered_ = selected;
    pasteboard::x11::publishSelection(selected);
}

void PanelField::draw(Painter& p, CGRect box, bool focused, std::string_view placeholder) {
    p.fill(box, Palette::field);
    p.frame(box, Palette::controlEdge);
    // Drawn before the clip is set, since the ring's rectangle reaches 2 points outside the box.
    if (focused) p.focusRing(inset(box, -2, -2));
    CGRect const inner = inset(box, padding, 1);
    // The caret stays inside the box: the text moves left under it.
    CGFloat const caretX = textWidth(std::string_view(text_).substr(0, caret_), FontRole::Regular);
    // With an inner width of 100 and the caret at 130, the scroll becomes 31 and the caret shows
    // at 99, leaving a point for its line.
    if (caretX - scroll_ > inner.size.width - 1) scroll_ = caretX - inner.size.width + 1;
    if (caretX < scroll_) scroll_ = caretX;
    scroll_ = std::max<CGFloat>(0, scroll_);
    CGContextRef c = p.context();
    CGContextSaveGState(c);
    CGContextClipToRect(c, inner);
    CGFloat const x0 = inner.origin.x - scroll_;
    if (text_.empty()) {
        if (!placeholder.empty()) p.text(placeholder, inner, FontRole::Regular, Palette::disabledText);
    } else {
        if (hasSelection()) {
            std::size_t const from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
            CGFloat const a = textWidth(std::string_view(text_).substr(0, from), FontRole::Regular);
            CGFloat const b = textWidth(std::string_view(text_).substr(0, to), FontRole::Regular);
            Rgb const selection = focused ? Rgb{0.70, 0.80, 0.96} : Rgb{0.85, 0.85, 0.85};
            p.fill(CGRectMake(x0 + a, inner.origin.y + 2, b - a, inner.size.height - 4), selection);
        }
        // The box starts `scroll_` points left of the inner edge, so it is widened by as much to
        // reach the right edge; text is cut off at its box.
        p.text(text_, CGRectMake(x0, inner.origin.y, std::max(inner.size.width + scroll_, caretX + 2), inner.size.height),
               FontRole::Regular, Palette::text);
    }
    if (focused) {
        // The half point centres the one-point line between whole coordinates: 57.3 becomes 57.5,
        // covering 57 to 58, so the caret isn't smeared over two columns.
        CGFloat const x = std::round(x0 + caretX) + 0.5;
        p.line(CGPointMake(x, inner.origin.y + 3), CGPointMake(x, CGRectGetMaxY(inner) - 3), Palette::text);
    }
    CGContextRestoreGState(c);
}

} // namespace qxpanels
