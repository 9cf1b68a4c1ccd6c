#pragma once
// The top of a view tree: the component that owns a native window, or, for
// a plug-in editor, a view inside the host's parent view. Its native half
// (PlatformFrame) makes the view and turns native input into the events the
// frame dispatches: to the component under the pointer (hover, mouse
// target), to the focused component (keys, text), to key bindings up the
// ancestors. Repaint requests reach the view; the view's drawing calls
// `paint`. Deferred calls run on a 0 ms timer. Main thread only.
#include "ui/component.h"
#include "ui/timer.h"

#include "foundation/notifications.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KRUi {

class PlatformFrame;
class Brush;
class Skin;
class Style;
class TooltipSupport;
class DropHandler;
struct DragDropEvent;
struct TransferSupport;
namespace Animation {
class Animator;
}

// Where a frame's window lives: bits. Any of 0x8F gives a window of its own.
enum class OpenMode : int {
    Titled = 0x01,
    Minimizable = 0x02,
    Closable = 0x08,
    Modal = 0x10,
    Child = 0x40, // a view inside a native parent view
    Undecorated = 0x80,
    Dialog = 0x09,
};
constexpr int operator&(OpenMode a, int b) { return int(a) & b; }
constexpr OpenMode operator|(OpenMode a, OpenMode b) { return OpenMode(int(a) | int(b)); }
// What an opened window is centred on.
enum class CenterRelative : int { None = 0, Parent = 1, Screen = 2 };
enum class Cursor : int {
    None = 0,
    Arrow = 1,
    ResizeLeftRight = 2,
    ResizeUpDown = 3,
    Crosshair = 4,
    CrosshairMove = 5,
    CrosshairSelect = 6,
    DragCopy = 7,
    NotAllowed = 8,
    OpenHand = 9,
};

class Frame : public Component {
public:
    // Frame events, by name.
    static constexpr char const* Opened = "FRAMOPEN";
    static constexpr char const* Closed = "FRAMCLOS";
    static constexpr char const* Activated = "FRAMACTI";
    static constexpr char const* Deactivated = "FRAMDEAC";
    // A drag gesture on a component began a drag, and the drag call
    // returned; while listeners hear either, dragSource() is the component.
    static constexpr char const* DragStarted = "FRAMDRAG";
    static constexpr char const* DragEnded = "FRAMEDRG";
    // A component joined or left the frame's tree; while listeners hear
    // either, changedChild() is the component.
    static constexpr char const* ChildAdded = "CHLDADDE";
    static constexpr char const* ChildRemoved = "CHLDREMO";
    using Events = KRLib::Notifications<std::string const&>;
    static constexpr char const* StyleType = "frame";
    static constexpr char const* StyleClass = "ui-frame";

    // The root is attached to itself from the start. A frame with an owner
    // belongs to the owner's window (a pop-up, a dialog): it borrows the
    // owner frame's skin and hands it the tab key it has no use for.
    Frame();
    explicit Frame(Component* owner);
    ~Frame() override;

    // The tree tells the frame what joins and leaves it: a component is
    // styled as it joins a styled or open frame.
    virtual void onViewAdded(Component* c);
    virtual void onViewRemoved(Component* c);
    Component* changedChild() const noexcept { return changedChild_.get(); }
    Component* owner() const noexcept { return owner_; }
    // Taken when the frame opens, forgotten when it closes.
    Frame* ownerFrame() const noexcept { return ownerFrame_.get(); }

    // Styling. The skin in effect is the frame's own, else its owner
    // frame's (and theirs in turn), else that of the owner's frame; with
    // none the built-in look styles the tree.
    void skin(KRLib::Ref<Skin> s);
    KRLib::Ref<Skin> skin() const;
    bool skinBorrowed() const noexcept { return skinBorrowed_; }
    // Styles the component unless the skin in effect already did, or
    // styling is held; the frame itself is always styled.
    void style(Component* c);
    // A styling pass over c and its subtree. While it runs, a size change
    // below c goes no further than c: a parent measuring then would read
    // parts not yet styled and keep those sizes. When every part has its
    // look, each forgets what it measured, and c tells its parents once.
    void doStyle(Component* c);
    // The component a styling pass is under way on, if any.
    Component* stylePass() const noexcept { return stylePass_; }
    bool styled() const noexcept { return styled_; }
    bool styling() const noexcept { return styling_; }
    void styling(bool on) noexcept { styling_ = on; }
    // While held, repaints asked for are dropped (a table cell's renderer
    // stamped in a paint asks for none).
    bool invalidating() const noexcept { return invalidating_; }
    void invalidating(bool on) noexcept { invalidating_ = on; }
    // The panel style, then the focus ring (the colour brush of the active
    // state and the line width) and the veil of disabled components (the
    // background of a child of the class "disabled").
    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    // Counts what may change the frame's least size: a size recomputation
    // that reached the frame, a component joining or leaving its tree. A
    // size measured at one count holds while the count stays.
    std::uint64_t layoutChanges() const noexcept { return layoutChanges_; }
    void notify(Event::Object const& e) override;
    KRLib::Ref<Brush> const& focusRingBrush() const noexcept { return focusRingBrush_; }
    KRLib::Ref<Background> const& disabledBackground() const noexcept { return disabledBackground_; }
    // The ring around the focused child c, in the coordinates of c's area:
    // a focus path is filled under c (before it paints) unless c draws its
    // focus on top; otherwise the path, or the focus rectangle stroked in a
    // solid line of the ring width, goes over c.
    bool paintFocusUnder(Graphics& g, Component& c);
    void paintFocusOver(Graphics& g, Component& c, bool drawnUnder);

    // The keyboard focus: ancestors of the old holder hear "FCUSLOST", then
    // it hears onLooseFocus; ancestors of the new one hear "FCUSGAIN", then
    // it hears onTakeFocus. While the window is inactive a new focus is only
    // put aside for the next activation.
    void focus(Component* c);
    Component* focused() const noexcept { return focused_.get(); }
    // True while the focus leaves a holder that is going (taken out of the
    // tree, or its window closing or going away) rather than one the user
    // moves on from: there is no one left to tell that a typed text cannot
    // be taken, so a field keeps its value and drops the text.
    bool focusHolderGoing() const noexcept { return holderGoing_; }
    // Where the keys go: the focused component, or while the window is not
    // key (from the moment it starts to lose the keys) the one that takes
    // the focus back when it is key again. A pop-up taking the keys leaves
    // the focus of the window it opened from where it was.
    Component* keyFocus() const noexcept { return focused_ ? focused_.get() : savedFocus_.get(); }
    bool focusByPress() const noexcept { return focusByPress_; }
    double focusRingWidth() const noexcept { return focusRingWidth_; }
    void focusRingWidth(double w) noexcept { focusRingWidth_ = w; }
    // The component under the pointer ("over") and the one receiving the
    // mouse ("active").
    Component* over() const noexcept { return hover_.get(); }
    void over(Component* c) { hover_ = c; }
    Component* active() const noexcept { return target_.get(); }
    void active(Component* c) { target_ = c; }
    void mouseCapture(Component* c);
    void mouseOver(Component* c) { hover_ = c; }
    bool isActive() const noexcept { return active_; }
    Component* dragSource() const noexcept { return dragSource_.get(); }

    void open(Rect const& r, void* parent, OpenMode mode, CenterRelative center);
    // Closes the window; "FRAMCLOS" goes out once however the window ends.
    void close();
    // The platform's report that the window went away.
    void closed();
    bool isOpen() const noexcept;
    void* windowHandle() const noexcept;
    OpenMode openMode() const noexcept { return mode_; }
    // Asked before the user's close of a window of its own.
    virtual bool acceptClose() { return acceptClose_; }
    void acceptClose(bool on) { acceptClose_ = on; }
    void caption(std::string const& text);
    Point location() const;
    Point screenSize() const;
    Point currentMouseLocation() const;
    ButtonState currentMouseButtons() const;
    bool mouseCursor(Cursor c);
    PlatformFrame& platform() const noexcept { return *platform_; }
    std::shared_ptr<PlatformFrame> const& platformShared() const noexcept { return platform_; }

    // Tooltips after the pointer rests 1000 ms; off destroys the support.
    void enableTooltips(bool on);
    TooltipSupport* tooltipSupport() const noexcept { return tooltips_.get(); }
    // Made on first request.
    Animation::Animator* animator() override;

    // Native input. The records' positions are in frame coordinates.
    void dispatchMouseEvent(MouseEvent& e);
    void dispatchMouseWheelEvent(MouseWheelEvent& e);
    void dispatchKeyEvent(KeyEvent& e);
    void dispatchInputEvent(InputEvent& e);
    void dispatchActions(KeyEvent& e);
    // A native drag over the window: the drop handlers of the component under
    // the pointer and of its ancestors are asked in turn until one accepts;
    // that one hears the moves, the exit or the drop that follow.
    void dispatchDragDropEvent(DragDropEvent& e);
    void activate(bool on);

    // Keys from the host through the plug-in editor. False when closed or
    // not used. An exception of a handler goes to the exception handler, or,
    // without one, to the "PlatformFrame" logger: never back to the host.
    bool onKeyDown(KeyCode const& key) override;
    bool onKeyUp(KeyCode const& key) override;

    // Painting: the platform's redraw of a rectangle, and one component.
    using Component::paint;
    void paint(Graphics& g, Rect const& r);
    void paint(Graphics& g, Component& c);
    // Repaints the component at once.
    void update(Component* c);
    void invalidate(Rect const& r);
    // What the window shows of the rectangle moves by the offset, and only
    // what the move uncovers is painted again; the whole rectangle is when
    // the window cannot move it (a paint under way, parts of pixels).
    void scroll(Rect const& r, Point offset);

    // Runs f on a later pass of the run loop, in the order of the calls.
    void invoke(std::function<void()> f);
    // Asks for the window to be laid out and painted again, after the paint
    // under way when there is one.
    void relayout();

    // Called inside a catch block for exceptions of the frame's event handling.
    using ExceptionHandler = std::function<void()>;
    ExceptionHandler const& exceptionHandler() const noexcept { return exceptionHandler_; }
    void exceptionHandler(ExceptionHandler h) { exceptionHandler_ = std::move(h); }

    Events& events() noexcept { return events_; }
    // The user closed the window: listeners hear "FRAMCLOS", then the
    // window is closed if none of them did so.
    void closedByUser();

protected:
    void onSizeChanged() override;

private:
    template <class F>
    bool guarded(F&& f);
    static KeyCode upperCased(KeyCode key);
    Component* locateMouseView(Component* c, Point p) const;
    void sendHover(Component* c, Event::Code code, MouseEvent const& e);
    // How far the pointer moves from the press before a drag begins.
    static constexpr double DragDistance = 10.0;
    bool startDrag(KRLib::Ref<Component> const& t, Point at, MouseEvent const& local);
    // Tells the old and new holders, whether or not the window is key. A
    // holder that throws as it loses the focus still loses it, and the new
    // one still hears that it has it, before the error goes on.
    void moveFocus(Component* c);
    // Takes the focus from a holder that goes. Nothing it throws unwinds
    // through the teardown: that would leave the tree half taken apart.
    void focusFromGoingHolder();
    void sendClosed();
    void runDeferred();
    void dragExit(DragDropEvent const& e);
    void dragReset(TransferSupport& d);

    void sendChild(char const* code, Component* c);

    // Not held: the owner usually holds the frame.
    Component* owner_ = nullptr;
    KRLib::Ref<Frame> ownerFrame_;
    KRLib::Ref<Skin> skin_;
    KRLib::Ref<Brush> focusRingBrush_;
    KRLib::Ref<Background> disabledBackground_;
    KRLib::Ref<Component> changedChild_;
    Component* stylePass_ = nullptr;
    std::shared_ptr<PlatformFrame> platform_;
    std::unique_ptr<TooltipSupport> tooltips_;
    KRLib::Ref<Animation::Animator> animator_;
    OpenMode mode_ = OpenMode::Child;
    ExceptionHandler exceptionHandler_;
    Events events_;
    KRLib::Ref<Component> focused_;
    KRLib::Ref<Component> savedFocus_;
    KRLib::Ref<Component> target_;
    KRLib::Ref<Component> hover_;
    // The drop handler that accepted the drag, for the component it was
    // asked for, and the component under the pointer at the last drag step.
    KRLib::Ref<DropHandler> dropHandler_;
    KRLib::Ref<Component> dropTarget_;
    KRLib::Ref<Component> dragUnder_;
    std::optional<Point> lastMouse_;
    std::optional<Point> pressPosition_;
    KRLib::Ref<Component> dragSource_;
    std::optional<Rect> focusRingArea_;
    std::vector<std::function<void()>> deferred_;
    Timer deferredTimer_;
    double focusRingWidth_ = 1;
    std::uint64_t layoutChanges_ = 0;
    bool active_ = true;
    bool painting_ = false;
    bool relayoutPending_ = false;
    // What the paint under way covers, in the frame's coordinates.
    Rect painted_;
    bool focusByPress_ = false;
    bool acceptClose_ = true;
    bool closeSent_ = true; // nothing to report before the first open
    bool styled_ = false;
    bool styling_ = true;
    bool invalidating_ = true;
    bool skinBorrowed_ = false;
    bool destroying_ = false;
    bool holderGoing_ = false;
};

// Components attached to the frame of c while the scope lasts are not
// styled one by one; c and its subtree are styled once when it ends.
class HoldStyling {
public:
    explicit HoldStyling(Component& c);
    ~HoldStyling();
    HoldStyling(HoldStyling const&) = delete;
    HoldStyling& operator=(HoldStyling const&) = delete;

private:
    KRLib::Ref<Component> component_;
    KRLib::Ref<Frame> frame_;
    bool styling_ = true;
};

} // namespace KRUi
