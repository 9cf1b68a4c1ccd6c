#pragma once
// The native half of a frame: a flipped view of a run-time subclass of
// NSView ("CocoaFrame", unique per loaded copy) inside the host's parent
// view, or as the content of a window of its own (a subclass of NSWindow
// that can always become key). It paints the frame when the view draws,
// follows the key state of the window, and turns native input into the
// frame's events. Every view method that calls into the toolkit catches
// what it throws and logs it on "PlatformFrame".
#include "ui/frame.h"

#include "foundation/ref.h"
#include "platform/objc/objc.h"

#include <string>

namespace KRUi {

class PlatformFrame {
public:
    using ObjectRef = KRLib::Ref<objc_object, KRLib::_NSRelease>;

    explicit PlatformFrame(Frame* frame);
    ~PlatformFrame();
    PlatformFrame(PlatformFrame const&) = delete;
    PlatformFrame& operator=(PlatformFrame const&) = delete;

    void open(Rect const& r, void* parent, OpenMode mode, CenterRelative center);
    void close();
    void* windowHandle() const noexcept { return view_.get(); }
    id window() const noexcept { return window_.get(); }
    // The view it was opened in or over; null for none.
    id parentView() const noexcept { return parent_.get(); }
    bool invalidRect(Rect const& r);
    // Moves what the window shows of the rectangle by the offset (frame
    // coordinates); false when the window cannot, or paints just now.
    bool scrollRect(Rect const& r, Point offset);
    void update();
    bool mouseCursor(Cursor c);
    void beginMouseCapture();
    Point clientSize() const;
    void clientSize(Point size);
    Point position(bool flag) const;
    Point screenSize() const;
    // Between the toolkit's screen coordinates (y down) and the platform's.
    Point screen(Point p, id window) const;
    Rect screen(Rect const& r, id window) const;
    void center(CenterRelative c);
    void caption(std::string const& text);
    std::string const& caption() const noexcept { return caption_; }
    Point currentMouseLocation() const;
    ButtonState currentMouseButtons() const;
    // The frame whose view is the first responder of the key window.
    static Frame* focus();
    Frame* frame() const noexcept { return frame_; }
    bool painting() const noexcept { return painting_; }

    // Logs the current exception with the text; then the frame's exception
    // callback, when a frame is given and it has one.
    static void onException(Frame* frame, char const* text);

    // The run-time classes.
    static Class viewClass();
    static Class windowClass();

private:
    friend struct PlatformFrameAccess;
    void dropView();
    void dropWindow();

    Frame* frame_;
    ObjectRef window_;
    ObjectRef view_;
    ObjectRef parent_;
    std::string caption_ = "KRUi Window";
    OpenMode mode_ = OpenMode::Child;
    bool painting_ = false;
};

// A native button state and key code from a platform event.
ButtonState nsButtons(id event);
ButtonState nsButtons(unsigned long pressed, unsigned long modifierFlags, std::uint16_t initial, MouseButton button);
KeyCode nsKeyCode(id event);

} // namespace KRUi
