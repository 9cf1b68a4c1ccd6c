#include "ui/textview.h"

#include "ui/macos/platformedit.h"

#include <algorithm>
#include <limits>

namespace KRUi {

namespace {
bool tvIsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000; }
} // namespace

TextView::TextView(std::u16string_view text) : impl_(std::make_unique<Impl>(text)) {}
TextView::TextView(CaretFormat const& format, std::u16string_view text)
    : impl_(std::make_unique<Impl>(format.impl(), text)) {}
TextView::~TextView() = default;

std::u16string TextView::text() const { return impl_->text(); }
std::size_t TextView::length() const { return impl_->length(); }
void TextView::size(Point box) { impl_->size(box); }
Point TextView::size() const { return impl_->size(); }

void TextView::wrap(bool on) {
    impl_->wrap(on);
    impl_->rebuild();
}

void TextView::horiTxtAlign(HoriTxtAlign a) {
    impl_->horiTxtAlign(a);
    impl_->rebuild();
}

void TextView::vertTxtAlign(VertTxtAlign a) {
    impl_->vertTxtAlign(a);
    impl_->resize();
}

void TextView::contents(AttributedString&& s) {
    impl_->contents(std::move(s.impl()));
    caret(Caret{}, false);
}

void TextView::format(CaretFormat const& f, TextSelectionRange range) { impl_->format(f.impl(), range); }

TextView::Caret TextView::caret() const { return impl_->caret; }

void TextView::caret(Caret c, bool extend) {
    std::uint64_t const len = length();
    c.position = std::min(c.position, len);
    c.offset = std::min(c.offset, len - c.position);
    impl_->caret = c;
    if (!extend) impl_->anchor = c.end();
    impl_->updateCaretFormatting();
}

TextSelectionRange TextView::selection() const { return impl_->selectionRange(); }

std::u16string TextView::selectedText() const {
    TextSelectionRange const r = selection();
    return impl_->text(r.start, r.end - r.start);
}

Rect TextView::caretRect() const { return impl_->caretRect(); }

std::vector<TextView::HitTestMetrics> TextView::selectionRects() const {
    TextSelectionRange const r = selection();
    if (r.start == r.end) return {};
    return impl_->hitTest(r, std::numeric_limits<std::size_t>::max());
}

std::uint64_t TextView::wordRight(std::uint64_t from) const {
    auto const clusters = impl_->clusterMetrics();
    auto const text = impl_->text();
    std::uint64_t pos = 0;
    for (auto const& c : clusters) {
        std::uint64_t const next = pos + c.length;
        // The start of the next word: after a possible break, not before a space.
        if (pos >= from && c.mayWrapAfter && (next >= text.size() || !tvIsSpace(text[next]))) return next;
        pos = next;
    }
    return length();
}

std::uint64_t TextView::wordLeft(std::uint64_t from) const {
    auto const clusters = impl_->clusterMetrics();
    auto const text = impl_->text();
    std::vector<std::uint64_t> starts;
    std::uint64_t pos = 0;
    for (auto const& c : clusters) {
        starts.push_back(pos);
        pos += c.length;
    }
    // Back over white space, then to the first cluster after a possible break.
    std::size_t i = std::size_t(std::lower_bound(starts.begin(), starts.end(), from) - starts.begin());
    while (i > 0 && tvIsSpace(text[starts[i - 1]])) --i;
    while (i > 0) {
        --i;
        if (i == 0 || clusters[i - 1].mayWrapAfter) return starts[i];
    }
    return 0;
}

TextView::Caret TextView::lineEdge(bool end) const {
    auto const lines = impl_->lineMetrics();
    if (lines.empty()) return {};
    auto const [index, start] = Impl::lineFromPosition(lines, impl_->caret.position);
    if (!end) return {start, 0};
    LineMetrics const& l = lines[index];
    std::uint64_t const stop = start + l.length - l.trailingBreaks;
    // A wrapped line ends where the next begins: stay on the trailing edge
    // of its last cluster so the caret shows on this line.
    if (l.trailingBreaks == 0 && index + 1 < lines.size() && stop > start) {
        HitTestMetrics const m = impl_->hitTest(stop - 1, false);
        return {m.position, stop - m.position};
    }
    return {stop, 0};
}

TextView::Caret TextView::verticalMove(int direction) const {
    Rect const r = impl_->caretRect();
    double const x = (r.left + r.right) / 2;
    double const y = direction < 0 ? r.top - 1 : r.bottom + 1;
    if (y < impl_->layoutRect().top) return {0, 0};
    if (y >= impl_->layoutRect().bottom) return {length(), 0};
    bool trailing = false;
    HitTestMetrics const m = impl_->hitTest(Point(x, y), &trailing);
    if (!trailing) return {m.position, 0};
    Caret c{m.position, 0};
    impl_->alignToNearestCluster(c, true, false);
    return c;
}

void TextView::move(Move how, bool extend) {
    Caret const now = impl_->caret;
    TextSelectionRange const sel = selection();
    bool const collapse = !extend && sel.start != sel.end;
    Caret to = now;
    switch (how) {
    case Move::ClusterLeft:
        if (collapse) to = {sel.start, 0};
        else if (now.end() > 0) {
            to = {impl_->hitTest(now.end() - 1, false).position, 0};
        }
        break;
    case Move::ClusterRight:
        if (collapse) to = {sel.end, 0};
        else if (now.end() < length()) {
            to = {now.end(), 0};
            impl_->alignToNearestCluster(to, true, true);
            if (to.offset) to = {to.end(), 0};
        }
        break;
    case Move::WordLeft: to = {wordLeft(now.end()), 0}; break;
    case Move::WordRight: to = {wordRight(now.end()), 0}; break;
    case Move::LineStart: to = lineEdge(false); break;
    case Move::LineEnd: to = lineEdge(true); break;
    case Move::LineUp: to = verticalMove(-1); break;
    case Move::LineDown: to = verticalMove(1); break;
    case Move::TextStart: to = {0, 0}; break;
    case Move::TextEnd: to = {length(), 0}; break;
    }
    caret(to, extend);
}

void TextView::selectAll() {
    impl_->anchor = 0;
    impl_->caret = {length(), 0};
    impl_->updateCaretFormatting();
}

void TextView::removeSelection() {
    TextSelectionRange const r = selection();
    if (r.start == r.end) return;
    impl_->remove(r.start, r.end - r.start);
    caret({r.start, 0});
}

void TextView::insertText(std::u16string_view text) {
    removeSelection();
    std::uint64_t const at = std::min<std::uint64_t>(impl_->caret.end(), length());
    // Typed text takes the typing format, which follows the caret.
    auto const typing = KRLib::Ref<CaretFormat::Impl>(&impl_->contents().defaultFormat());
    impl_->contents().insert(at, *typing, text);
    impl_->rebuild();
    caret({at + text.size(), 0});
}

void TextView::deleteBackward() {
    TextSelectionRange const r = selection();
    if (r.start != r.end) return removeSelection();
    std::uint64_t const end = impl_->caret.end();
    if (end == 0) return;
    std::uint64_t const start = impl_->hitTest(end - 1, false).position;
    impl_->remove(start, end - start);
    caret({start, 0});
}

void TextView::deleteForward() {
    TextSelectionRange const r = selection();
    if (r.start != r.end) return removeSelection();
    std::uint64_t const at = impl_->caret.end();
    if (at >= length()) return;
    HitTestMetrics const m = impl_->hitTest(at, false);
    std::uint64_t const stop = std::max(m.position + m.length, at + 1);
    impl_->remove(at, stop - at);
    caret({at, 0});
}

void TextView::click(Point p, bool extend) {
    bool trailing = false;
    HitTestMetrics const m = impl_->hitTest(p, &trailing);
    Caret c{m.position, 0};
    if (trailing) impl_->alignToNearestCluster(c, true, false);
    caret(c, extend);
}

void TextView::paint(Graphics& g) const { impl_->paint(g); }

} // namespace KRUi
