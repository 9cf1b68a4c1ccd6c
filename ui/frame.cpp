#include "ui/frame.h"

#include "foundation/coresupport.h"
#include "foundation/log.h"

#include <exception>
#include <sstream>

namespace KRUi {

namespace {
KRLib::Logger& framePlatformLogger() {
    static KRLib::Logger l("PlatformFrame");
    return l;
}

void frameLogCurrent() {
    std::ostringstream text;
    ::operator<<(text, std::current_exception());
    framePlatformLogger().error("{}", text.str());
}
} // namespace

Frame::Frame() { attachAsRoot(this); }

// The tree goes while this is still a frame: detaching reports to it.
Frame::~Frame() { removeAll(); }

void Frame::onViewRemoved(Component* c) {
    if (focused_ == c) focused_ = nullptr;
    if (over_ == c) over_ = nullptr;
    if (active_ == c) active_ = nullptr;
}

void Frame::focus(Component* c) {
    if (c == focused_) return;
    Component* old = focused_;
    focused_ = c;
    if (old) old->onLooseFocus();
    if (c) c->onTakeFocus();
}

void Frame::update(Component* c) {
    if (c) c->dirty(true);
}

void Frame::open(Rect const& r, void* parent, OpenMode mode, CenterRelative) {
    // Without a screen there is nothing to centre on: the window keeps r.
    auto view = std::make_unique<NativeView>();
    view->parent = parent;
    view->frame = r;
    mode_ = mode;
    area(Rect({0, 0}, r.size()), true, true);
    view_ = std::move(view);
}

void Frame::close() { view_.reset(); }

template <class F>
bool Frame::guarded(F&& f) {
    if (!isOpen()) return false;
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

bool Frame::onKeyDown(KeyCode const& key) {
    return guarded([&] { return Component::onKeyDown(key); });
}

bool Frame::onKeyUp(KeyCode const& key) {
    return guarded([&] { return Component::onKeyUp(key); });
}

void Frame::closedByUser() {
    if (!isOpen()) return;
    // A listener may drop the last other reference to this frame.
    KRLib::Ref<Frame> keep(this);
    guarded([&] {
        events_.notify(Closed);
        return true;
    });
    close();
}

} // namespace KRUi
