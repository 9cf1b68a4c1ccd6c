/*
 * Stacks children along one axis and lets the user drag the gap behind a resizable child.
 * Everything runs through the records, one per child: minimalSize() fills in their limits, lengths
 * and gaps, pack() turns those into child areas, and painting and hit tests read both. Drags and
 * restored state write lengths back into the records and ask for a new size. The records are
 * mutable because the const measuring methods rebuild and update them, so a measure has to come
 * before a layout. Adding or removing a child marks them stale, and the next measure collects them
 * again.
 */
#include "ui/multisplitpane.h"

#include "ui/frame.h"
#include "ui/modelstate.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

namespace KRUi {

namespace {

// A record as the trace prints it: "R" (resizable) or "F" (fixed), then
// [size, minimum, maximum, gap, child].
struct TracedRecord {
    // Held by reference, so the wrapper must not outlive the record; it is made as a temporary
    // inside a log call.
    MultiSplitPane::pos_info const& r;
};
std::ostream& operator<<(std::ostream& out, TracedRecord const& t) {
    out << (t.r.relative ? "R" : "F") << "[" << t.r.size << ", " << t.r.minimum << ", " << t.r.maximum << ", "
        << t.r.gap << ", ";
    if (t.r.component) out << *t.r.component;
    return out << "]";
}

// Every record, one a line, under "V{" or "H{".
struct TracedRecords {
    bool vertical;
    std::vector<MultiSplitPane::pos_info> const& records;
};
std::ostream& operator<<(std::ostream& out, TracedRecords const& t) {
    out << (t.vertical ? "V{" : "H{") << "\n";
    for (auto const& r : t.records) out << "   " << TracedRecord{r} << "\n";
    return out << "}";
}

} // namespace

KRLib::Logger& MultiSplitPane::logger() {
    // Built on the first call, so it is ready for the static reference below and for other
    // callers, whatever order static objects are initialised in.
    static KRLib::Logger log("SplitPane");
    return log;
}

// Made with the module, so that a rule for "SplitPane" finds it at start-up.
[[maybe_unused]] static KRLib::Logger& splitPaneLogger = MultiSplitPane::logger();

MultiSplitPane::MultiSplitPane(StyleFlags flags, double sizeFactor) : UseStyleFlags(flags), factor_(sizeFactor) {
    styletype(StyleType);
    styleclass(StyleClass);
    mouseEnabled(true);
    mouse_ = mouseEvents().add([this](MouseEvent& e) { onMouse(e); });
}

// The listener captures this, so it has to be gone before the pane is.
MultiSplitPane::~MultiSplitPane() { mouse_.release(); }

void MultiSplitPane::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(2, 2), PsuedoNone);
    spacing_ = style.spacing(2, PsuedoNone);
    // Cleared first, so the handle of an earlier style does not stay on if the callback below does
    // not run.
    handleBackground_ = {};
    style.applyChild([&](Style const& s) { handleBackground_ = s.background({}, PsuedoNone); }, "", "",
                     std::string(HandleClass), PsuedoNone);
    // The thickness is the picture's extent along the stacking axis: one of 8 by 40 gives 8 in a
    // horizontal pane and 40 in a vertical one.
    handle_ = handleBackground_ ? len(handleBackground_->size()) : 6;
    forceRecompute();
}

void MultiSplitPane::onAddLayoutComponent(Component*, std::any const&) {
    stale_ = true;
    forceRecompute();
}

void MultiSplitPane::onRemoveLayoutComponent(Component* child) {
    // Records hold raw child pointers and drag_ is an index into them. The record goes at once and
    // a running drag ends, or the index could come to mean another child's divider.
    std::erase_if(records_, [child](pos_info const& r) { return r.component == child; });
    stale_ = true;
    drag_ = -1;
    forceRecompute();
}

// The children's records in their order: a child that had one keeps it, with
// the length it was dragged or restored to; a new one starts at the length
// it stands at.
void MultiSplitPane::collectRecords() const {
    std::vector<pos_info> kept = std::move(records_);
    records_.clear();
    for (auto const& c : children()) {
        auto const it = std::find_if(kept.begin(), kept.end(), [&c](pos_info const& r) { return r.component == c.get(); });
        // A new record has a wanted length of 0, which minimalSize() raises to the child's minimum
        // when there is a size factor.
        records_.push_back(it != kept.end() ? *it : pos_info{c.get(), false, 0, 0, len(c->area().size()), 0, 0});
    }
    stale_ = false;
}

Point MultiSplitPane::minimalSize() const {
    if (stale_ || records_.empty()) collectRecords();
    // A factor below 1, 0 included, counts as 1, so the maximum cannot fall below the minimum. A
    // minimum of 50, a preferred length of 80 and a factor of 2 give a maximum of 160.
    double const k = std::max(1.0, factor_);
    for (auto& r : records_) {
        Component const& c = *r.component;
        r.relative = c.resizeFlags() & (vertical() ? ResizeVertical : ResizeHorizontal);
        double const m = len(c.cachedMinimalSize());
        r.maximum = r.relative ? std::max(k * m, k * len(c.cachedPreferredSize())) : m;
        r.minimum = m;
        // With a size factor a child is as long as it was dragged or
        // restored to, else as its minimum is now: a minimum it had on the
        // way (measured narrower, or before its look) leaves no trace, so a
        // child made late lays out as one made with the pane.
        double const held = factor_ != 0 ? r.wanted : r.size;
        r.size = std::ceil(r.relative && factor_ == 0 ? std::max(m, r.size) : std::min(std::max(held, m), r.maximum));
    }
    unbounded_ = false;
    bool last = true;
    // Walked from the end, because the last visible child is the special one: no child follows to
    // trade length with, so it gets a handle only when a factor lets it change length on its own.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (!it->component->visible()) {
            it->gap = 0;
            continue;
        }
        if (last) it->gap = it->relative && factor_ != 0 ? handle_ : 0;
        else it->gap = it->relative ? handle_ : spacing_;
        last = false;
    }
    double length = 0, breadth = 0;
    // A hidden child takes no room either way: a pane folded away, whether
    // made or not yet, leaves the others as wide as they are.
    for (auto const& r : records_) {
        if (!r.component->visible()) continue;
        breadth = std::max(breadth, across(r.component->cachedMinimalSize()));
        // Children that share the pane count with their minimums, since pack() may shrink them
        // that far: minimums of 50 and 80, a handle of 6 and an inset of 2 on both sides need 50 +
        // 6 + 80 + 4 = 140. With a factor the lengths are kept, so they count as they are.
        length += (factor_ == 0 ? r.minimum : r.size) + r.gap;
    }
    length = std::ceil(length);
    Point s = vertical() ? Point(breadth, length) : Point(length, breadth);
    s = s + Point(2 * inset_.x, 2 * inset_.y);
    logger().trace("minimalSize: {}", TracedRecords{vertical(), records_});
    return s.ceil();
}

Point MultiSplitPane::preferredSize() const {
    // Called for its effect and not its result: the maximums and gaps summed below are set by
    // minimalSize().
    cachedMinimalSize();
    if (stale_ || records_.empty()) minimalSize();
    double length = 0, breadth = 0;
    for (auto const& r : records_) {
        if (!r.component->visible()) continue;
        breadth = std::max(breadth, across(r.component->cachedPreferredSize()));
        length += r.maximum + r.gap;
    }
    Point s = vertical() ? Point(breadth, std::ceil(length)) : Point(std::ceil(length), breadth);
    s = s + Point(2 * inset_.x, 2 * inset_.y);
    logger().trace("preferredSize: {}", TracedRecords{vertical(), records_});
    return s.ceil();
}

void MultiSplitPane::pack() {
    // The records follow the children's minimums as they stand now, also
    // when no parent asked for the pane's own since they changed.
    if (stale_ || (records_.empty() && hasChildren()) || unbounded_) minimalSize();
    else cachedMinimalSize();
    Point const s = area().size();
    Rect const inner(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
    double total = 0, weights = 0;
    int count = 0;
    std::vector<double> effective(records_.size(), 0);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        auto const& r = records_[i];
        if (!r.component->visible()) continue;
        // The wanted length is brought within the child's limits, but the present size wins if it
        // is larger: limits 40 to 100, wanted 0 and size 60 give 40, then 60.
        double e = r.minimum > r.wanted ? r.minimum : std::min(r.wanted, r.maximum);
        e = std::max(e, r.size);
        effective[i] = e;
        total += e + r.gap;
        if (r.relative) {
            ++count;
            weights += r.component->weight();
        }
    }
    double remaining = len(inner.size()) - total;
    if (count > 0 && factor_ == 0 && remaining != 0) {
        // A shrinking pane never takes a child below its minimum: what such
        // a child cannot give, the others give, until the children fill the
        // pane exactly or all stand at their minimum.
        std::vector<bool> held(records_.size(), false);
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (records_[i].component->visible() && records_[i].relative) records_[i].size = effective[i];
        // Each pass splits what remains among the children not yet held. Two children of 100 with
        // minimums 90 and 40 and -40 to spread get -20 each; the first would drop to 80, so it is
        // held at 90 and has given 10. The next pass takes the other 30 from the second, which
        // ends at 70. A repeated pass has held at least one more child, so the loop ends.
        for (;;) {
            double shares = 0;
            int open = 0;
            for (std::size_t i = 0; i < records_.size(); ++i) {
                auto const& r = records_[i];
                if (!r.component->visible() || !r.relative || held[i]) continue;
                ++open;
                // Once a child has a weight, each takes 1 plus its weight in parts: weights 0 and
                // 1 split 90 into 30 and 60. The added 1 keeps children of weight 0 taking part.
                shares += weights > 0 ? 1 + r.component->weight() : 1;
            }
            if (open == 0 || shares <= 0 || remaining == 0) break;
            double const share = remaining / shares;
            bool clamped = false;
            for (std::size_t i = 0; i < records_.size(); ++i) {
                auto& r = records_[i];
                if (!r.component->visible() || !r.relative || held[i]) continue;
                double const grown = r.size + (weights > 0 ? (1 + r.component->weight()) * share : share);
                if (grown < r.minimum) {
                    remaining -= r.minimum - r.size;
                    r.size = r.minimum;
                    held[i] = clamped = true;
                }
            }
            if (clamped) continue;
            for (std::size_t i = 0; i < records_.size(); ++i) {
                auto& r = records_[i];
                if (!r.component->visible() || !r.relative || held[i]) continue;
                r.size += weights > 0 ? (1 + r.component->weight()) * share : share;
            }
            break;
        }
    }
    double at = vertical() ? inner.top : inner.left;
    for (auto const& r : records_) {
        if (!r.component->visible()) continue;
        // Only the area is rounded up; the running position adds the exact lengths, so rounding
        // does not pile up from child to child.
        double const start = std::ceil(at), length = std::ceil(r.size);
        Rect const a = vertical() ? Rect(inner.left, start, inner.left + std::ceil(inner.width()), start + length)
                                  : Rect(start, inner.top, start + length, inner.top + std::ceil(inner.height()));
        r.component->area(a, true, true);
        at += r.size + r.gap;
    }
    logger().trace("pack: {}", TracedRecords{vertical(), records_});
}

int MultiSplitPane::handleAt(Point p) const {
    Point const s = area().size();
    // The point is in the pane's own coordinates, and adding the corner turns it back into those
    // mouse events arrive in. A child found under the point rules out a handle.
    if (!Rect(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y).contains(p) || childAt(p + area().topLeft())) return -1;
    double const along = len(p);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        auto const& r = records_[i];
        if (!r.component->visible()) continue;
        double const far = farEdge(*r.component);
        // Both ends are excluded: a child ending at 50 with a gap of 6 is hit strictly between 50
        // and 56. A gap of 0 can therefore never be hit.
        if (r.relative && along > far && along < far + r.gap) return int(i);
        if (far > along) break;
    }
    return -1;
}

void MultiSplitPane::hover(bool on) {
    // Acts on changes only, so mouse moves along a handle do not set the cursor again and again.
    if (on == hover_) return;
    hover_ = on;
    if (frame()) frame()->mouseCursor(on ? (vertical() ? Cursor::ResizeUpDown : Cursor::ResizeLeftRight) : Cursor::None);
}

void MultiSplitPane::onMouse(MouseEvent& e) {
    if (stale_ || records_.empty()) {
        if (hasChildren()) forceRecompute();
        return;
    }
    Point const p = e.position - area().topLeft();
    double const along = len(p);
    bool const held = e.buttons.flags & LeftButton;
    if (e.code == Event::MousePressed && e.buttons.button == MouseButton::Left) {
        drag_ = handleAt(p);
        if (drag_ < 0) return;
        auto& r = records_[std::size_t(drag_)];
        Component const& c = *r.component;
        // Where in the handle the pointer took hold; taking it off again during the drag keeps the
        // divider from jumping to the pointer.
        grab_ = along - farEdge(c);
        lower_ = r.minimum;
        if (factor_ != 0) {
            if (r.relative) r.maximum = std::max(factor_ * r.minimum, len(c.cachedPreferredSize()));
            upper_ = r.maximum;
        } else {
            // The child may grow until the visible ones after it stand at their minimums. In a
            // pane of 200 with an inset of 2, a child starting at 2 with a gap of 6, followed by
            // one with a minimum of 50, may reach 200 - 2 - 50 - 6 - 2 = 140.
            double bound = len(area().size()) - len(inset_);
            for (std::size_t k = std::size_t(drag_) + 1; k < records_.size(); ++k)
                if (records_[k].component->visible()) bound -= records_[k].minimum + records_[k].gap;
            upper_ = bound - r.gap - nearEdge(c);
        }
        logger().trace("MP {} -> {}:{}", TracedRecord{r}, lower_, upper_);
        invalid();
        return;
    }
    bool const moving = e.code == Event::MouseDragged || e.code == Event::MouseMoved || e.code == Event::MouseEntered ||
                        e.code == Event::MouseExited;
    if (moving && drag_ >= 0 && held) {
        auto& r = records_[std::size_t(drag_)];
        double next = along - nearEdge(*r.component) - grab_;
        // The lower limit wins if the upper one comes out below it.
        next = std::min(std::max(next, lower_), std::max(lower_, upper_));
        // The length given up, negative when the child grows; the loop below passes it on to the
        // records that follow. Growing by 30 before children of 60 (minimum 40) and 100 takes 20
        // from the first and 10 from the second.
        double d = r.size - next;
        r.size = r.wanted = next;
        if (factor_ == 0)
            for (std::size_t k = std::size_t(drag_) + 1; k < records_.size() && d != 0; ++k) {
                auto& f = records_[k];
                d += f.size;
                f.size = std::max(f.minimum, d);
                d -= f.size;
            }
        logger().trace("MD {}", TracedRecord{r});
        recomputeSize(false);
        invalid();
        return;
    }
    if (e.code == Event::MouseReleased && e.buttons.button == MouseButton::Left) {
        if (drag_ >= 0) invalid();
        drag_ = -1;
    }
    // Runs after the release has cleared drag_, so the cursor is right again if the drag ended
    // away from the handle.
    if (drag_ < 0 && (moving || e.code == Event::MouseReleased))
        hover(e.code != Event::MouseExited && handleAt(p) >= 0);
}

void MultiSplitPane::paintComponent(Graphics& g) {
    if (!handleBackground_) return;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        auto const& r = records_[i];
        if (!r.component->visible() || !r.relative) continue;
        Rect const a = r.component->area();
        Rect const h = vertical() ? Rect(a.left, a.bottom, a.right, a.bottom + handle_)
                                  : Rect(a.right, a.top, a.right + handle_, a.bottom);
        handleBackground_->paint(g, h, 0, int(i) == drag_ ? PsuedoOver : PsuedoNone);
    }
}

std::vector<std::uint8_t> MultiSplitPane::save_state() const {
    std::vector<std::uint8_t> out;
    for (auto const& r : records_) {
        std::uint64_t bits;
        std::memcpy(&bits, &r.size, 8);
        // Shifting instead of copying memory fixes the byte order on any machine: 1.0 is stored as
        // six zero bytes, then F0 and 3F.
        for (int b = 0; b < 8; ++b) out.push_back(std::uint8_t(bits >> (8 * b)));
    }
    return out;
}

void MultiSplitPane::restore_state(std::vector<std::uint8_t> const& bytes) {
    // Makes sure there are records to fill. Lengths are matched by position only: a short blob
    // leaves the later records alone, and surplus bytes are ignored.
    minimalSize();
    std::size_t at = 0;
    for (auto& r : records_) {
        if (at + 8 > bytes.size()) break;
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b) bits |= std::uint64_t(bytes[at + std::size_t(b)]) << (8 * b);
        at += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        // Bounded by the next minimal size, as every length is: the bounds
        // known now may be those of children not yet styled, and a shared
        // length (no size factor) may lie above the preferred one.
        if (std::isfinite(v)) r.size = r.wanted = v;
    }
    // Makes pack() measure first, so that unchecked lengths do not reach the layout.
    unbounded_ = true;
    recomputeSize(false);
}

void MultiSplitPane::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    auto const b = save_state();
    if (!b.empty()) out.write(b.data(), b.size());
}

void MultiSplitPane::restoreState(KRLib::IO::Reader& in) { restore_state(read_model_state(in)); }

} // namespace KRUi
