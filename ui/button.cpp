/*
 * Turns mouse and key input into changes of a button model, and keeps that model in step with a
 * bound value and with the other buttons of a group. Input sets the model's armed and pressed
 * flags inside a beginEdit and endEdit pair; the model reports value changes to its listeners,
 * which update the bound value, the group and the actions. The armed flag tells a click from a
 * change made elsewhere, so the order in which the flags are set matters.
 */
#include "ui/button.h"

#include "ui/label.h"

#include <typeinfo>

namespace KRUi {

namespace {

// A number shown as a bool: on above its minimum; on sets the maximum, off
// the minimum. Every change of the number is passed on.
class BtNumberAsBool : public NumberModel {
public:
    // The listener captures this. The registration is declared after the number and so is
    // destroyed before it, ending the callback while the number is still held.
    explicit BtNumberAsBool(std::shared_ptr<NumberModel> n) : n_(std::move(n)) {
        registration_ = n_->listeners().add([this](ValueModelEvent const& e) {
            if (e.code == ValueModel::Changed) sendValue();
        });
    }
    using NumberModel::typeValue;
    using NumberModel::value;
    Value value() const override { return Value(on()); }
    Value defaultValue() const override { return Value(false); }
    void value(Value const& v) override {
        bool const want = detail::unpack<bool>(v);
        // Writes only when the state flips. With a range of 0 to 10 and the number at 4, true
        // leaves 4 alone and false writes 0; value0 writes regardless, so true there gives 10.
        if (want != on()) typeValue0(want ? 1 : 0);
    }
    void value0(Value const& v) override { typeValue0(detail::unpack<bool>(v) ? 1 : 0); }
    long long minValue() const override { return 0; }
    long long maxValue() const override { return 1; }
    long long defaultTypeValue() const override { return 0; }
    long long typeValue() const override { return on() ? 1 : 0; }
    void typeValue(long long v) override {
        if ((v > 0) != on()) typeValue0(v);
    }
    void typeValue0(long long v) override { n_->typeValue(v > 0 ? n_->maxValue() : n_->minValue()); }

private:
    bool on() const { return n_->typeValue() > n_->minValue(); }
    std::shared_ptr<NumberModel> n_;
    KRLib::notification_registration registration_;
};

} // namespace

void ButtonGroup::add(Button& b) {
    if (b.on()) {
        // The group keeps its current button, and the newcomer gives way.
        if (current_) b.state(false);
        else current_ = b.model().get();
    }
    if (members_.count(&b)) return;
    ButtonModel* m = b.model().get();
    if (!m) return;
    members_.emplace(&b, m->listeners().add([this, m](ValueModelEvent const& e) {
        if (e.code != ValueModel::Changed) return;
        auto const* held = e.value ? e.value->get<bool>() : nullptr;
        if (!held || !*held) return;
        ButtonModel* before = current_;
        // Set before the old button goes off, because that change calls back into this lambda for
        // the old model. The nested call carries false and returns early, leaving current_ alone.
        current_ = m;
        if (before && before != m) before->value(Value(false));
    }));
}

void ButtonGroup::remove(Button& b) {
    // No successor is chosen; current_ stays null until a member is switched on or a button that
    // is on is added.
    if (current_ && current_ == b.model().get()) current_ = nullptr;
    members_.erase(&b);
}

std::shared_ptr<ButtonModel> Button::modelFor(StyleFlags flags) {
    if (flags & Standard) return std::make_shared<StandardModel>();
    if (flags & Sticky) return std::make_shared<StickyModel>();
    if (flags & Toggle) return std::make_shared<ToggleModel>();
    if (flags & Repeating) return std::make_shared<RepeatingModel>(RepeatingModel::ButtonInterval, RepeatingModel::ButtonFirstDelay);
    return std::make_shared<PressModel>();
}

Button::Button(std::shared_ptr<ButtonModel> model, KRLib::Ref<Component> content, StyleFlags flags)
    : ValueModelWidget(std::move(model)), UseStyleFlags(flags) {
    init(std::move(content));
}

Button::Button(KRLib::Ref<Component> content, StyleFlags flags) : Button(modelFor(flags), std::move(content), flags) {}

Button::Button(StyleFlags flags) : Button(KRLib::Ref<Component>(), flags) {}

Button::Button(std::string const& text, unsigned chars, StyleFlags flags)
    : Button(KRLib::Ref<Component>(KRLib::make_ref<Label>(text, chars, flags)), flags) {}

Button::Button(std::shared_ptr<ValueModel> value, KRLib::Ref<Component> content, StyleFlags flags)
    : Button(modelFor(flags), std::move(content), flags) {
    bind(std::move(value));
}

Button::Button(std::shared_ptr<ValueModel> value, std::string const& text, unsigned chars, StyleFlags flags)
    : Button(std::move(value), KRLib::Ref<Component>(KRLib::make_ref<Label>(text, chars, flags)), flags) {}

// The group is shared and may outlive the button, while it keeps a bare pointer to it as a key, so
// the button has to leave first.
Button::~Button() { group({}); }

void Button::init(KRLib::Ref<Component> content) {
    styletype(StyleType);
    styleclass(StyleClass);
    focusable(true);
    mouseEnabled(true);
    keyEnabled(true);
    addChild(content ? std::move(content) : KRLib::Ref<Component>(KRLib::make_ref<Label>(styleFlags)));
    keys_ = keyEvents().add([this](KeyEvent& e) { keyListener(e); });
}

// A null value leaves an ordinary unbound button. A number whose value is already a bool is
// followed directly, without the adapter.
void Button::bind(std::shared_ptr<ValueModel> value) {
    if (!value) return;
    if (auto n = std::dynamic_pointer_cast<NumberModel>(value); n && !n->value().holds<bool>())
        value = std::make_shared<BtNumberAsBool>(std::move(n));
    bound_ = std::move(value);
    // The bound value wins at the start. It is copied before the listeners exist, so this first
    // change is not written back.
    model()->value(Value(detail::unpack<bool>(bound_->value())));
    boundToButton_ = bound_->listeners().add([this](ValueModelEvent const& e) {
        if (e.code != ValueModel::Changed || !e.value) return;
        model()->value(Value(detail::unpack<bool>(*e.value)));
    });
    // The echo does no harm to a number: when it moves from 0 to 4 the button goes on and sends
    // true back, but the adapter is on already and keeps the 4.
    buttonToBound_ = model()->listeners().add([this](ValueModelEvent const& e) {
        if (e.code != ValueModel::Changed || !e.value) return;
        bound_->value(*e.value);
    });
}

// Unlike state(), a value that is not a bool reads as off instead of throwing, so painting and
// grouping can ask freely.
bool Button::on() const {
    if (!model()) return false;
    Value const v = model()->value();
    auto const* held = v.get<bool>();
    return held && *held;
}

bool Button::state() const {
    if (!model()) return false;
    Value const v = model()->value();
    auto const* held = v.get<bool>();
    if (!held) throw std::bad_cast();
    return *held;
}

void Button::state(bool on) {
    if (!model()) return;
    model()->armed(on);
    model()->value(Value(on));
    model()->armed(false);
    invalid();
}

void Button::group(KRLib::Ref<ButtonGroup> g) {
    if (group_) group_->remove(*this);
    group_ = std::move(g);
    if (group_) group_->add(*this);
}

// A change while unarmed, such as one from the bound value when nobody holds the button, is no
// click. Going off counts only with Toggle or with none of the four model bits; for the other
// kinds, falling back to off must not fire the action again.
bool Button::shouldSendActionEvent() const {
    if (!model() || !model()->armed()) return false;
    if (on()) return true;
    return (styleFlags & Toggle) || !(styleFlags & (Standard | Repeating | Sticky | Toggle));
}

void Button::addActionListener(std::function<void()> callback) {
    if (!model()) return;
    actions_.emplace_back(model()->listeners().add([this, callback = std::move(callback)](ValueModelEvent const& e) {
        if (e.code == ValueModel::Changed && shouldSendActionEvent()) callback();
    }));
}

Point Button::minimalSize() const {
    Point s = Component::minimalSize();
    if (Component* c = content()) s.unite(c->cachedMinimalSize());
    return s;
}

Resize Button::resizeFlags() const {
    Component* c = content();
    return c ? c->resizeFlags() : ResizeNone;
}

void Button::pack() {
    if (Component* c = content()) c->area(Rect(Point(), area().size()), true, true);
}

PsuedoClass Button::activePsuedoClass() const {
    // Being on or held down takes precedence over the pointer being over the button. A held button
    // that the pointer has left is unarmed, so it stops looking active unless it is on.
    if (on() || (model() && model()->pressed() && model()->armed())) return PsuedoActive;
    if (frame() && frame()->over() == this) return PsuedoOver;
    return PsuedoNone;
}

void Button::paintBackground(Graphics& g, int, PsuedoClass) {
    if (!background() || (flags() & NoBackground)) return;
    WidgetLook::paintState(*background(), g, Rect(Point(), area().size()), on() ? 1 : 0, activePsuedoClass());
}

void Button::press() {
    // Listeners run during the calls below and may drop the last reference to the button; this one
    // keeps it alive until the method returns.
    KRLib::Ref<Component> keep(this);
    beginEdit();
    // Armed comes before pressed, so that a value change caused by the press already passes
    // shouldSendActionEvent.
    model()->armed(true);
    model()->pressed(true);
    // A listener may have disabled the button: the press ends here.
    if (!enabled() || !mouseEnabled()) {
        model()->pressed(false);
        model()->armed(false);
        endEdit();
    }
    invalid();
}

void Button::mousePressed(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left || !model()) return;
    press();
}

void Button::mouseReleased(MouseEvent& e) {
    if (!model()) return;
    KRLib::Ref<Component> keep(this);
    // With no edit open the press never arrived here, so a left release makes up for it and counts
    // as a whole click. If press() ended the edit because the button was disabled, nothing is left
    // to release.
    if (!editing()) {
        if (e.buttons.button != MouseButton::Left) return;
        press();
        if (!editing()) return;
    }
    // Another mouse button was released while the left one is still down, so the press goes on.
    if (e.buttons.flags & LeftButton) return;
    // Pressed is cleared first: a value change made by the release must still find the model
    // armed, or its action is lost.
    model()->pressed(false);
    model()->armed(false);
    invalid();
    endEdit();
}

void Button::mouseEntered(MouseEvent&) {
    if (!model()) return;
    // Re-arms only while a press is under way. Dragging out clears armed but leaves pressed, so
    // coming back resumes the click, whereas releasing outside fires no action.
    model()->armed(model()->pressed());
    invalid();
}

void Button::mouseExited(MouseEvent&) {
    if (!model()) return;
    model()->armed(false);
    invalid();
}

void Button::keyListener(KeyEvent& e) {
    if (e.key.key != VKSpace && e.key.key != VKEnter) return;
    // Space and Enter are consumed even without a model; other keys pass through untouched.
    e.consumed = true;
    if (!model()) return;
    KRLib::Ref<Component> keep(this);
    if (e.code == Event::KeyDown) {
        beginEdit();
        model()->armed(true);
        model()->pressed(true);
        invalid();
    } else if (e.code == Event::KeyUp) {
        model()->pressed(false);
        model()->armed(false);
        endEdit();
        invalid();
    }
}

std::optional<ModelState> Button::saveStateBytes() const { return ModelState{std::uint8_t(on() ? 1 : 0)}; }

// Empty bytes leave the value as it is. Because state() arms the model, a restored value that
// switches the button on also runs the action listeners.
void Button::restoreStateBytes(ModelState const& bytes) {
    if (bytes.empty() || !model()) return;
    model()->armed(true);
    state(bytes[0] != 0);
    model()->armed(false);
}

} // namespace KRUi
