/*
 * Implements the node of the widget tree: a component owns its children by reference, knows its
 * parent by bare pointer and holds the frame's pointer while attached. Changes travel up through
 * notify(), which drops cached sizes on the way, and layout is done late, when paint() comes down
 * and calls checkComputed(). Focus, key and hit searches walk the same tree. A component's area is
 * kept in its parent's coordinates. Several loops run over a copy of the child list, since the
 * hooks they call may change the tree.
 */
#include "ui/component.h"

#include "foundation/chunk.h"
#include "foundation/log.h"
#include "ui/animator.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/skin/selector.h"
#include "ui/skin/style.h"
#include "ui/transferhandler.h"
#include "ui/viewport.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace KRUi {

namespace {
constexpr KRLib::fourcc CompDataId = KRLib::make_fourcc("DATA");

KRLib::Logger& compLogger() {
    static KRLib::Logger l("Component");
    return l;
}

Component::Children const& compNoChildren() {
    static Component::Children const none;
    return none;
}
} // namespace

Component::Component(Tag tag) : tag_(tag), type_(std::string("component")) {}

Component::~Component() {
    wantsIdle(false);
    removeAll();
}

// Allocated on first need, for children, listeners, handlers and cached sizes, so a plain leaf
// does without. Code that only reads tests extra_ instead of calling this.
Component::Extra& Component::extra() {
    if (!extra_) extra_ = std::make_unique<Extra>();
    return *extra_;
}

Component::Children const& Component::children() const noexcept { return extra_ ? extra_->children : compNoChildren(); }

bool Component::isChild(Component const* c) const noexcept {
    auto const& kids = children();
    return c && std::find(kids.begin(), kids.end(), c) != kids.end();
}

Component* Component::first_child() const noexcept { return hasChildren() ? children().front().get() : nullptr; }

Component* Component::last_child() const noexcept { return hasChildren() ? children().back().get() : nullptr; }

Component* Component::addChild(KRLib::Ref<Component> child) { return addChild(std::move(child), {}, nullptr, true); }

Component* Component::addChild(KRLib::Ref<Component> child, std::any constraint, Component* before, bool recompute) {
    // The checks come before the first change, so a throw from them leaves the tree as it was. A
    // child has one parent at a time and has to be removed there first.
    if (!child || (child->flags_ & Attached) || child->parent_ || child.get() == this)
        throw std::invalid_argument("bad component");
    if (before && !isChild(before)) throw std::invalid_argument("not child component");
    auto& kids = extra().children;
    auto at = before ? std::find(kids.begin(), kids.end(), before) : kids.end();
    Component* c = kids.insert(at, child)->get();
    c->parent_ = this;
    // The order matters to the hooks: onAdded() already sees the parent, attach() follows only
    // under an attached parent, and the layout hears of the child last, with its constraint.
    c->onAdded(this);
    if (flags_ & Attached) attach(c);
    onAddLayoutComponent(c, constraint);
    if (recompute) forceRecompute();
    return c;
}

Component* Component::insertChild(KRLib::Ref<Component> child, Component* before, bool recompute) {
    return addChild(std::move(child), {}, before, recompute);
}

void Component::removeChild(Component* child, bool recompute) {
    if (!isChild(child)) throw std::invalid_argument("not child component");
    auto& kids = extra_->children;
    auto it = std::find(kids.begin(), kids.end(), child);
    KRLib::Ref<Component> keep = *it;
    if (flags_ & Attached) detach(child);
    child->onRemoved(this);
    child->parent_ = nullptr;
    // Searched again, as the detach and remove hooks may have changed the list and made the first
    // iterator invalid.
    kids.erase(std::find(kids.begin(), kids.end(), child));
    onRemoveLayoutComponent(child);
    if (recompute) forceRecompute();
    // The last reference may go only now.
}

// Puts the new child at the old one's index, so painting and focus order stay; without an old
// child it appends. The old child's layout constraint is not handed on.
Component* Component::replaceChild(KRLib::Ref<Component> child, Component* old) {
    if (!old) return addChild(std::move(child));
    if (!child || (child->flags_ & Attached) || child->parent_ || child.get() == this)
        throw std::invalid_argument("bad component");
    if (!isChild(old)) throw std::invalid_argument("not child component");
    auto& kids = extra_->children;
    auto it = std::find(kids.begin(), kids.end(), old);
    KRLib::Ref<Component> keep = *it;
    if (flags_ & Attached) detach(old);
    old->onRemoved(this);
    old->parent_ = nullptr;
    onRemoveLayoutComponent(old);
    it = std::find(kids.begin(), kids.end(), old);
    *it = child;
    Component* c = child.get();
    c->parent_ = this;
    c->onAdded(this);
    if (flags_ & Attached) attach(c);
    onAddLayoutComponent(c, {});
    forceRecompute();
    return c;
}

void Component::removeAllChildren() {
    if (!hasChildren()) return;
    forceRecompute();
    // The list is emptied before the hooks run, so they find no children here. Children go last to
    // first, and each reference is dropped only after that child's hooks have run.
    Children kids = std::move(extra_->children);
    extra_->children.clear();
    while (!kids.empty()) {
        Component* c = kids.back().get();
        if (flags_ & Attached) detach(c);
        c->onRemoved(this);
        c->parent_ = nullptr;
        onRemoveLayoutComponent(c);
        kids.pop_back();
    }
    invalid();
}

void Component::removeAll() {
    if (!extra_) return;
    // The whole subtree is taken apart, not only cut off: each child clears its own part first,
    // and the copy holds the children meanwhile.
    for (auto const& c : Children(extra_->children)) c->removeAll();
    // Actions and listeners may hold references to the tree; they go first.
    for (auto& map : extra_->actions) map.reset();
    extra_->wheelListeners.reset();
    extra_->inputListeners.reset();
    extra_->mouseListeners.reset();
    extra_->keyListeners.reset();
    extra_->dropHandler = nullptr;
    extra_->transferHandler = nullptr;
    removeAllChildren();
}

KRLib::Ref<TransferHandler> Component::transferHandler() const {
    return extra_ ? extra_->transferHandler : KRLib::Ref<TransferHandler>();
}

void Component::transferHandler(KRLib::Ref<TransferHandler> h) {
    auto& x = extra();
    if (h) {
        // A drop handler set earlier is kept; the default one only fills a gap. A null transfer
        // handler clears both.
        if (!x.dropHandler) x.dropHandler = DefaultDropHandler::instance();
    } else {
        x.dropHandler = nullptr;
    }
    x.transferHandler = std::move(h);
}

KRLib::Ref<DropHandler> Component::dropHandler() const {
    return extra_ ? extra_->dropHandler : KRLib::Ref<DropHandler>();
}

std::any Component::dropInfo(Point) const { return {}; }

void Component::dropLocation(std::optional<DropLocation> const&) {}

Rect Component::dragArea(std::optional<DropLocation> const&) const { return area(); }

bool Component::drag(Point p, TransferHandler const& h, std::unique_ptr<Transferable> t) {
    TransferSupport d;
    d.component = this;
    d.location = DropLocation{p, dropInfo(p)};
    d.actions = {Transfer::Copy, Transfer::Move, Transfer::Link};
    // source() may strike actions from the three offered. With none left the drag is refused and
    // exported() is not called.
    h.source(d);
    if (d.actions.empty()) return false;
    // A source that let the drag go on hears how it ended even when no
    // session began (no mouse event to drag from, data the platform could
    // not take): what it set up for the drag, a view it hid, is undone.
    Transfer began = Transfer::None;
    try {
        began = DragSupport::drag(h, d, std::move(t));
    } catch (...) {
        h.exported(d, Transfer::None);
        throw;
    }
    if (began == Transfer::None) h.exported(d, Transfer::None);
    return began != Transfer::None;
}

// Runs from the top down, since each level copies frame_ from the one above, which therefore has
// to be set already.
void Component::attach(Component* child) {
    child->flags_ |= Attached;
    child->frame_ = frame_;
    if (frame_) frame_->onViewAdded(child);
    if (child->wantsIdle()) child->enableIdle();
    child->onAttached(this);
    for (auto const& c : Children(child->children())) child->attach(c.get());
}

void Component::detach(Component* child) {
    // Children first: their detach reads this child's frame_, which the last line here clears.
    // WantsIdle stays set, so attaching again turns idle calls back on.
    for (auto const& c : Children(child->children())) child->detach(c.get());
    child->onDetached(this);
    child->disableIdle();
    if (frame_) frame_->onViewRemoved(child);
    child->flags_ &= ~std::uint32_t(Attached);
    child->frame_ = nullptr;
}

void Component::attachAsRoot(Frame* frame) {
    flags_ |= Attached;
    frame_ = frame;
}

void Component::wantsIdle(bool on) {
    if (wantsIdle() == on) return;
    setFlag(WantsIdle, on);
    if (!(flags_ & Attached)) return;
    if (on)
        enableIdle();
    else
        disableIdle();
}

Component* Component::childTagged(Tag t) const {
    for (auto const& c : children())
        if (c->tag_ == t) return c.get();
    return nullptr;
}

Component* Component::descendantTagged(Tag t) const {
    for (auto const& c : children()) {
        if (c->tag_ == t) return c.get();
        if (Component* d = c->descendantTagged(t)) return d;
    }
    return nullptr;
}

Component* Component::tagged(Tag t) { return tag_ == t ? this : descendantTagged(t); }

// True when c is this component or lies above it; null gives false. isDescendant() is the mirror,
// with this at or above c.
bool Component::isAncestor(Component const* c) const {
    for (Component const* p = this; c && p; p = p->parent_)
        if (p == c) return true;
    return false;
}

bool Component::isDescendant(Component const* c) const {
    for (Component const* p = c; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

void Component::applyChildren(std::function<void(Component&)> const& f) const {
    for (auto const& c : Children(children())) f(*c);
}

bool Component::showing() const noexcept {
    if (!(flags_ & Attached)) return false;
    for (Component const* c = this; c; c = c->parent_)
        if (!c->visible()) return false;
    return true;
}

// p is in the parent's coordinates, as are both areas. hitArea_ may differ from area_ when area()
// was called without setHitArea.
bool Component::hitTest(Point p) const { return enabled() && visible() && hitArea_.contains(p); }

Component* Component::childAt(Point p) const {
    // An area at (10, 20) turns p = (15, 25) into (5, 5), the space the children's areas are in.
    // The search runs backwards because later children are painted over earlier ones.
    Point const local = p - area_.topLeft();
    auto const& kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if ((*it)->visible() && (*it)->area_.contains(local)) return it->get();
    return nullptr;
}

// Unlike childAt(), this passes over disabled children, so a point on one falls through to a
// sibling beneath, or gives null at this level.
Component* Component::descendantAt(Point p) const {
    Point const local = p - area_.topLeft();
    auto const& kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if ((*it)->hitTest(local)) {
            Component* deeper = (*it)->descendantAt(local);
            return deeper ? deeper : it->get();
        }
    return nullptr;
}

void Component::area(Rect const& r, bool repaint, bool setHitArea) {
    if (setHitArea) hitArea_ = r;
    if (!(r == area_)) {
        // A move alone keeps the layout; only a new size calls for another.
        if (!(r.size() == area_.size())) setFlag(Computed, false);
        area_ = r;
        onSizeChanged();
        if (repaint) dirty(true);
        if (parent_) parent_->notify({SizeChanged, this});
    }
    if (flags_ & MakeVisiblePending && visible()) {
        setFlag(MakeVisiblePending, false);
        if (parent_) parent_->makeChildRectVisible(area_);
    }
}

// Clips r by every ancestor and returns it in the coordinates it came in, those of the parent.
// With a parent at (10, 10), 100 wide, an r from x = 90 to 120 becomes 100 to 130, is cut at 110
// and comes back as 90 to 100.
Rect Component::visibleArea(Rect const& r) const {
    if (!parent_) return r;
    Point const origin = parent_->area_.topLeft();
    Rect inParent = r.offset(origin);
    inParent.bound(parent_->area_);
    return parent_->visibleArea(inParent).offset(Point() - origin);
}

void Component::makeVisible() {
    if (!visible()) {
        setFlag(MakeVisiblePending, true);
        return;
    }
    setFlag(MakeVisiblePending, false);
    if (parent_) parent_->makeChildRectVisible(area_);
}

void Component::makeVisible(Rect const& r) {
    if (parent_) parent_->makeChildRectVisible(r);
}

// Moves r from this component's own coordinates to its parent's, cuts it to the area and passes it
// on; a part outside the area is not asked for. Nothing is scrolled here.
void Component::makeChildRectVisible(Rect const& r) {
    Rect inMine = r.offset(area_.topLeft());
    inMine.bound(area_);
    if (!inMine.empty() && parent_) parent_->makeChildRectVisible(inMine);
}

// Starts at parent_, so p is in the space of area_, not relative to this component's own corner.
// frameToLocal() undoes it.
Point Component::localToFrame(Point p) const {
    for (Component const* c = parent_; c; c = c->parent_) p = p + c->area_.topLeft();
    return p;
}

Rect Component::localToFrame(Rect const& r) const { return r.offset(localToFrame(Point()) ); }

Point Component::frameToLocal(Point p) const {
    for (Component const* c = parent_; c; c = c->parent_) p = p - c->area_.topLeft();
    return p;
}

Point Component::minimalSize() const { return background_ ? background_->minimalSize() : Point(); }

Point Component::cachedMinimalSize() const {
    // Without an Extra nothing is cached and each call measures. The seen values outlast
    // forceRecompute(), so recomputedInPlace() can compare against them.
    if (extra_ && extra_->minimal) return *extra_->minimal;
    Point const s = minimalSize();
    if (extra_) {
        extra_->minimal = extra_->seenMinimal = s;
        extra_->seenResize = resizeFlags();
    }
    return s;
}

Point Component::cachedPreferredSize() const {
    if (extra_ && extra_->preferred) return *extra_->preferred;
    Point const s = preferredSize();
    if (extra_) extra_->preferred = extra_->seenPreferred = s;
    return s;
}

// Marks this component only; telling the parent is up to notify(). Returns whether the layout was
// valid before.
bool Component::forceRecompute() {
    bool const was = computed();
    if (extra_) {
        extra_->minimal.reset();
        extra_->preferred.reset();
    }
    setFlag(Computed, false);
    if (compLogger().level() >= KRLib::Logger::TRACE) compLogger().trace("forceRecompute {} ({})", *this, was);
    return was;
}

void Component::recomputeSize(bool deep) {
    notify({Recompute, this});
    if (deep)
        for (auto const& c : Children(children())) c->recomputeSize(true);
}

void Component::checkComputed() {
    if (computed()) return;
    if (compLogger().level() >= KRLib::Logger::TRACE) compLogger().trace("pack {}", *this);
    pack();
    // Set after pack(), because a child whose area changes during it notifies this component,
    // which clears the flag.
    setFlag(Computed, true);
}

Component& Component::enabled(bool on) {
    if (enabled() == on) return *this;
    setFlag(Enabled, on);
    notify({StateChanged, this});
    return *this;
}

Component& Component::visible(bool on) {
    if (visible() == on) return *this;
    setFlag(Visible, on);
    // Showing or hiding may change the parent's layout, so this asks for Recompute where enabled()
    // only needs a repaint.
    notify({Recompute, this});
    return *this;
}

bool Component::mouseEnabled() const {
    if (!enabled() || !visible()) return false;
    if (mouseOverride_) return *mouseOverride_;
    return extra_ && extra_->mouseListeners && !extra_->mouseListeners->empty();
}

Component& Component::weight(int w) {
    int const coded = std::clamp(w, -128, 127);
    // Stored as a signed byte inside flags_: -1 becomes 0xFF, and the step through std::uint8_t
    // keeps its sign bits out of the neighbouring flags. 300 is clamped to 127.
    flags_ = (flags_ & ~WeightMask) | (std::uint32_t(std::uint8_t(std::int8_t(coded))) << WeightShift);
    return *this;
}

int Component::codedWeight() const noexcept { return int(std::int8_t(std::uint8_t((flags_ & WeightMask) >> WeightShift))); }

int Component::weight() const noexcept { return int(styleWeight_) + codedWeight(); }

Component& Component::styletype(std::string const& name) {
    type_ = style_type_handle(name);
    return *this;
}

Component& Component::styleid(std::string const& id) {
    id_ = style_id_handle(id);
    return *this;
}

Component& Component::styleclass(std::string const& name) { return styleclass(std::vector{name}); }

Component& Component::styleclass(std::initializer_list<std::string> names) {
    return styleclass(std::vector<std::string>(names));
}

Component& Component::styleclass(std::vector<std::string> const& names) {
    if (names.empty()) {
        classes_ = style_classset_handle();
        return *this;
    }
    std::vector<std::string_view> views(names.begin(), names.end());
    classes_ = internClasses(views, false, classes_.value());
    return *this;
}

std::vector<std::string> Component::styleclass() const {
    std::vector<std::string> names;
    for (auto const& h : classes_.value()) names.push_back(h.value());
    return names;
}

void Component::applyStyle(Style const& style) {
    KRLib::Ref<Background> bg = style.background({}, psuedoClass());
    styleWeight_ = std::int8_t(std::clamp(style.weight(styleWeight_, psuedoClass()), -128, 127));
    // Last, since a changed background tells the component to recompute.
    background(std::move(bg));
}

bool Component::over() const {
    Component const* h = frame_ ? frame_->over() : nullptr;
    return h && h->isAncestor(this);
}

Animation::Animator* Component::animator() { return frame_ && frame_ != this ? frame_->animator() : nullptr; }

PsuedoClass Component::activePsuedoClass() const {
    if (!frame_) return PsuedoNone;
    if (frame_->active() == this) return PsuedoActive;
    if (frame_->over() == this) return PsuedoOver;
    return PsuedoNone;
}

void Component::invalid() {
    dirty(false);
    ++invalidations_;
    Rect r = area_;
    // The focus ring lies outside the area, so the rectangle is widened to have it repainted too.
    if (frame_ && hasFocus()) {
        double const w = frame_->focusRingWidth();
        r = Rect(r.left - w, r.top - w, r.right + w, r.bottom + w);
    }
    invalidRect(r);
}

void Component::redraw() {
    if (frame_)
        frame_->update(this);
    else
        dirty(true);
}

void Component::background(KRLib::Ref<Background> bg) {
    bool const changed = bg != background_;
    background_ = std::move(bg);
    setFlag(NoBackground, !background_);
    if (changed || hasChildren()) notify({Recompute, this});
}

bool Component::takeFocus() {
    if (!frame_) return false;
    frame_->focus(this);
    return hasFocus();
}

void Component::releaseFocus() {
    if (hasFocus()) frame_->focus(nullptr);
}

bool Component::hasFocus() const { return frame_ && frame_->focused() == this; }

bool Component::focusWalk(Component* c, bool backwards) {
    if ((c->flags_ & Focusable) && (c->flags_ & Traversable)) {
        if (c->flags_ & Attached) c->takeFocus();
        return true;
    }
    Children const kids = c->children();
    if (backwards) {
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (focusWalk(it->get(), true)) return true;
    } else {
        for (auto const& k : kids)
            if (focusWalk(k.get(), false)) return true;
    }
    return false;
}

// Tries the siblings after this one, then the levels above, and only then wraps round to the first
// sibling. As the recursion comes before the wrap, the outermost level wraps first. With siblings
// A, B and C under the root and the focus in C, going forwards leads to A, if A can be tabbed to.
bool Component::advanceNextFocusView(bool backwards) {
    if (!parent_) return false;
    Children const siblings = parent_->children();
    auto self = std::find(siblings.begin(), siblings.end(), this);
    if (!backwards) {
        for (auto it = self + 1; it < siblings.end(); ++it)
            if (focusWalk(it->get(), false)) return true;
    } else {
        for (auto it = self; it != siblings.begin();)
            if (focusWalk((--it)->get(), true)) return true;
    }
    if (parent_->advanceNextFocusView(backwards)) return true;
    if (!backwards) {
        for (auto const& s : siblings)
            if (focusWalk(s.get(), false)) return true;
    } else {
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it)
            if (focusWalk(it->get(), true)) return true;
    }
    return false;
}

void Component::paintBackground(Graphics& g, int frame, PsuedoClass pc) {
    if (background_ && !(flags_ & NoBackground)) background_->paint(g, Rect(Point(), area_.size()), frame, pc);
}

namespace {

// Lays out a part that is not painted, hidden subtrees aside. It walks a copy, as layout may
// change the children.
void computeVisible(Component& c) {
    if (!c.visible()) return;
    c.checkComputed();
    for (auto const& k : Component::Children(c.children())) computeVisible(*k);
}

} // namespace

void Component::paint(Graphics& g) {
    if (!visible()) return;
    checkComputed();
    // Held to the end of paint(), so it fades the children too, whereas the pseudo class pushed
    // below covers only this component's own background and content.
    PushAlpha alpha(g, alpha_);
    PsuedoClass const pc = psuedoClass() | activePsuedoClass();
    {
        PushActivePsuedoClass active(g, pc);
        paintBackground(g, 0, pc);
        paintComponent(g);
    }
    // What may be painted, in this component's own coordinates: a child
    // wholly outside it (content scrolled away, a pane folded off) is not
    // painted at all, and a child is told the part of it that shows.
    Rect const shown = g.clip();
    for (auto const& c : Children(children())) {
        if (!c->visible() || c->area_.empty()) continue;
        // The focus ring lies around the child's area, a few pixels out.
        constexpr double ring = 4;
        // A child ending at x = 20, with the visible part starting at 22, is still taken up, as
        // its ring may reach 24; the child is then only laid out, but the frame gets to paint the
        // ring.
        Rect const around(c->area_.left - ring, c->area_.top - ring, c->area_.right + ring, c->area_.bottom + ring);
        if (Rect(around).bound(shown).empty()) {
            // Laid out all the same, as a paint would: a layout that settles
            // only as its parts are measured must not wait for a scroll.
            computeVisible(*c);
            continue;
        }
        // The ring lies around the child's area, outside its clip.
        bool const ringUnder = frame_ && frame_->paintFocusUnder(g, *c);
        {
            // The visible part in the child's coordinates: a child from 10 to 60 under a clip from
            // 0 to 40 is told 0 to 30. The transform has to be pushed before the clip, which is
            // given in those coordinates.
            Rect const part = Rect(c->area_).bound(shown).offset(Point() - c->area_.topLeft());
            PushTransform move(g.impl(), Transform::translation(c->area_.left, c->area_.top));
            PushClip clip(g.impl(), part);
            if (!part.empty()) c->paint(g);
            else computeVisible(*c);
        }
        if (frame_) frame_->paintFocusOver(g, *c, ringUnder);
    }
    debugDraw(g);
    // The veil lies over the component and all its children.
    if (!enabled() && frame_ && frame_->disabledBackground()) {
        Rect const r = focusRect().offset(Point() - area_.topLeft());
        if (!r.empty()) frame_->disabledBackground()->paint(g, r, 0, PsuedoNone);
    }
}

// A change below that leaves every measure the parent read of this
// component as it was (its minimal and preferred sizes and its resize
// flags) moves nothing outside it, once the parent has laid out with what it
// read: the component lays itself out again and repaints, and the window
// keeps the rest of its layout and its pixels. A page shown in place of
// another repaints the page, not the window. The content of a scroll pane
// always tells the pane, which also reads its scrollable size.
bool Component::recomputedInPlace(Event::Object const& e) {
    // A change of its own goes up, and so does one under a parent that has yet to lay out or has
    // no measure on record to compare with.
    if (e.sender == this || !parent_ || !parent_->computed() || !extra_ || !extra_->seenMinimal) return false;
    if (dynamic_cast<ViewPort const*>(parent_)) return false;
    // Copied before measuring again, which overwrites the seen values.
    Point const minimal = *extra_->seenMinimal;
    std::optional<Point> const preferred = extra_->seenPreferred;
    Resize const resize = extra_->seenResize;
    forceRecompute();
    if (!(cachedMinimalSize() == minimal && resizeFlags() == resize)) return false;
    // Compared only if the preferred size was ever read. On false, notify() goes on to the parent.
    if (preferred && !(cachedPreferredSize() == *preferred)) return false;
    invalid();
    return true;
}

void Component::notify(Event::Object const& e) {
    if (e.code == Recompute) {
        // Styling under way on this subtree: the frame measures once, when
        // every part has its look.
        if (frame_ && frame_->stylePass() == this) {
            forceRecompute();
            return;
        }
        if (recomputedInPlace(e)) return;
        forceRecompute();
        // The event goes up with its first sender, which lets each level tell its own change from
        // one below. At the top the whole area is repainted.
        if (parent_)
            parent_->notify(e);
        else
            invalid();
    } else if (e.code == StateChanged) {
        invalid();
    } else if (e.code == SizeChanged) {
        // Sent by a child from area(). It is not passed on, since only the arrangement inside this
        // component is in question.
        if (visible()) {
            forceRecompute();
            invalid();
        }
    } else if (e.code == DragMove) {
        if (parent_) parent_->notify(e);
    }
}

bool Component::onKeyDown(KeyCode const& key) {
    // A copy: a handler may change the tree.
    Children const kids = children();
    // Children are asked in order, and the first to return true ends the search.
    for (auto const& c : kids)
        if (c->onKeyDown(key)) return true;
    return false;
}

bool Component::onKeyUp(KeyCode const& key) {
    Children const kids = children();
    for (auto const& c : kids)
        if (c->onKeyUp(key)) return true;
    return false;
}

void Component::saveState(KRLib::IO::EWriter<KRLib::IO::LE>&) const {}

void Component::restoreState(KRLib::IO::Reader&) {}

void Component::save(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    // A component that keeps nothing writes no chunk, but its children are still saved, straight
    // into the enclosing chunk.
    if (!keeps()) {
        saveChildren(out);
        return;
    }
    KRLib::IO::FourCCChunkWriter own(out, KRLib::fourcc(tag_));
    {
        KRLib::IO::FourCCChunkWriter data(out, CompDataId);
        saveState(out);
        // Closed before the children are written, so their chunks follow DATA inside this
        // component's chunk and are not nested in it.
        data.close();
    }
    saveChildren(out);
    own.close();
}

void Component::saveChildren(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    for (auto const& c : children()) c->save(out);
}

// Writes a short form for the log, such as {button#ok.primary}; the id is left out when empty.
std::ostream& operator<<(std::ostream& out, Component const& c) {
    out << '{' << c.styletype();
    if (!c.styleid().empty()) out << '#' << c.styleid();
    for (auto const& k : c.styleclass()) out << '.' << k;
    return out << '}';
}

} // namespace KRUi
