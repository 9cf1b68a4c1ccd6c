/*
 * A top-level component that stands between the platform window and the component tree. Input
 * comes in from the platform, is aimed at the component under the pointer, the one holding a press
 * or the one with the focus, and may fall back to the frame itself. Styling takes the skin from
 * this frame or its owner and then has sizes measured again. Painting requests go out through
 * invalidate(), which depends on what paint() is busy with. Listeners may drop the frame or throw,
 * so many paths hold a reference to it and platform entries such as the key handlers run inside
 * guarded().
 */
#include "ui/frame.h"

#include "foundation/coresupport.h"
#include "foundation/log.h"
#include "ui/animator.h"
#include "ui/graphics.h"
#include "ui/modalsession.h"
#include "ui/pathgeometry.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/skin.h"
#include "ui/skin/style.h"
#include "ui/tooltipsupport.h"
#include "ui/transferhandler.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/macos/platformframe.h"

#include <cmath>
#include <exception>
#include <iostream>
#include <locale>
#include <sstream>
#include <utility>

namespace KRUi {

namespace {
KRLib::Logger& frameLogger() {
    static KRLib::Logger l("Frame");
    return l;
}

void frameLogCurrent() { logUiException(); }

// The user's locale for telling and changing the case of host keys, made
// once; the classic one when the environment names none that exists.
std::locale const& frameUserLocale() {
    static std::locale const loc = [] {
        try {
            return std::locale("");
        } catch (std::exception const&) {
            return std::locale::classic();
        }
    }();
    return loc;
}

// Control codes below 0x20 and delete (0x7f) never count as text. Characters above 0xffff are
// taken as printable without asking the locale, since a 16-bit wchar_t could not hold them.
bool frameIsPrintable(char32_t c) {
    if (c < 0x20 || c == 0x7f) return false;
    if (c > 0xffff) return true;
    return std::use_facet<std::ctype<wchar_t>>(frameUserLocale()).is(std::ctype_base::print, wchar_t(c));
}

// Characters above 0xffff come back unchanged, as do those the locale has no other case for.
char32_t frameCase(char32_t c, bool upper) {
    if (c > 0xffff) return c;
    auto const& f = std::use_facet<std::ctype<wchar_t>>(frameUserLocale());
    return char32_t(upper ? f.toupper(wchar_t(c)) : f.tolower(wchar_t(c)));
}
} // namespace

Frame::Frame() : Frame(nullptr) {}

Frame::Frame(Component* owner)
    : owner_(owner), focusRingBrush_(SolidColor::Red), platform_(std::make_shared<PlatformFrame>(this)),
      deferredTimer_([this] { runDeferred(); }, 0) {
    styletype(StyleType).styleclass(StyleClass);
    // No skin uses this stamp: the first styling pass always reaches the frame.
    styleStamp(-1);
    attachAsRoot(this);
    mouseEnabled(true);
}

// The tree goes while this is still a frame: detaching reports to it.
Frame::~Frame() {
    // The order matters: the timer stops first so no deferred call reaches a half-gone frame, and
    // the flags are raised before the window closes and the children leave, because both report
    // back here. closeSent_ silences sendClosed() and destroying_ silences sendChild().
    deferredTimer_.stop();
    tooltips_.reset();
    closeSent_ = true; // a frame going away tells nobody
    destroying_ = true;
    holderGoing_ = true;
    platform_->close();
    removeAll();
}

bool Frame::isOpen() const noexcept { return platform_->windowHandle() != nullptr; }
void* Frame::windowHandle() const noexcept { return platform_->windowHandle(); }

void Frame::sendChild(char const* code, Component* c) {
    if (destroying_) return;
    // changedChild_ names the child only while listeners are told. The earlier value is put back
    // afterwards, even on an exception, so a listener that adds or removes another child does not
    // lose the outer one.
    KRLib::Ref<Component> before = std::exchange(changedChild_, KRLib::Ref<Component>(c));
    struct Restore {
        KRLib::Ref<Component>& place;
        KRLib::Ref<Component> value;
        ~Restore() { place = std::move(value); }
    } restore{changedChild_, std::move(before)};
    events_.notify(code);
}

void Frame::onViewAdded(Component* c) {
    ++layoutChanges_;
    // Before the frame is styled or open, a new child gets no look here; open() styles the frame
    // first.
    if (styled_ || isOpen()) style(c);
    sendChild(ChildAdded, c);
}

void Frame::onViewRemoved(Component* c) {
    ++layoutChanges_;
    // Hover and focus are given up when they lie anywhere below the removed component, since the
    // frame would otherwise keep sending events into a detached tree.
    if (hover_ && hover_->isAncestor(c)) hover_ = nullptr;
    if (savedFocus_.get() == c) savedFocus_ = nullptr;
    if (target_.get() == c) target_ = nullptr;
    if (focused_ && focused_->isAncestor(c)) focusFromGoingHolder();
    if (animator_) animator_->remove(c);
    if (tooltips_) tooltips_->childRemoved(c);
    sendChild(ChildRemoved, c);
}

// The nearest skin wins: the frame's own, then that of the owner frame noted by open(), then that
// of the frame the owner component sits in. The test against this stops a frame owned by one of
// its own components from asking itself without end. An empty result makes doStyle() use
// LookAndFeel.
KRLib::Ref<Skin> Frame::skin() const {
    if (skin_) return skin_;
    if (ownerFrame_) return ownerFrame_->skin();
    if (owner_ && owner_->frame() && owner_->frame() != this) return owner_->frame()->skin();
    return {};
}

void Frame::skin(KRLib::Ref<Skin> s) {
    if (s == skin_) return;
    skin_ = std::move(s);
    // While the frame is closed this flag is all that changes; open() or minimalSize() does the
    // styling later.
    styled_ = false;
    if (!isOpen() || !skin_) return;
    doStyle(this);
    // The new look gives things other sizes (pictures, fonts, padding):
    // every layout measures its parts again, rather than keep the sizes
    // they had under the old look.
    recomputeSize(true);
}

void Frame::style(Component* c) {
    // HoldStyling switches styling_ off so that a batch of changes costs one pass at its end.
    if (!styling_ || !c) return;
    if (c == this) {
        doStyle(c);
        return;
    }
    KRLib::Ref<Skin> const s = skin();
    // A component is skipped when its stamp matches the current skin or the frame's own stamp.
    // With a skin of identity 7, a child stamped 7 is left alone, while one stamped 5 is styled
    // unless the frame is stamped 5 too.
    if ((!s || c->styleStamp() != s->identity()) && c->styleStamp() != styleStamp()) doStyle(c);
}

namespace {

void frameForgetSizes(Component& c) {
    c.forceRecompute();
    for (auto const& k : c.children()) frameForgetSizes(*k);
}

} // namespace

void Frame::doStyle(Component* c) {
    if (!c) return;
    // Applying a look can run code that drops the component, which is still needed for measuring
    // below.
    KRLib::Ref<Component> keep(c);
    {
        // Passes can nest, so the component of the outer pass is put back rather than null. The
        // block ends before sizes are measured, which is therefore not part of the pass.
        struct Restore {
            Component*& place;
            Component* value;
            ~Restore() { place = value; }
        } restore{stylePass_, std::exchange(stylePass_, c)};
        if (KRLib::Ref<Skin> const s = skin())
            s->apply(*c);
        else
            LookAndFeel::apply(*c);
    }
    // A part styled late (an icon a label takes after its own background)
    // may have been measured by its parents before it had its look.
    frameForgetSizes(*c);
    c->recomputeSize(false);
    if (c == this) styled_ = true;
}

void Frame::applyStyle(Style const& style) {
    Component::applyStyle(style);
    focusRingBrush_ = style.colorBrush(SolidColor::Red, PsuedoActive);
    focusRingWidth_ = style.lineWidth(1.0, PsuedoNone);
    // If the callback is never run, veil stays null and the move below drops the veil of an
    // earlier style.
    KRLib::Ref<Background> veil;
    style.applyChild([&veil](Style const& s) { veil = s.background({}, PsuedoNone); }, "", "", "disabled",
                     PsuedoNone);
    disabledBackground_ = std::move(veil);
    styled_ = true;
}

void Frame::notify(Event::Object const& e) {
    // Counted before the base class acts on the event, so whatever it triggers already sees the
    // new count.
    if (e.code == Recompute) ++layoutChanges_;
    Component::notify(e);
}

Point Frame::minimalSize() const {
    // Sizes depend on fonts and padding from the style, so a frame asked for its size before it
    // was opened is styled first. That changes the object, hence the casts.
    if (!styled_) const_cast<Frame*>(this)->style(const_cast<Frame*>(this));
    return Component::minimalSize();
}

// True means the ring is already on screen; passed to paintFocusOver() as drawnUnder it prevents a
// second one. False covers a component without the focus, one that wants its ring on top and one
// with no focus path.
bool Frame::paintFocusUnder(Graphics& g, Component& c) {
    if (!c.hasFocus() || c.drawFocusOnTop() || !focusRingBrush_) return false;
    std::shared_ptr<PathGeometry> path;
    if (!c.focusPath(path) || !path) return false;
    g.fillColor(focusRingBrush_);
    g.drawGeometry(*path, Filled);
    focusRingArea_ = c.localToFrame(path->bounds());
    return true;
}

void Frame::paintFocusOver(Graphics& g, Component& c, bool drawnUnder) {
    if (drawnUnder || !c.hasFocus() || !focusRingBrush_) return;
    std::shared_ptr<PathGeometry> path;
    if (c.focusPath(path) && path) {
        g.fillColor(focusRingBrush_);
        g.drawGeometry(*path, Filled);
        focusRingArea_ = c.localToFrame(path->bounds());
        return;
    }
    Rect const ring = c.focusRect();
    if (ring.empty()) return;
    // Only the visibility test uses the clipped copy. The full ring is stroked, because stroking
    // the clipped one would draw edges along the clip border.
    Rect visible = ring;
    visible.bound(g.clip());
    if (visible.empty()) return;
    double const w = focusRingWidth_;
    g.strokeColor(focusRingBrush_);
    g.lineStyle(LineStyle{});
    g.lineWidth(w);
    g.drawRect(ring, Stroked);
    // The area is grown by the line width so that clearing it later takes the whole stroke. With w
    // = 2, a ring of 10, 10, 50, 30 is remembered as 8, 8, 52, 32, moved into frame coordinates.
    focusRingArea_ = c.localToFrame(Rect(ring.left - w, ring.top - w, ring.right + w, ring.bottom + w));
}

void Frame::enableTooltips(bool on) {
    if (!on)
        tooltips_.reset();
    else if (!tooltips_)
        tooltips_ = std::make_unique<TooltipSupport>(*this, TooltipSupport::DefaultDelayMs);
}

Animation::Animator* Frame::animator() {
    // Made on first request; onViewRemoved() checks for null, so frames that never animate never
    // create one.
    if (!animator_) animator_ = KRLib::make_ref<Animation::Animator>();
    return animator_.get();
}

void Frame::focus(Component* c) {
    if (c == focused_.get()) return;
    // An inactive frame only notes the wish. activate(true) hands the focus over once the window
    // has the keys.
    if (!active_) {
        savedFocus_ = c;
        return;
    }
    savedFocus_ = nullptr;
    moveFocus(c);
}

namespace {

struct RaisedWhileInScope {
    bool& flag;
    bool const before;
    // The flag goes back to its earlier value and not to false, so an inner scope does not end an
    // outer one too soon.
    explicit RaisedWhileInScope(bool& f) : flag(f), before(std::exchange(f, true)) {}
    ~RaisedWhileInScope() { flag = before; }
};

} // namespace

// holderGoing_ is up while the focus leaves, so listeners can tell a holder that is going away
// from an ordinary move. An exception ends in guarded(), which lets the removal or closing that
// called this go on.
void Frame::focusFromGoingHolder() {
    RaisedWhileInScope going(holderGoing_);
    guarded([&] {
        focus(nullptr);
        return true;
    });
}

void Frame::moveFocus(Component* c) {
    if (c == focused_.get()) return;
    KRLib::Ref<Component> old = focused_;
    // The new holder is in place before anyone is told, so a listener that asks already sees it. A
    // component not attached to a tree counts as none.
    focused_ = c && (c->flags() & Attached) ? c : nullptr;
    std::exception_ptr failed;
    if (old) {
        // The ancestors hear of the loss before the old holder does, and likewise of the gain
        // further down.
        for (Component* p = old->parent(); p; p = p->parent()) p->notify({Event::FocusLost, old.get()});
        try {
            old->onLooseFocus();
        } catch (...) {
            // Kept until the new holder has been told and repainted, then thrown on. Leaving here
            // at once would give the focus to a component that never heard of it.
            failed = std::current_exception();
        }
        // The ring can reach outside the component's own area, so the place recorded by the last
        // paint is repainted as well and then forgotten.
        if (focusRingArea_) {
            old->invalidRect(old->area());
            invalidate(*focusRingArea_);
            focusRingArea_.reset();
        }
    }
    if (focused_) {
        // A listener may move the focus again, so the rest works on its own reference and not on
        // focused_.
        KRLib::Ref<Component> now = focused_;
        for (Component* p = now->parent(); p; p = p->parent()) p->notify({Event::FocusGained, now.get()});
        now->onTakeFocus();
        Rect const a = now->area();
        double const w = focusRingWidth_;
        now->invalidRect(Rect(a.left - w, a.top - w, a.right + w, a.bottom + w));
    }
    if (failed) std::rethrow_exception(failed);
}

void Frame::mouseCapture(Component* c) {
    // The capture lasts only while a button is held: dispatchMouseEvent() picks a new target at
    // the next event other than a click that finds none down.
    target_ = c;
    platform_->beginMouseCapture();
}

void Frame::update(Component* c) {
    if (!c) return;
    c->invalid();
    // During a paint the component is only marked, as asking the platform to update now would
    // start a paint inside a paint.
    if (!painting_) platform_->update();
}

// Whole pixels only: a repaint that ends inside a pixel clears and paints
// that pixel in part, over what the last paint left there, and the mix
// stays as a seam that no whole repaint shows.
void Frame::invalidate(Rect const& r) {
    if (!visible() || !invalidating_) return;
    // Edges move outwards: 10.2, 5.0, 20.5, 9.9 becomes 10, 5, 21, 10.
    Rect const whole(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
    // What a paint asks for inside what it paints is painted now: a table
    // cell's renderer laid out as it is stamped must not ask for another
    // paint, and that for the next, without end.
    if (painting_ && painted_.contains(whole)) return;
    platform_->invalidRect(whole);
}

namespace {

bool whole(double v) { return v == std::floor(v); }

} // namespace

void Frame::scroll(Rect const& r, Point offset) {
    if (!visible() || !invalidating_) return;
    // Pixels can be moved only outside a paint, by whole steps, between whole edges and by less
    // than the area's size, since otherwise nothing would remain to move.
    bool const movable = !painting_ && whole(r.left) && whole(r.top) && whole(r.right) && whole(r.bottom) &&
                         whole(offset.x) && whole(offset.y) && std::abs(offset.x) < r.width() &&
                         std::abs(offset.y) < r.height();
    // The platform is asked only when the move is possible, and may still refuse. Either way the
    // whole area is repainted instead.
    if (!movable || !platform_->scrollRect(r, offset)) {
        invalidate(r);
        return;
    }
    // The uncovered strips: one across, one along.
    if (offset.y > 0) invalidate(Rect(r.left, r.top, r.right, r.top + offset.y));
    // For an area of 0, 0, 100, 50 moved by -10 in y, the strip is 0, 40, 100, 50. A slanted move
    // invalidates two strips that share a corner.
    if (offset.y < 0) invalidate(Rect(r.left, r.bottom + offset.y, r.right, r.bottom));
    if (offset.x > 0) invalidate(Rect(r.left, r.top, r.left + offset.x, r.bottom));
    if (offset.x < 0) invalidate(Rect(r.right + offset.x, r.top, r.right, r.bottom));
    // A focus ring in the moved pixels went along: its old place and its
    // new one are cleared when the focus moves on.
    if (focusRingArea_ && !Rect(*focusRingArea_).bound(r).empty()) {
        Rect ring = *focusRingArea_;
        ring.unite(focusRingArea_->offset(offset));
        focusRingArea_ = ring;
    }
}

void Frame::open(Rect const& r, void* parent, OpenMode mode, CenterRelative center) {
    // Taking the keys as it opens may let the owner drop the window.
    KRLib::Ref<Frame> keep(this);
    // ownerFrame_ is not set yet at this point, but skin() still finds the owner's skin by way of
    // owner_.
    if (!styled_) style(this);
    if (owner_) ownerFrame_ = owner_->frame() != this ? owner_->frame() : nullptr;
    // A borrowed skin is a Skin of this frame's own made from the owner's. close() drops it, so
    // the next opening takes whatever the owner has by then, while a skin set by the caller stays.
    if (!skin_ && ownerFrame_ && ownerFrame_->skin()) {
        skin_ = KRLib::make_ref<Skin>(ownerFrame_->skin());
        skinBorrowed_ = true;
    } else {
        skinBorrowed_ = false;
    }
    if (!parent && ownerFrame_) parent = ownerFrame_->windowHandle();
    mode_ = mode;
    // Lets Closed be sent again when a frame is reopened, and must come before the platform opens
    // the window, which may already call back.
    closeSent_ = false;
    platform_->open(r, parent, mode, center);
    area(Rect({0, 0}, r.size()), true, true);
    guarded([&] {
        events_.notify(Opened);
        return true;
    });
    // A modal open() does not return until the session reports something other than Running, so by
    // then the frame has usually been used and closed.
    if (mode & int(OpenMode::Modal)) {
        ModalSession session(*this);
        while (session.processMessages(ModalSession::WaitForEvent) == ModalSession::Running) {}
    }
}

void Frame::sendClosed() {
    if (closeSent_) return;
    // Set before listeners run, so one that calls close() does not cause a second Closed.
    closeSent_ = true;
    KRLib::Ref<Frame> keep(this);
    events_.notify(Closed);
}

void Frame::close() {
    mouseCursor(Cursor::None);
    // Asked now because the window handle, which isOpen() looks at, is gone after the platform
    // closes.
    const bool wasOpen = isOpen();
    {
        // The window giving up the keys as it closes takes the focus too.
        RaisedWhileInScope going(holderGoing_);
        platform_->close();
    }
    wantsIdle(false);
    // Does nothing if the closing window already took the focus. It has to come before savedFocus_
    // is cleared, since deactivation may have put the focus there.
    focusFromGoingHolder();
    focusRingArea_.reset();
    savedFocus_ = nullptr;
    target_ = nullptr;
    hover_ = nullptr;
    lastMouse_.reset();
    pressPosition_.reset();
    dropHandler_ = nullptr;
    dropTarget_ = nullptr;
    dragUnder_ = nullptr;
    ownerFrame_ = nullptr;
    if (skinBorrowed_) {
        skin_ = nullptr;
        skinBorrowed_ = false;
    }
    // Sent last, when the references into the tree and the borrowed skin are gone, so a listener
    // may reopen the frame without this method undoing it.
    if (wasOpen) sendClosed();
}

void Frame::closed() { sendClosed(); }

void Frame::caption(std::string const& text) { platform_->caption(text); }
Point Frame::location() const { return platform_->position(false); }
Point Frame::screenSize() const { return platform_->screenSize(); }
Point Frame::currentMouseLocation() const { return platform_->currentMouseLocation(); }
ButtonState Frame::currentMouseButtons() const { return platform_->currentMouseButtons(); }
bool Frame::mouseCursor(Cursor c) { return platform_->mouseCursor(c); }

void Frame::onSizeChanged() {
    platform_->clientSize(area().size());
    recomputeSize(true);
}

// Returns what f returns, or false when it throws; for that reason callbacks without a result of
// their own return true. The handler runs inside the catch block and can get at the exception with
// std::current_exception(). If it throws too, that exception is logged.
template <class F>
bool Frame::guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        // Nothing may unwind into the platform's event loop: it would end the host.
        if (exceptionHandler_) {
            try {
                exceptionHandler_();
            } catch (...) {
                frameLogCurrent();
            }
        } else {
            frameLogCurrent();
        }
        return false;
    }
}

Component* Frame::locateMouseView(Component* c, Point p) const {
    if (!c->hitTest(p)) return nullptr;
    // Children are tested in this component's coordinates: a point at 30, 40 in an area starting
    // at 10, 10 becomes 20, 30.
    Point const local = p - c->area().topLeft();
    auto const kids = c->children();
    // Going backwards lets the last child win where siblings overlap. A component with the mouse
    // disabled passes the hit to its parent, yet its own children can still be hit.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (Component* hit = locateMouseView(it->get(), local)) return hit;
    return c->mouseEnabled() ? c : nullptr;
}

void Frame::sendHover(Component* c, Event::Code code, MouseEvent const& e) {
    KRLib::Ref<Component> keep(c);
    MouseEvent m{c, code, c->frameToLocal(e.position), false, e.buttons};
    frameLogger().trace(code == Event::MouseExited ? "mouseExited {}" : "mouseEntered {}", *c);
    c->mouseEvent(m);
    if (!m.consumed && c->respondsTo(PsuedoOver)) c->invalid();
    // Tooltips get a fresh event, so one the component consumed still reaches them unconsumed.
    if (tooltips_) tooltips_->mouseEvent(MouseEvent{c, code, m.position, false, e.buttons});
}

void Frame::dispatchMouseEvent(MouseEvent& e) {
    KRLib::Ref<Frame> keep(this);
    lastMouse_ = e.position;
    Component* under = locateMouseView(this, e.position);
    KRLib::Ref<Component> u(under);
    if (under != hover_.get() || e.code == Event::MouseExited) {
        if (!under || under == this || e.code == Event::MouseExited) {
            KRLib::Ref<Component> h = hover_;
            hover_ = nullptr;
            // When the pointer leaves for the bare frame or the outside, each ancestor below the
            // frame hears the exit too. hover_ is cleared first, so nothing told here finds a
            // stale value.
            for (Component* c = h.get(); c && c != this; c = c->parent()) sendHover(c, Event::MouseExited, e);
        } else {
            KRLib::Ref<Component> h = hover_;
            // Between two components only the old and the new one are told, not their ancestors.
            // hover_ changes after both have heard.
            if (h) sendHover(h.get(), Event::MouseExited, e);
            sendHover(under, Event::MouseEntered, e);
            hover_ = u;
        }
    }
    // A press hides the tooltip before what it opens (a menu, a dialog)
    // runs a loop of its own.
    if (tooltips_ && e.code == Event::MousePressed)
        tooltips_->mouseEvent(MouseEvent{this, e.code, e.position, false, e.buttons});
    // m becomes the button state before this event, by flipping the event's own button. A first
    // press arriving with only its own bit set gives 0, while a second button pressed during a
    // drag leaves the first one's bit.
    std::uint16_t m = e.buttons.flags;
    if ((e.code == Event::MousePressed || e.code == Event::MouseReleased) && e.buttons.button != MouseButton::None)
        m ^= std::uint16_t(1u << unsigned(e.buttons.button));
    // With no button down before the event the target follows the pointer; otherwise it stays with
    // the component that was pressed. A click is left out because it comes with the buttons up and
    // belongs to that component.
    if (e.code != Event::MouseClicked && !(m & AnyButton)) target_ = u;
    if (KRLib::Ref<Component> t = target_) {
        // Only the first press of a series sets the origin from which startDrag() measures.
        if (e.code == Event::MousePressed && !pressPosition_) pressPosition_ = lastMouse_;
        MouseEvent out{t.get(), e.code, t->frameToLocal(e.position), false, e.buttons};
        e.consumed = true;
        if (e.code == Event::MousePressed && !(m & AnyButton)) {
            if (t->focusable() && !t->hasFocus()) {
                // focusByPress_ lets those who hear of the focus change know that a press caused
                // it; the old value returns for nested presses.
                bool const before = focusByPress_;
                focusByPress_ = true;
                t->takeFocus();
                focusByPress_ = before;
            } else if (!t->focusable() && focused_ && !t->isAncestor(focused_.get())) {
                // A press on something that cannot take the focus clears it, except when the focus
                // holder is an ancestor of the pressed component.
                focus(nullptr);
            }
        }
        // Once a drag has run, the component does not get this mouse event as well.
        if (e.code == Event::MouseDragged && startDrag(t, e.position, out)) return;
        frameLogger().trace("mouseEvent {}", Event::name(e.code));
        t->mouseEvent(out);
    }
    if (e.code == Event::MouseExited) lastMouse_.reset();
    // The series ends with the click and not with the release, which is why target and origin
    // outlive the release.
    if (e.code == Event::MouseClicked && !(e.buttons.flags & AnyButton)) {
        if (target_ && target_->respondsTo(PsuedoActive)) target_->invalid();
        pressPosition_.reset();
        target_ = nullptr;
    }
}

// Far enough from the press with the left button held, on a component
// that lets itself be dragged and whose handler has something to give.
bool Frame::startDrag(KRLib::Ref<Component> const& t, Point at, MouseEvent const& local) {
    if (!pressPosition_) return false;
    // The straight distance counts, so 3 across and 4 down make 5.
    if (std::hypot(at.x - pressPosition_->x, at.y - pressPosition_->y) < DragDistance) return false;
    if (!(local.buttons.flags & LeftButton) || !t->dragEnabled()) return false;
    KRLib::Ref<TransferHandler> h = t->transferHandler();
    if (!h) return false;
    // The handler is asked last, after the cheap tests. If it gives nothing, the origin stays and
    // the next drag event asks again.
    std::unique_ptr<Transferable> data = h->create(t.get());
    if (!data) return false;
    // dragSource_ is set for as long as drag() runs and for both notifications, then restored even
    // if one throws.
    KRLib::Ref<Component> before = std::exchange(dragSource_, t);
    struct Restore {
        KRLib::Ref<Component>& place;
        KRLib::Ref<Component> value;
        ~Restore() { place = std::move(value); }
    } restore{dragSource_, std::move(before)};
    events_.notify(DragStarted);
    t->drag(local.position, *h, std::move(data));
    events_.notify(DragEnded);
    // Without this the same press could start a second drag.
    pressPosition_.reset();
    return true;
}

void Frame::dispatchMouseWheelEvent(MouseWheelEvent& e) {
    Component* c = descendantAt(e.position);
    // The nearest ancestor that takes the wheel gets the event, in its own coordinates. From then
    // on e counts as consumed, whatever that component did with it.
    if (!c) return;
    KRLib::Ref<Component> keep(c);
    while (c && !c->wheelEnabled()) c = c->parent();
    if (!c) return;
    MouseWheelEvent out{c, e.code, c->frameToLocal(e.position), e.delta, e.flags, false};
    c->wheelEvent(out);
    e.consumed = true;
}

void Frame::dispatchKeyEvent(KeyEvent& e) {
    if (KRLib::Ref<Component> f = focused_; f && f->keyEnabled()) {
        // The component gets a copy naming itself as the source; only the consumed mark travels
        // back.
        KeyEvent copy{f.get(), e.code, false, e.key};
        f->keyEvent(copy);
        if (copy.consumed) {
            e.consumed = true;
            return;
        }
    }
    // What follows is Tab navigation alone: other keys and key releases end here.
    if (e.consumed || e.code != Event::KeyDown || e.key.key != VKTab || !hasChildren()) return;
    // With no focus the search starts at the first child. When there is nowhere further to go, the
    // owner frame gets the key and moves its own focus.
    Component* start = focused_ ? focused_.get() : first_child();
    if (start && start->advanceNextFocusView(e.key.shift()))
        e.consumed = true;
    else if (KRLib::Ref<Frame> owner = ownerFrame_)
        owner->dispatchKeyEvent(e);
}

void Frame::dispatchInputEvent(InputEvent& e) {
    if (KRLib::Ref<Component> f = focused_; f && f->inputEnabled()) {
        InputEvent copy{f.get(), e.code, false, e.text};
        f->inputEvent(copy);
        if (copy.consumed) e.consumed = true;
    }
}

void Frame::dispatchActions(KeyEvent& e) {
    if (e.code != Event::KeyDown) return;
    if (KRLib::Ref<Component> f = focused_) {
        KeyEvent copy{f.get(), e.code, false, e.key};
        f->callActions(copy);
        if (copy.consumed) {
            e.consumed = true;
            return;
        }
    }
    // Reached when the focused component has no action for the key, so its bindings take
    // precedence over the frame's.
    callActions(e);
}

void Frame::dispatchDragDropEvent(DragDropEvent& e) {
    if (!e.support) return;
    KRLib::Ref<Frame> keep(this);
    TransferSupport& d = *e.support;
    d.drop = true;
    if (!d.location) d.location = DropLocation{e.position, {}};
    if (e.code == DragDropEvent::Enter || e.code == DragDropEvent::Move) {
        KRLib::Ref<Component> under(descendantAt(e.position));
        // Crossing to another component always exits the current handler, even if the walk below
        // picks the same ancestor again. That handler then sees an exit followed by a further
        // step.
        if (under.get() != dragUnder_.get() && dropHandler_) dragExit(e);
        dragUnder_ = under;
        if (under) {
            // Parents hear of the drag passing over their children.
            under->notify({Component::DragMove, under.get()});
            // The walk goes from the component under the pointer up to the root and stops at the
            // first handler that leaves an action other than None. If none does, dragReset() marks
            // the drag as refused.
            for (KRLib::Ref<Component> c = under; c; c = KRLib::Ref<Component>(c->parent())) {
                if (KRLib::Ref<DropHandler> h = c->dropHandler()) {
                    h->handleDrag(DragDropEvent{c.get(), e.code, &d, e.position});
                    if (d.action != Transfer::None) {
                        frameLogger().debug("Dragging {}", *c);
                        dropHandler_ = std::move(h);
                        dropTarget_ = c;
                        return;
                    }
                }
                frameLogger().debug("Drag reject {}", *c);
            }
        }
    } else if (e.code == DragDropEvent::Drop) {
        dragUnder_ = nullptr;
        // Handler and target are taken out of the members first, so a drag starting from within
        // handleDrop() finds no old state. A drop with no accepted handler does nothing.
        if (KRLib::Ref<DropHandler> h = std::move(dropHandler_)) {
            KRLib::Ref<Component> target = std::move(dropTarget_);
            frameLogger().debug("Dropping {}", *target);
            h->handleDrop(DragDropEvent{target.get(), e.code, &d, e.position});
        }
        // Skips dragReset(), so the action in d remains as the handler left it.
        return;
    } else if (dropHandler_) {
        dragExit(e);
    }
    dragReset(d);
}

// Needs a remembered handler and target, as both are used without a test; the callers check
// dropHandler_ first.
void Frame::dragExit(DragDropEvent const& e) {
    KRLib::Ref<DropHandler> h = std::move(dropHandler_);
    KRLib::Ref<Component> target = std::move(dropTarget_);
    frameLogger().debug("Drag exit {}", *target);
    h->handleExit(DragDropEvent{target.get(), DragDropEvent::Exit, e.support, e.position});
}

void Frame::dragReset(TransferSupport& d) {
    frameLogger().debug("Drag reject");
    d.component = nullptr;
    d.action = Transfer::None;
    dropHandler_ = nullptr;
    dropTarget_ = nullptr;
    // With no handler remembered there is nothing to exit at the next step.
    dragUnder_ = nullptr;
}

void Frame::activate(bool on) {
    if (on == active_) return;
    if (on) {
        // Must come before focus(), which only stores the component while the frame is inactive.
        active_ = true;
        if (KRLib::Ref<Component> s = savedFocus_) {
            savedFocus_ = nullptr;
            focus(s.get());
        }
        events_.notify(Activated);
    } else {
        if (tooltips_) tooltips_->hideTooltip();
        // Put aside before the holder hears it lost the focus, so that what
        // listens can tell the window going away from the focus moving on.
        savedFocus_ = focused_;
        std::exception_ptr failed;
        try {
            // Calls moveFocus() directly because focus() would clear the savedFocus_ just stored.
            // An exception waits until the frame is marked inactive and Deactivated has been sent.
            moveFocus(nullptr);
        } catch (...) {
            failed = std::current_exception();
        }
        active_ = false;
        events_.notify(Deactivated);
        if (failed) std::rethrow_exception(failed);
    }
}

// Hosts forward letters in the case typed; bindings are made with capitals.
KeyCode Frame::upperCased(KeyCode key) {
    if (frameIsPrintable(key.character)) key.character = frameCase(key.character, true);
    return key;
}

// The key goes first to the focused component, then as typed text, then to the actions, and last
// to the base class, each only if the step before left it unconsumed. The base class gets the key
// as the host sent it, not the capital.
bool Frame::onKeyDown(KeyCode const& key) {
    if (!isOpen()) return false;
    return guarded([&] {
        KeyEvent e{this, Event::KeyDown, false, upperCased(key)};
        dispatchKeyEvent(e);
        // With Option, Control or Command held the key is a shortcut and produces no text.
        if (!e.consumed && !(key.modifiers & (ModOption | ModControlKey | ModCommand))) {
            char32_t ch = 0;
            if (key.key == 0 && frameIsPrintable(e.key.character)) {
                ch = e.key.character;
                // The event carries a capital, so the typed case is rebuilt from Shift: "a" was
                // dispatched as "A" and goes in as "a" again.
                if (!key.shift()) ch = frameCase(ch, false);
            } else if (key.key == VKSpace) {
                ch = ' ';
            } else if (key.key >= VKPad0 && key.key <= VKPad0 + 9) {
                // VKPad0 + 7 gives "7".
                ch = char32_t('0' + (key.key - VKPad0));
            } else if (key.key == VKPadMultiply) {
                ch = '*';
            } else if (key.key == VKPadAdd) {
                ch = '+';
            } else if (key.key == VKPadSubtract) {
                ch = '-';
            } else if (key.key == VKPadDivide) {
                ch = '/';
            } else if (key.key == VKPadDecimal) {
                // The cast keeps a separator above 0x7f from turning negative and then into a huge
                // char32_t where char is signed.
                ch = char32_t(static_cast<unsigned char>(
                    std::use_facet<std::numpunct<char>>(std::cout.getloc()).decimal_point()));
            }
            // Keys that match no branch, such as arrows, leave ch at 0 and send no text.
            if (ch) {
                InputEvent in{this, Event::InputText, false, std::u32string(1, ch)};
                dispatchInputEvent(in);
                if (in.consumed) e.consumed = true;
            }
        }
        if (!e.consumed) dispatchActions(e);
        // Components that take host keys directly.
        return e.consumed || Component::onKeyDown(key);
    });
}

// A release produces neither text nor actions.
bool Frame::onKeyUp(KeyCode const& key) {
    if (!isOpen()) return false;
    return guarded([&] {
        KeyEvent e{this, Event::KeyUp, false, upperCased(key)};
        dispatchKeyEvent(e);
        return e.consumed || Component::onKeyUp(key);
    });
}

void Frame::paint(Graphics& g, Rect const& r) {
    if (r.empty()) return;
    g.clearRect(r, Color(255, 255, 255, 255));
    PushClip clip(g.impl(), r);
    bool const before = painting_;
    Rect const beforeRect = painted_;
    // Both members steer invalidate(), scroll(), update() and relayout() while the tree paints.
    // The guard below restores the earlier values even when a component throws, since a flag left
    // up would swallow later repaints.
    painting_ = true;
    painted_ = r;
    struct Restore {
        bool& flag;
        bool value;
        Rect& rect;
        Rect was;
        ~Restore() {
            flag = value;
            rect = was;
        }
    } restore{painting_, before, painted_, beforeRect};
    paint(g, static_cast<Component&>(*this));
}

void Frame::paint(Graphics& g, Component& c) {
    if (!c.visible()) return;
    c.checkComputed();
    c.paint(g);
    if (c.hasFocus() && &c != this) {
        Rect const ring = c.focusRect();
        if (!ring.empty()) {
            double const w = focusRingWidth_;
            focusRingArea_ = Rect(ring.left - w, ring.top - w, ring.right + w, ring.bottom + w);
        }
    }
}

void Frame::invoke(std::function<void()> f) {
    deferred_.push_back(std::move(f));
    deferredTimer_.start();
}

// The paint under way has placed what it laid out before a size changed
// below it: what moves is painted by another paint after this one.
void Frame::relayout() {
    if (!painting_) {
        invalid();
        return;
    }
    // Several requests during one paint share a single deferred call. The flag drops before
    // invalid() so that a later paint can ask again.
    if (relayoutPending_) return;
    relayoutPending_ = true;
    invoke([this] {
        relayoutPending_ = false;
        invalid();
    });
}

void Frame::runDeferred() {
    deferredTimer_.stop();
    KRLib::Ref<Frame> keep(this);
    // The queue is emptied before any call runs, so a call that uses invoke() adds to a new queue
    // and restarts the timer instead of changing the list being walked.
    auto calls = std::move(deferred_);
    deferred_.clear();
    // Guarded one by one, so a call that throws does not keep the rest from running.
    for (auto& call : calls) guarded([&] {
            call();
            return true;
        });
}

HoldStyling::HoldStyling(Component& c) : component_(&c), frame_(c.frame()) {
    if (!frame_) return;
    // The earlier state is remembered, so an inner hold leaves styling off until the outer one
    // ends. A component outside a frame has nothing to hold.
    styling_ = frame_->styling();
    frame_->styling(false);
}

HoldStyling::~HoldStyling() {
    if (!frame_) return;
    frame_->styling(styling_);
    try {
        // Calls doStyle() and not style(), which would do nothing while an outer hold is in force.
        frame_->doStyle(component_.get());
    } catch (...) {
        // An exception leaving a destructor would end the program, so it is logged here.
        logUiException();
    }
}

void Frame::closedByUser() {
    if (!isOpen()) return;
    // A listener may drop the last other reference to this frame.
    KRLib::Ref<Frame> keep(this);
    guarded([&] {
        // Listeners hear Closed while the window is still there. close() then finds closeSent_ set
        // and sends nothing more.
        sendClosed();
        return true;
    });
    close();
}

} // namespace KRUi
