#pragma once
// The layers every control is built from. A widget reports a user gesture
// as an edit bracket ("EDITBEGI", one "EDITCHNG" per change, "EDITEND ")
// that the editor turns into one undoable step and mappable controls into
// a host parameter gesture. A value-model widget follows its model and
// turns the model's changes inside a bracket into "EDITCHNG"; a ranged
// widget maps a number model's range to positions in percent for keys, the
// wheel, drags and painting. Main thread only.
#include "ui/component.h"
#include "ui/event.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/keycode.h"
#include "ui/listmodel.h"
#include "ui/modelstate.h"
#include "ui/valuemodel.h"

#include "foundation/notifications.h"
#include "foundation/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace KRUi {

namespace Event {
inline constexpr Code EditBegin = code("EDITBEGI");
inline constexpr Code EditChange = code("EDITCHNG");
inline constexpr Code EditEnd = code("EDITEND ");
} // namespace Event

// An event a widget sends to its own listeners.
struct WidgetEvent {
    Component* sender = nullptr;
    Event::Code code = 0;
    bool consumed = false;
};

// The focus ring and the disabled veil are the frame's to paint, from its
// style; widgets paint only their own states.
namespace WidgetLook {
// Paints a background in a state. A style rule without a state gives a
// mapper of the normal state only; its painter is then asked to paint the
// state itself, so that painters that know their states show them.
void paintState(Background const& bg, Graphics& g, Rect const& r, int frame, PsuedoClass pc);
} // namespace WidgetLook

// Whatever sends widget events, whatever component it is made on.
class WidgetEventSource {
public:
    using Listeners = KRLib::Notifications<WidgetEvent&>;
    virtual ~WidgetEventSource() = default;
    // Listeners run in the order they were added.
    template <class F>
    KRLib::notification_registration addWidgetListener(F&& f) {
        return listeners_.add(std::forward<F>(f));
    }
    Listeners& widgetEvents() noexcept { return listeners_; }

protected:
    Listeners listeners_;
};

template <class Base>
class Widget : public Base, public WidgetEventSource {
public:

    // Guards one user action: opens a bracket when none is open and closes
    // it again at the end of the scope only when it opened it.
    class Editing {
    public:
        explicit Editing(Widget& w) : widget_(&w), wasEditing_(w.editing_) {
            if (!wasEditing_) widget_->beginEdit();
        }
        ~Editing() {
            if (!wasEditing_) widget_->endEdit();
        }
        Editing(Editing const&) = delete;
        Editing& operator=(Editing const&) = delete;

    private:
        Widget* widget_;
        bool wasEditing_;
    };

    template <class... A>
    explicit Widget(A&&... args) : Base(std::forward<A>(args)...) {}
    ~Widget() override = default;

    bool editing() const noexcept { return editing_; }

    // A bracket left open is closed first.
    void beginEdit() {
        KRLib::Ref<Component> keep(this);
        if (editing_) {
            editing_ = false;
            send(Event::EditEnd);
        }
        editing_ = true;
        send(Event::EditBegin);
        this->invalid();
    }
    void endEdit() {
        if (!editing_) return;
        KRLib::Ref<Component> keep(this);
        editing_ = false;
        send(Event::EditEnd);
        this->invalid();
    }
    // One change: inside a bracket, or in a bracket of its own.
    void modified() {
        Editing scope(*this);
        send(Event::EditChange);
    }

    // Pressed while a gesture runs, over while the pointer is on it.
    PsuedoClass activePsuedoClass() const override {
        if (editing_) return PsuedoActive;
        if (this->frame() && this->frame()->over() == this) return PsuedoOver;
        return PsuedoNone;
    }

    // Sends an event of this widget to its listeners.
    void send(Event::Code code) {
        WidgetEvent e{this, code, false};
        listeners_.notify(e);
    }

protected:
    void onDetached(Component* parent) override {
        endEdit();
        Base::onDetached(parent);
    }
    // The pointer position of a mouse event in the widget's own coordinates.
    Point local(MouseEvent const& e) const { return e.position - this->area().topLeft(); }

private:
    bool editing_ = false;
};

template <class Base, class M>
class ValueModelWidget : public Widget<Base> {
public:
    using Model = M;
    using ModelRef = std::shared_ptr<M>;

    // Nothing is read from the model here.
    template <class... A>
    explicit ValueModelWidget(ModelRef m, A&&... args) : Widget<Base>(std::forward<A>(args)...) {
        model(std::move(m));
    }
    ~ValueModelWidget() override { registration_.release(); }

    ModelRef const& model() const noexcept { return model_; }
    void model(ModelRef m) {
        registration_.release();
        model_ = std::move(m);
        if (!model_) return;
        if constexpr (std::is_base_of_v<ListModel, M>) {
            registration_ = model_->listeners().add([this](ListModelEvent const& e) { onValueChanged(e); });
        } else {
            registration_ = model_->listeners().add([this](ValueModelEvent const& e) { onValueChanged(e); });
        }
    }

    std::optional<ModelState> save_state() const {
        if (!model_) return std::nullopt;
        return save_model_state(*model_);
    }
    void restore_state(ModelState const& bytes) {
        if (model_) restore_model_state(bytes, *model_);
    }

protected:
    using ChangeEvent = std::conditional_t<std::is_base_of_v<ListModel, M>, ListModelEvent, ValueModelEvent>;

    virtual void onValueChanged(ChangeEvent const& e) {
        this->invalid();
        if ((e.code == ValueModel::Changed || e.code == ListModel::Changed) && this->editing()) this->modified();
    }

    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override { writeState(out, saveStateBytes()); }
    void restoreState(KRLib::IO::Reader& in) override { restoreStateBytes(read_model_state(in)); }
    // The hooks the blob bridge calls; widgets with state of their own
    // replace them.
    virtual std::optional<ModelState> saveStateBytes() const { return save_state(); }
    virtual void restoreStateBytes(ModelState const& bytes) { restore_state(bytes); }

    static void writeState(KRLib::IO::EWriter<KRLib::IO::LE>& out, std::optional<ModelState> const& bytes) {
        if (bytes && !bytes->empty()) out.write(bytes->data(), bytes->size());
    }

private:
    ModelRef model_;
    KRLib::notification_registration registration_;
};

template <class Base>
class RangedWidget : public ValueModelWidget<Base, NumberModel> {
public:
    using Super = ValueModelWidget<Base, NumberModel>;
    using Editing = typename Widget<Base>::Editing;

    template <class... A>
    explicit RangedWidget(std::shared_ptr<NumberModel> m, A&&... args) : Super(std::move(m), std::forward<A>(args)...) {}

    // The value as percent of lo..hi; over 0..100 the raw value, unclamped.
    double vpos(long long lo, long long hi) const {
        auto const& m = this->model();
        if (!m) return 0;
        double const v = double(m->typeValue());
        if (lo == 0 && hi == 100) return v;
        if (hi == lo) return 0;
        return std::clamp((v - double(lo)) / (double(hi) - double(lo)), 0.0, 1.0) * 100;
    }
    // The value at a position, truncated toward lo.
    static long long quantized(double position, long long lo, long long hi) {
        double const p = std::clamp(position / 100, 0.0, 1.0);
        double units = (double(hi) - double(lo)) * p;
        // A whole number of units that the percent's rounding put a hair
        // below itself is that number: 0.29 of 100 is 28.999999999999996,
        // and Up on 28 would stay on 28.
        if (double const whole = std::round(units); std::abs(units - whole) <= 1e-9 * std::max(1.0, std::abs(units)))
            units = whole;
        return lo + static_cast<long long>(std::trunc(units));
    }
    void updateQuantized(double position, long long lo, long long hi, ButtonState buttons) {
        updateQuantizedValue(quantized(position, lo, hi), lo, hi, buttons);
    }
    void updateQuantizedValue(long long value, long long, long long, ButtonState) {
        if (!this->model()) return;
        Editing scope(*this);
        this->model()->typeValue(value);
    }
    void updateQuantized(double position, ButtonState buttons) {
        if (!this->model()) return;
        updateQuantized(position, this->model()->minValue(), this->model()->maxValue(), buttons);
    }
    // Moves by delta percent; a part of a unit may leave the value where
    // it is (a drag then goes on from where it started).
    void slide(double delta, ButtonState buttons) { slide(delta, buttons, false); }
    // A step of a key or the wheel moves at least one unit its way: one
    // percent of a range narrower than a hundred units is less than one,
    // and truncated it moved down but never up.
    void stepBy(double delta, ButtonState buttons) { slide(delta, buttons, true); }
    // Command with the left button: the default value, in one bracket.
    bool checkDefaultValue(ButtonState buttons) {
        if (!(buttons.flags & LeftButton) || !(buttons.flags & ModCommand)) return false;
        if (buttons.button != MouseButton::Left) return false;
        if (auto const& m = this->model()) {
            Editing scope(*this);
            m->value(m->defaultValue());
        }
        return true;
    }
    // The background frame chosen by the value.
    int backgroundFrame() const {
        auto const& m = this->model();
        auto const& bg = this->background();
        if (!m || !bg) return 0;
        int const n = bg->length();
        if (n < 0) return int(m->typeValue());
        double const span = double(m->maxValue()) - double(m->minValue());
        double const t = span == 0 ? 0 : std::clamp((double(m->typeValue()) - double(m->minValue())) / span, 0.0, 1.0);
        return int(std::trunc(double(n - 1) * t));
    }
    void drawBackground(Graphics& g, Rect const& r) {
        if (!this->background() || (this->flags() & Component::NoBackground)) return;
        WidgetLook::paintState(*this->background(), g, r, backgroundFrame(), this->activePsuedoClass());
    }

    void keyDown(KeyEvent& e) override {
        ButtonState const b{std::uint16_t(e.key.modifiers), MouseButton::None};
        switch (e.key.key) {
        case VKLeft:
        case VKDown:
            stepBy(-1, b);
            e.consumed = true;
            return;
        case VKUp:
        case VKRight:
            stepBy(+1, b);
            e.consumed = true;
            return;
        default: Super::keyDown(e);
        }
    }
    void wheel(MouseWheelEvent& e) override {
        if (e.code != Event::WheelY) return;
        stepBy(e.delta, ButtonState{e.flags, MouseButton::None});
    }
    using Super::psuedoClass;
    PsuedoClass psuedoClass() const override {
        PsuedoClass pc = Super::psuedoClass();
        if (auto const& m = this->model(); m && m->minValue() < 0 && m->maxValue() > 0) pc = pc | PsuedoBidirectional;
        return pc;
    }
    virtual bool inverse() const { return false; }

protected:
    void slide(double delta, ButtonState buttons, bool wholeStep) {
        auto const& m = this->model();
        if (!m) return;
        if (inverse()) delta = -delta;
        long long const lo = m->minValue(), hi = m->maxValue();
        long long to = quantized(vpos(lo, hi) + delta, lo, hi);
        if (long long const now = m->typeValue(); wholeStep && lo <= now && now <= hi) {
            if (delta > 0 && to <= now && now < hi) to = now + 1;
            else if (delta < 0 && to >= now && now > lo) to = now - 1;
        }
        updateQuantizedValue(to, lo, hi, buttons);
    }

    // The value picks the frame of the widget's own background.
    void paintBackground(Graphics& g, int, PsuedoClass) override {
        drawBackground(g, Rect(Point(), this->area().size()));
    }
};

} // namespace KRUi
