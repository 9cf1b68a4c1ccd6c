#pragma once
// The top of a view tree: the component that owns a native window or, for a
// plug-in editor, a view inside the host's parent view. There is no window
// system here: the native view is a small record of our own, and a window
// closed by the user is reported through closedByUser().
#include "ui/component.h"

#include "foundation/notifications.h"

#include <functional>
#include <memory>
#include <string>

namespace KRUi {

// Where a frame's window lives.
enum class OpenMode : int { Child = 64 }; // a view inside a native parent view
// What an opened window is centred on.
enum class CenterRelative : int { None = 0 };

// The native view of an open frame.
struct NativeView {
    void* parent = nullptr;
    Rect frame;
};

class Frame : public Component {
public:
    // Frame events, by name.
    static constexpr char const* Closed = "FRAMCLOS";
    using Events = KRLib::Notifications<std::string const&>;

    // The root is attached to itself from the start.
    Frame();
    ~Frame() override;

    // The tree tells the frame what joins and leaves it.
    virtual void onViewAdded(Component* c) {}
    virtual void onViewRemoved(Component* c);
    // The keyboard focus: the old holder hears onLooseFocus, the new one
    // onTakeFocus.
    void focus(Component* c);
    Component* focused() const noexcept { return focused_; }
    double focusRingWidth() const noexcept { return focusRingWidth_; }
    void focusRingWidth(double w) noexcept { focusRingWidth_ = w; }
    Component* over() const noexcept { return over_; }
    void over(Component* c) noexcept { over_ = c; }
    Component* active() const noexcept { return active_; }
    void active(Component* c) noexcept { active_ = c; }
    // Repaints the component at once.
    void update(Component* c);

    void open(Rect const& r, void* parent, OpenMode mode, CenterRelative center);
    // Closes the window; key input and idle state stop with it.
    void close();
    bool isOpen() const noexcept { return view_ != nullptr; }
    void* windowHandle() const noexcept { return view_.get(); }
    OpenMode openMode() const noexcept { return mode_; }

    // Platform key events. False when closed or not handled. An exception of
    // a handler goes to the exception handler, or, without one, to the
    // "PlatformFrame" logger: it never returns into the platform.
    bool onKeyDown(KeyCode const& key) override;
    bool onKeyUp(KeyCode const& key) override;

    // Called inside a catch block for exceptions of the frame's event handling.
    using ExceptionHandler = std::function<void()>;
    ExceptionHandler const& exceptionHandler() const noexcept { return exceptionHandler_; }
    void exceptionHandler(ExceptionHandler h) { exceptionHandler_ = std::move(h); }

    Events& events() noexcept { return events_; }
    // The user closed the window: listeners hear "FRAMCLOS", then the
    // window is closed if none of them did so.
    void closedByUser();

private:
    template <class F>
    bool guarded(F&& f);

    std::unique_ptr<NativeView> view_;
    OpenMode mode_ = OpenMode::Child;
    ExceptionHandler exceptionHandler_;
    Events events_;
    Component* focused_ = nullptr;
    Component* over_ = nullptr;
    Component* active_ = nullptr;
    double focusRingWidth_ = 3;
};

} // namespace KRUi
