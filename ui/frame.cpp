#include "ui/frame.h"

namespace KRUi {

Frame::~Frame() = default;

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
        if (!exceptionHandler_) throw;
        exceptionHandler_();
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
