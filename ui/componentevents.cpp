// Delivery of events inside one component, key bindings, repaint requests
// and tooltips of components.
#include "ui/component.h"
#include "ui/frame.h"

#include <algorithm>

namespace KRUi {

// Fills the string from its end, so the lowest byte of the code becomes the eighth character: a
// code ending in the bytes 0x41 0x42 gives a string ending in "AB". Unused high bytes stay as NUL
// characters and the length is always eight.
std::string Event::name(Code c) {
    std::string s(8, ' ');
    for (int i = 7; i >= 0; --i, c >>= 8) s[std::size_t(i)] = char(c & 0xff);
    return s;
}

// Creates the list on first use. Code that only asks whether listeners exist tests extra_ instead,
// which allocates nothing.
Component::MouseListeners& Component::mouseEvents() {
    auto& e = extra();
    if (!e.mouseListeners) e.mouseListeners = std::make_shared<MouseListeners>();
    return *e.mouseListeners;
}

Component::KeyListeners& Component::keyEvents() {
    auto& e = extra();
    if (!e.keyListeners) e.keyListeners = std::make_shared<KeyListeners>();
    return *e.keyListeners;
}

Component::WheelListeners& Component::mouseWheelEvents() {
    auto& e = extra();
    if (!e.wheelListeners) e.wheelListeners = std::make_shared<WheelListeners>();
    return *e.wheelListeners;
}

bool Component::keyEnabled() const {
    if (!enabled() || !visible()) return false;
    // An override beats the listeners and bindings, but not the disabled or hidden state tested
    // above.
    if (keyOverride_) return *keyOverride_;
    // A listener list counts only when it has entries, while an action map counts as soon as
    // actionMap() has created it.
    return extra_ && ((extra_->keyListeners && !extra_->keyListeners->empty()) || extra_->actions[0] || extra_->actions[1]);
}

bool Component::inputEnabled() const {
    if (!enabled() || !visible()) return false;
    return inputOverride_.value_or(false);
}

bool Component::wheelEnabled() const {
    if (!enabled() || !visible()) return false;
    if (wheelOverride_) return *wheelOverride_;
    return extra_ && extra_->wheelListeners && !extra_->wheelListeners->empty();
}

void Component::mouseEvent(MouseEvent& e) {
    if (!mouseEnabled()) return;
    // Asked for before the listeners run, so a listener that consumes the event does not suppress
    // the repaint.
    if ((e.code == Event::MouseExited || e.code == Event::MouseEntered) && invalidateOnOver()) invalid();
    // The temporary shared_ptr keeps the list alive until notify returns, even if a listener makes
    // the component drop it.
    if (extra_ && extra_->mouseListeners) std::shared_ptr<MouseListeners>(extra_->mouseListeners)->notify(e);
    if (e.consumed) return;
    switch (e.code) {
    case Event::MousePressed: mousePressed(e); break;
    case Event::MouseReleased: mouseReleased(e); break;
    case Event::MouseClicked: mouseClicked(e); break;
    case Event::MouseMoved: mouseMoved(e); break;
    case Event::MouseDragged: mouseDragged(e); break;
    case Event::MouseEntered: mouseEntered(e); break;
    case Event::MouseExited: mouseExited(e); break;
    default: break;
    }
}

void Component::keyEvent(KeyEvent& e) {
    if (extra_ && extra_->keyListeners) std::shared_ptr<KeyListeners>(extra_->keyListeners)->notify(e);
    if (e.consumed) return;
    if (e.code == Event::KeyDown) keyDown(e);
    else if (e.code == Event::KeyUp) keyUp(e);
    else if (e.code == Event::KeyInput) keyInput(e);
}

void Component::inputEvent(InputEvent& e) {
    if (!e.consumed) input(e);
}

void Component::wheelEvent(MouseWheelEvent& e) {
    if (extra_ && extra_->wheelListeners) std::shared_ptr<WheelListeners>(extra_->wheelListeners)->notify(e);
    if (!e.consumed) wheel(e);
}

Component::ActionMap& Component::actionMap(Condition condition) {
    auto& slot = extra().actions[condition == WhenFocused ? 0 : 1];
    if (!slot) slot = std::make_unique<ActionMap>();
    return *slot;
}

void Component::addAction(KeyCode const& key, Action action, Condition condition) {
    auto& map = actionMap(condition);
    // The first binding of a key wins: a later one for the same key and condition is dropped
    // silently. The two conditions have separate maps, so one key may stand in both.
    if (std::any_of(map.begin(), map.end(), [&](auto const& b) { return b.first == key; })) return;
    map.emplace_back(key, std::move(action));
}

namespace {
Component::Action const* componentBinding(std::unique_ptr<Component::ActionMap> const& map, KeyCode const& key) {
    if (!map) return nullptr;
    for (auto const& b : *map)
        if (b.first == key) return &b.second;
    return nullptr;
}
} // namespace

// A binding in this component's own focused map runs alone. Otherwise the walk goes from this
// component up to the root through the second maps, and a match does not end it.
void Component::callActions(KeyEvent& e) {
    // The tree may change under an action: hold what is visited.
    KRLib::Ref<Component> focused(this);
    if (extra_) {
        if (Action const* a = componentBinding(extra_->actions[0], e.key)) {
            // Run from a copy, because an action that changes the bindings could destroy the
            // stored function while it executes.
            Action run = *a;
            run(*this);
            e.consumed = true;
            return;
        }
    }
    for (KRLib::Ref<Component> c(this); c; c = KRLib::Ref<Component>(c->parent_)) {
        if (!c->extra_) continue;
        if (Action const* a = componentBinding(c->extra_->actions[1], e.key)) {
            Action run = *a;
            // The action receives the component the key was sent to, not the ancestor holding the
            // binding; Dropdown compares the two to avoid forwarding a key twice.
            run(*focused);
            e.consumed = true;
        }
    }
}

// The rectangle is in the same coordinates as area_, those of the parent. Each level shifts it by
// the parent's origin and clips it to the parent: with a parent at (10,20)-(60,50), (5,5)-(100,15)
// becomes (15,25)-(60,35). A hidden or detached ancestor ends the climb, as does an empty clip.
void Component::invalidRect(Rect const& r) {
    if (r.empty() || !visible() || !(flags_ & Attached)) return;
    if (!parent_) {
        if (frame_) frame_->invalidate(r);
        return;
    }
    Rect up = r.offset(parent_->area_.topLeft());
    up.bound(parent_->area_);
    if (up.empty()) return;
    parent_->invalidRect(up);
}

std::string Component::tooltipAt(Point, Rect& rect) const {
    // The rectangle is left untouched here, so it means something only when the returned text is
    // not empty.
    if (tooltip_.empty()) return {};
    rect = localToFrame(visibleArea());
    return tooltip_;
}

} // namespace KRUi
