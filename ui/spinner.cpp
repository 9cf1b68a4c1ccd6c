/*
 * A value widget that puts an up and a down button around an optional content component. Buttons,
 * arrow keys and the vertical wheel lead to up and down, which ask the model for a neighbouring
 * value and pass it to step, where it is written. minimalSize and pack both choose the layout from
 * the placement bits of styleFlags, so a new placement needs a case in each of them.
 */
#include "ui/spinner.h"

#include <algorithm>

namespace KRUi {

Spinner::Spinner(std::shared_ptr<SpinnerModel> model, KRLib::Ref<Component> content, StyleFlags flags)
    : ValueModelWidget(std::move(model)), UseStyleFlags(flags) {
    styletype(StyleType);
    styleclass({"ui-editor", "ui-spinner"});
    auto up = KRLib::make_ref<Button>(ButtonFlags);
    auto down = KRLib::make_ref<Button>(ButtonFlags);
    up->styleclass("button-up");
    down->styleclass("button-down");
    up->addActionListener([this] { this->up(); });
    down->addActionListener([this] { this->down(); });
    // Must come before content is moved into addChild below. A null content fails the cast and is
    // skipped.
    if (auto* source = dynamic_cast<WidgetEventSource*>(content.get()))
        contentEvents_ = source->addWidgetListener([this](WidgetEvent& e) { send(e.code); });
    up_ = static_cast<Button*>(addChild(std::move(up)));
    down_ = static_cast<Button*>(addChild(std::move(down)));
    if (content) content_ = addChild(std::move(content));
    // The arrow keys work while the focus is inside the spinner, for instance in its content.
    addAction(KeyCode{VKUp, 0, 0}, [this](Component&) { this->up(); }, WhenAncestorOfFocused);
    addAction(KeyCode{VKDown, 0, 0}, [this](Component&) { this->down(); }, WhenAncestorOfFocused);
    wheel_ = mouseWheelEvents().add([this](MouseWheelEvent& e) {
        // One event makes one step however large its delta is: 3 steps once, 0.5 does nothing.
        if (e.code != Event::WheelY) return;
        // Away from the user is up, as for the Up key, a dropdown's field
        // and every ranged control: a dropdown inside a spinner moved one
        // way over its field and the other over the buttons.
        if (e.delta >= 1) this->up();
        else if (e.delta <= -1) this->down();
    });
}

Spinner::~Spinner() = default;

void Spinner::step(Value const& to) {
    // Listeners to the change may drop the last outside reference to the spinner. This one is
    // declared first, so it is released after the editing scope has ended.
    KRLib::Ref<Component> keep(this);
    Editing scope(*this);
    // An empty value means there is nothing to move to: the model is left alone, though modified
    // still runs.
    if (!to.empty()) model()->value(to);
    modified();
}

// Up moves to the model's previous value and down to its next, as in a list read from the top.
// Without a model nothing happens.
void Spinner::up() {
    if (model()) step(model()->prev());
}

void Spinner::down() {
    if (model()) step(model()->next());
}

// Both buttons share one size, starting from 12 by 8, so the layouts need only one measure.
Point Spinner::buttonSize() const {
    Point s(12, 8);
    for (Button* b : {up_, down_}) s.unite(b->cachedMinimalSize());
    return s;
}

Point Spinner::minimalSize() const {
    Point const b = buttonSize();
    Point const c = content_ ? content_->cachedMinimalSize() : Point();
    // With content of 50 by 20 and buttons of 12 by 8, side-by-side buttons need 74 by 20, one
    // column 50 by 36, and the default 62 by 20. Placement 0x08 uses the default, since a button
    // column takes the same room on either side.
    switch (styleFlags & PlacementMask) {
    case 0x09:
    case 0x11:
    case 0x18: return Point(c.x + 2 * b.x, std::max(c.y, b.y));
    case 0x60: return Point(std::max(c.x, b.x), c.y + 2 * b.y);
    default: return Point(c.x + b.x, std::max(c.y, 2 * b.y));
    }
}

void Spinner::pack() {
    double const w = area().width(), h = area().height();
    Point const b = buttonSize();
    // content_ is null when the spinner was built without content; its place then stays empty.
    auto place = [](Component* c, Rect r) {
        if (c) c->area(r, true, true);
    };
    switch (styleFlags & PlacementMask) {
    case 0x08: // the button column at the left
        place(up_, Rect(0, 0, b.x, h / 2));
        place(down_, Rect(0, h / 2, b.x, h));
        place(content_, Rect(b.x, 0, w, h));
        break;
    case 0x09: // both buttons side by side at the left
        place(up_, Rect(0, 0, b.x, h));
        place(down_, Rect(b.x, 0, 2 * b.x, h));
        place(content_, Rect(2 * b.x, 0, w, h));
        break;
    case 0x11: // both at the right
        place(content_, Rect(0, 0, w - 2 * b.x, h));
        place(up_, Rect(w - 2 * b.x, 0, w - b.x, h));
        place(down_, Rect(w - b.x, 0, w, h));
        break;
    // At a width of 100 with buttons 12 wide, the content runs from 12 to 88.
    case 0x18: // one at each end
        place(up_, Rect(0, 0, b.x, h));
        place(content_, Rect(b.x, 0, w - b.x, h));
        place(down_, Rect(w - b.x, 0, w, h));
        break;
    case 0x60: // one column
        place(up_, Rect(0, 0, w, b.y));
        place(content_, Rect(0, b.y, w, h - b.y));
        place(down_, Rect(0, h - b.y, w, h));
        break;
    // Also taken when no placement bit is set. The buttons split the full height, so at a height
    // of 20 each gets 10 whatever its minimum.
    default: // the button column at the right
        place(content_, Rect(0, 0, w - b.x, h));
        place(up_, Rect(w - b.x, 0, w, h / 2));
        place(down_, Rect(w - b.x, h / 2, w, h));
        break;
    }
}

} // namespace KRUi
