#pragma once
// The node of every toolkit view tree: its rectangle in the parent's content
// coordinates, its children (owned by reference), its frame while attached,
// a background, state flags, cached sizes, enabling, visibility, focus
// traversal, and the view state (open panels, scroll positions) that an
// editor keeps between openings. Main thread only; nothing is locked.
//
// View state is a stream of little-endian four-character chunks. A saveable
// component with a non-zero tag writes a chunk whose id is its tag, holding a
// "DATA" chunk with its own bytes followed by the chunks of its children;
// every other component passes its children's chunks through at its own
// level. Restoring hands each "DATA" chunk to the component of that tag and
// skips chunks that no component claims.
#include "foundation/invokable.h"
#include "foundation/notifications.h"
#include "foundation/ref.h"
#include "foundation/stream.h"
#include "foundation/ustring.h"
#include "ui/background.h"
#include "ui/baseobject.h"
#include "ui/event.h"
#include "ui/geometry.h"
#include "ui/idletask.h"
#include "ui/keycode.h"
#include "ui/skin/stylehandle.h"

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KRUi {

class Frame;
class Graphics;
class TransferHandler;
class Transferable;
class DropHandler;
struct DropLocation;
class PathGeometry;
namespace Animation {
class Animator;
}

// A four-character code; 0 for none. For parameter controls, the
// automation index.
using Tag = std::int32_t;

class Component : public BaseObject, public Styled, public IdleTask {
public:
    using Children = std::vector<KRLib::Ref<Component>>;
    // Bits of the flags word.
    enum Flag : std::uint32_t {
        Enabled = 1u << 0,
        NoBackground = 1u << 1,
        Focusable = 1u << 2,
        Computed = 1u << 3,
        Attached = 1u << 4,
        Visible = 1u << 5,
        Dirty = 1u << 6,
        WantsIdle = 1u << 7,
        MakeVisiblePending = 1u << 8,
        Saveable = 1u << 9,
        DragEnabled = 1u << 10,
        Traversable = 1u << 11,
    };
    static constexpr int WeightShift = 12;
    static constexpr std::uint32_t WeightMask = 0xffu << WeightShift;

    static constexpr Event::Code SizeChanged = Event::code("COMPSIZE");
    static constexpr Event::Code Recompute = Event::code("COMPRCMP");
    static constexpr Event::Code StateChanged = Event::code("STATCHNG");
    static constexpr Event::Code DragMove = Event::code("DRAGMOVE");

    explicit Component(Tag tag = 0);
    ~Component() override;

    Tag tag() const noexcept { return tag_; }
    void tag(Tag t) noexcept { tag_ = t; }
    std::string const& tooltip() const noexcept { return tooltip_; }
    Component& tooltip(std::string text) {
        tooltip_ = std::move(text);
        return *this;
    }

    // Tree. A null or attached child is "bad component"; a `before` or old
    // child that is not a child is "not child component" (invalid_argument).
    Component* addChild(KRLib::Ref<Component> child);
    Component* addChild(KRLib::Ref<Component> child, std::any constraint, Component* before, bool recompute);
    Component* insertChild(KRLib::Ref<Component> child, Component* before, bool recompute = true);
    void removeChild(Component* child, bool recompute = true);
    Component* replaceChild(KRLib::Ref<Component> child, Component* old);
    void removeAllChildren();
    void removeAll();

    Children const& children() const noexcept;
    bool hasChildren() const noexcept { return !children().empty(); }
    bool isChild(Component const* c) const noexcept;
    Component* first_child() const noexcept;
    Component* last_child() const noexcept;
    Component* childTagged(Tag t) const;
    // Depth first, never this component.
    Component* descendantTagged(Tag t) const;
    Component* tagged(Tag t);
    // c is this component or one of its ancestors.
    bool isAncestor(Component const* c) const;
    // This component is c or one of c's ancestors.
    bool isDescendant(Component const* c) const;
    void applyChildren(std::function<void(Component&)> const& f) const;
    // A visitor may return nothing or a bool; true ends the walk.
    template <class F>
    static bool bool_return(F& f, Component& c) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Component&>>) {
            f(c);
            return false;
        } else {
            return bool(f(c));
        }
    }
    // This component, then each child's subtree in order. True when the
    // visitor ended the walk. The tree may change under a visitor: each
    // level walks a copy of its children.
    template <class F>
    bool enumerate(F&& f) {
        KRLib::Ref<Component> keep(this);
        if (bool_return(f, *this)) return true;
        for (auto const& c : Children(children()))
            if (c->enumerate(f)) return true;
        return false;
    }
    // The exact reverse of enumerate: children's subtrees from the last,
    // then this component.
    template <class F>
    bool enumerateBackwards(F&& f) {
        KRLib::Ref<Component> keep(this);
        Children const kids = children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->enumerateBackwards(f)) return true;
        return bool_return(f, *this);
    }
    Component* parent() const noexcept { return parent_; }
    Frame* frame() const noexcept { return frame_; }

    // Points in the coordinates of this component's area.
    bool hitTest(Point p) const;
    // The topmost visible child under the point; enabled or not.
    Component* childAt(Point p) const;
    // The deepest enabled, visible component under the point, or null.
    Component* descendantAt(Point p) const;

    // Geometry. Every caller passes true for both flags.
    void area(Rect const& r, bool repaint, bool setHitArea);
    Rect const& area() const noexcept { return area_; }
    Rect const& hitArea() const noexcept { return hitArea_; }
    Rect visibleArea() const { return visibleArea(area_); }
    Rect visibleArea(Rect const& r) const;
    void makeVisible();
    void makeVisible(Rect const& r);
    virtual void makeChildRectVisible(Rect const& r);
    Point localToFrame(Point p) const;
    Rect localToFrame(Rect const& r) const;
    Point frameToLocal(Point p) const;
    float alpha() const noexcept { return alpha_; }
    void alpha(float a) noexcept { alpha_ = a; }

    // Sizes and layout, computed lazily.
    virtual Point minimalSize() const;
    virtual Point preferredSize() const { return cachedMinimalSize(); }
    virtual Point scrollableMinimalSize() const { return {}; }
    virtual Resize resizeFlags() const { return ResizeNone; }
    Point cachedMinimalSize() const;
    Point cachedPreferredSize() const;
    bool forceRecompute();
    void recomputeSize(bool deep);
    bool computed() const noexcept { return flags_ & Computed; }
    void checkComputed();
    virtual void pack() {}

    // State.
    Component& enabled(bool on);
    bool enabled() const noexcept { return flags_ & Enabled; }
    Component& visible(bool on);
    bool visible() const noexcept { return flags_ & Visible; }
    // Visible, with every ancestor, in a frame's tree: work for the eye
    // alone (a playhead followed on idle) waits while it is not.
    bool showing() const noexcept;
    bool mouseEnabled() const;
    void mouseEnabled(bool on) { mouseOverride_ = on; }
    virtual bool dragEnabled() const { return flags_ & DragEnabled; }
    virtual void dragEnabled(bool on) { setFlag(DragEnabled, on); }
    // The coded weight, clamped to a signed byte.
    Component& weight(int w);
    // Style weight plus coded weight: what the layouts use.
    int weight() const noexcept;
    int codedWeight() const noexcept;
    int styleWeight() const noexcept { return styleWeight_; }
    void wantsIdle(bool on);
    bool wantsIdle() const noexcept { return flags_ & WantsIdle; }
    void focusable(bool on) { setFlag(Focusable, on); }
    bool focusable() const noexcept { return flags_ & Focusable; }
    void traversable(bool on) { setFlag(Traversable, on); }
    void saveable(bool on) { setFlag(Saveable, on); }
    virtual void psuedoClass(PsuedoClass pc) { pseudo_ = pc; }
    virtual PsuedoClass psuedoClass() const { return pseudo_; }
    virtual PsuedoClass activePsuedoClass() const;
    // The pointer is over this component or one of its descendants.
    bool over() const;
    // The animator of the frame the component is attached to, or none.
    virtual Animation::Animator* animator();
    bool respondsTo(PsuedoClass pc) const { return background_ && background_->respondsTo(pc); }
    virtual bool invalidateOnOver() const { return respondsTo(PsuedoOver); }
    void invalid();
    void redraw();
    virtual bool dirty() const { return flags_ & Dirty; }
    virtual void dirty(bool repaint) {
        if (repaint) invalid();
    }
    std::uint32_t flags() const noexcept { return flags_; }
    // Repaints asked for since construction; there is no screen here.
    int invalidations() const noexcept { return invalidations_; }

    // The background style resolution hands over: stored, the no-background
    // flag follows it, and a change (or any children) drops the layout.
    void background(KRLib::Ref<Background> bg);
    KRLib::Ref<Background> const& background() const noexcept { return background_; }
    bool noBackground() const noexcept { return flags_ & NoBackground; }

    // Style identity: what selectors find the component by. Every
    // component starts as the type "component".
    Component& styletype(std::string const& name);
    std::string const& styletype() const { return type_.value(); }
    Component& styleid(std::string const& id);
    std::string const& styleid() const { return id_.value(); }
    // Adds classes to those the component has; an empty list removes all.
    Component& styleclass(std::string const& name);
    Component& styleclass(std::initializer_list<std::string> names);
    template <class It>
    Component& styleclass(It first, It last) {
        return styleclass(std::vector<std::string>(first, last));
    }
    // In the order of the class handles, not alphabetical.
    std::vector<std::string> styleclass() const;
    style_type_handle const& typeHandle() const noexcept { return type_; }
    style_id_handle const& idHandle() const noexcept { return id_; }
    style_classset_handle const& classHandle() const noexcept { return classes_; }
    // The identity of the skin that styled the component last.
    std::int32_t styleStamp() const noexcept { return stamp_; }
    void styleStamp(std::int32_t s) noexcept { stamp_ = s; }

    // The background for the own pseudo-class (the no-background flag
    // follows it) and the style weight.
    void applyStyle(Style const& style) override;

    // Focus.
    bool takeFocus();
    void releaseFocus();
    bool hasFocus() const;
    bool advanceNextFocusView(bool backwards);
    virtual void onTakeFocus() {}
    virtual void onLooseFocus() {}

    // Painting: background for the pseudo-class, content, then children.
    virtual void paint(Graphics& g);
    virtual void paintComponent(Graphics& g) {}
    virtual void paintBackground(Graphics& g, int frame, PsuedoClass pc);

    void notify(Event::Object const& event) override;

    // Offered to the children in order until one handles it: the keys of a
    // host that reach a frame no component took.
    virtual bool onKeyDown(KeyCode const& key);
    virtual bool onKeyUp(KeyCode const& key);

    // Events. The frame chooses the receiver; inside it the listeners run
    // in registration order, then, unless one consumed the event, the
    // handler of its code.
    using MouseListeners = KRLib::Notifications<MouseEvent&>;
    using KeyListeners = KRLib::Notifications<KeyEvent&>;
    using WheelListeners = KRLib::Notifications<MouseWheelEvent&>;
    virtual void mouseEvent(MouseEvent& e);
    virtual void keyEvent(KeyEvent& e);
    virtual void inputEvent(InputEvent& e);
    virtual void wheelEvent(MouseWheelEvent& e);
    virtual void mousePressed(MouseEvent&) {}
    virtual void mouseReleased(MouseEvent&) {}
    virtual void mouseClicked(MouseEvent&) {}
    virtual void mouseMoved(MouseEvent&) {}
    virtual void mouseDragged(MouseEvent&) {}
    virtual void mouseEntered(MouseEvent&) {}
    virtual void mouseExited(MouseEvent&) {}
    virtual void keyDown(KeyEvent&) {}
    virtual void keyUp(KeyEvent&) {}
    virtual void keyInput(KeyEvent&) {}
    virtual void input(InputEvent&) {}
    virtual void wheel(MouseWheelEvent&) {}
    MouseListeners& mouseEvents();
    KeyListeners& keyEvents();
    WheelListeners& mouseWheelEvents();
    // Enabled and visible, then the override when set; else mouse and wheel
    // need a listener, keys a listener or an action map, input the override.
    bool keyEnabled() const;
    void keyEnabled(bool on) { keyOverride_ = on; }
    bool inputEnabled() const;
    void inputEnabled(bool on) { inputOverride_ = on; }
    bool wheelEnabled() const;
    void wheelEnabled(bool on) { wheelOverride_ = on; }

    // Key bindings: the first binding of a key code wins.
    enum Condition { WhenFocused = 0, WhenAncestorOfFocused = 1 };
    using Action = KRLib::invokable<void(Component&)>;
    using ActionMap = std::vector<std::pair<KeyCode, Action>>;
    void addAction(KeyCode const& key, Action action, Condition condition = WhenFocused);
    ActionMap& actionMap(Condition condition);
    // The focused component's own binding, else every binding of it and its
    // ancestors made for the focused descendant.
    void callActions(KeyEvent& e);

    // Repaint of a rectangle in the coordinates of this component's area;
    // it travels up, clipped by every ancestor, to the frame.
    void invalidRect(Rect const& r);
    // Whether what the component draws depends on the part of it in view
    // (names kept at an edge of the view, a text centred in it): a scroll
    // that moves its pixels then repaints all of it that shows.
    virtual bool paintsByView() const { return false; }
    virtual bool drawFocusOnTop() const { return false; }
    virtual Rect focusRect() const { return area_; }
    // A shape of the focus ring other than the focus rectangle, in the
    // coordinates of the area; false for the rectangle.
    virtual bool focusPath(std::shared_ptr<PathGeometry>& path) const { return false; }
    // Drawn over the component after its children, for debugging layouts.
    virtual void debugDraw(Graphics& g) {}
    // The tooltip text; `rect` becomes the visible part of the component in
    // frame coordinates when there is a text.
    virtual std::string tooltipAt(Point p, Rect& rect) const;

    void save(KRLib::IO::EWriter<KRLib::IO::LE>& out) const;
    // Reads chunks to the end of the stream and offers each to the tree in
    // order; a keeper whose tag does not match is searched like a plain one.
    void restore(KRLib::IO::Reader& in);
    std::vector<std::uint8_t> saveBlob() const;
    void restoreBlob(std::vector<std::uint8_t> const& blob);

    // Clipboard and drag and drop. Setting a handler also installs the
    // shared drop handler when there is none; clearing it removes both.
    KRLib::Ref<TransferHandler> transferHandler() const;
    void transferHandler(KRLib::Ref<TransferHandler> h);
    KRLib::Ref<DropHandler> dropHandler() const;
    // What a drop at the local point would land on (a row, say).
    virtual std::any dropInfo(Point p) const;
    // Drop feedback; no location when the drag left or dropped.
    virtual void dropLocation(std::optional<DropLocation> const& where);
    // The part of the component (in its parent's coordinates) a drag from
    // that location shows as its image; views narrow it to a row or cell.
    virtual Rect dragArea(std::optional<DropLocation> const& where) const;
    // Starts a native drag of t from the local point p, offering what h's
    // source leaves of copy, move and link. False when nothing is left to
    // offer or the platform could not begin a drag; h hears the end later,
    // through its exported.
    bool drag(Point p, TransferHandler const& h, std::unique_ptr<Transferable> t);

protected:
    virtual void onSizeChanged() {}
    virtual void onAttached(Component* parent) {}
    virtual void onDetached(Component* parent) {}
    virtual void onAdded(Component* parent) {}
    virtual void onRemoved(Component* parent) {}
    virtual void onAddLayoutComponent(Component* child, std::any const& constraint) {}
    virtual void onRemoveLayoutComponent(Component* child) {}
    // Components with view state of their own override all three.
    virtual bool saveable() const { return flags_ & Saveable; }
    virtual void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const;
    virtual void restoreState(KRLib::IO::Reader& in);

    Component& styleclass(std::vector<std::string> const& names);
    void setFlag(Flag f, bool on) noexcept { flags_ = on ? flags_ | f : flags_ & ~std::uint32_t(f); }
    // The root of a tree that is attached from its construction (a frame).
    void attachAsRoot(Frame* frame);

private:
    friend struct ViewStateAccess;
    struct Extra {
        Children children;
        KRLib::Ref<TransferHandler> transferHandler;
        KRLib::Ref<DropHandler> dropHandler;
        std::optional<Point> minimal;
        std::optional<Point> preferred;
        // What the parent last read, kept when the sizes are cleared.
        std::optional<Point> seenMinimal;
        std::optional<Point> seenPreferred;
        Resize seenResize = ResizeNone;
        // Shared with the pass that tells them of an event: a listener may
        // take the component out of a tree going away, whose removal lets
        // go of every listener beneath it while the pass still walks them.
        std::shared_ptr<MouseListeners> mouseListeners;
        std::shared_ptr<KeyListeners> keyListeners;
        std::shared_ptr<WheelListeners> wheelListeners;
        std::unique_ptr<KRLib::Notifications<InputEvent&>> inputListeners;
        std::unique_ptr<ActionMap> actions[2];
    };
    Extra& extra();
    bool recomputedInPlace(Event::Object const& e);
    void attach(Component* child);
    void detach(Component* child);
    static bool focusWalk(Component* c, bool backwards);
    bool keeps() const { return saveable() && tag_ != 0; }
    void saveChildren(KRLib::IO::EWriter<KRLib::IO::LE>& out) const;

    KRLib::Ref<Background> background_;
    Rect hitArea_;
    float alpha_ = 1;
    Rect area_;
    Frame* frame_ = nullptr;
    Component* parent_ = nullptr;
    std::unique_ptr<Extra> extra_;
    std::uint32_t flags_ = Enabled | Visible | DragEnabled | Traversable;
    std::string tooltip_;
    Tag tag_;
    style_type_handle type_;
    style_id_handle id_;
    style_classset_handle classes_;
    std::int8_t styleWeight_ = 0;
    std::int32_t stamp_ = 0;
    std::optional<bool> mouseOverride_;
    std::optional<bool> keyOverride_;
    std::optional<bool> inputOverride_;
    std::optional<bool> wheelOverride_;
    PsuedoClass pseudo_ = PsuedoNone;
    int invalidations_ = 0;
};

// "{type#id.class1.class2}": the style identity, for log messages.
std::ostream& operator<<(std::ostream& out, Component const& c);

} // namespace KRUi
