#pragma once
// The value models the sound editor's panels put on the fields of one
// sound: parameter models polled by the editor (a changed field reaches
// every widget bound to it at the next idle tick after an edit, an undo or
// automation), the curve that gives small times and rates most of a
// control's travel, the grid cells the panels place controls in and the
// labelled sliders they share. Main thread only.
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "editor/core/editor.h"
#include "editor/sound/timeslider.h"
#include "editor/widgets/labeledvalue.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/textslider.h"
#include "ui/valuemodel.h"

#include <any>
#include <cstdint>
#include <memory>
#include <utility>

namespace QX::Ui::sound_models {

// A parameter model over a field the caller keeps alive.
template <class P>
using Field = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<P&>, ZEZuvu::PollSource>;

template <class P>
std::shared_ptr<Field<P>> field(Editor& editor, P& param) {
    return std::make_shared<Field<P>>(editor.poller(), param);
}

// A parameter model over an accessor pair (fields stored as plain values).
template <class G, class S>
auto accessor(Editor& editor, G getter, S setter) {
    using A = decltype(KRUi::make_get_set(std::move(getter), std::move(setter)));
    using M = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<A>, ZEZuvu::PollSource>;
    return std::make_shared<M>(editor.poller(), KRUi::make_get_set(std::move(getter), std::move(setter)));
}

// The types the plain fields of a sound are shown and typed in.
using Gain2 = ZEZuvu::Param<float, ZEZuvu::db_type, ZEZuvu::simple_bounds<float, 0.f, 2.f, 1.f>>;
using Bipolar = ZEZuvu::Param<float, ZEZuvu::level_type, ZEZuvu::simple_bounds<float, -1.f, 1.f, 0.f>>;
using Millis = ZEZuvu::Param<float, ZEZuvu::time_traits, ZEZuvu::simple_bounds<float, 0.f, 100000.f, 0.f>>;
using VelocityOffset = ZEZuvu::Param<std::int8_t, ZEZuvu::midi_vel_traits, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 0>>;
using Switch = ZEZuvu::Param<bool, ZEZuvu::bool_traits, ZEZuvu::simple_bounds<bool, false, true, false>>;

// A plain field (a float, a byte, an enumeration) as the parameter P.
template <class P, class V>
auto plain_access(V& field) {
    auto get = [&field]() -> P {
        if constexpr (requires { typename P::value_type; }) return P(static_cast<typename P::value_type>(field));
        else return P(int(field));
    };
    auto set = [&field](P p) { field = static_cast<V>(p.value()); };
    return KRUi::make_get_set(std::move(get), std::move(set));
}
template <class P, class V>
auto plain(Editor& editor, V& field) {
    using A = decltype(plain_access<P>(field));
    using M = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<A>, ZEZuvu::PollSource>;
    return std::make_shared<M>(editor.poller(), plain_access<P>(field));
}
// An on/off field as a bool a toggle button shows.
inline auto flag(Editor& editor, bool& field, bool def) {
    using M = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<bool&>, ZEZuvu::PollSource>;
    return std::make_shared<M>(editor.poller(), field, 0LL, 1LL, def ? 1LL : 0LL);
}
template <class G, class S>
auto flag(Editor& editor, G getter, S setter) {
    using A = decltype(KRUi::make_get_set(std::move(getter), std::move(setter)));
    using M = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<A>, ZEZuvu::PollSource>;
    return std::make_shared<M>(editor.poller(), KRUi::make_get_set(std::move(getter), std::move(setter)), 0LL, 1LL, 0LL);
}

// A number model that shows another through the power curve: position p
// of the range [a, b] stands for a + (b - a) ((p - a) / (b - a))^k. Unlike
// the toolkit's remapped model it keeps the wrapped model's value, so a
// slider over it shows and reads the field's text (a time, a frequency).
class Remapped : public KRUi::NumberModel {
public:
    Remapped(std::shared_ptr<KRUi::NumberModel> wrapped, double power);
    ~Remapped() override;

    using KRUi::NumberModel::typeValue;
    using KRUi::NumberModel::value;
    KRUi::Value value() const override { return wrapped_->value(); }
    KRUi::Value defaultValue() const override { return wrapped_->defaultValue(); }
    void value(KRUi::Value const& v) override { wrapped_->value(v); }
    void value0(KRUi::Value const& v) override { wrapped_->value0(v); }
    long long minValue() const override { return wrapped_->minValue(); }
    long long maxValue() const override { return wrapped_->maxValue(); }
    long long defaultTypeValue() const override;
    long long typeValue() const override;
    void typeValue0(long long position) override;

    KRUi::NumberModel& wrapped() const noexcept { return *wrapped_; }

private:
    std::shared_ptr<KRUi::NumberModel> wrapped_;
    KRUi::RemapWrapper<KRUi::PowerCurve> remap_;
    KRLib::notification_registration registration_;
    bool writing_ = false;
};

// Envelope times, glide, start and fade-in times.
inline constexpr double TimePower = 5;
// Rates of LFOs and sequencers, filter cutoffs.
inline constexpr double RatePower = 3;

inline std::shared_ptr<KRUi::NumberModel> remapped(std::shared_ptr<KRUi::NumberModel> model, double power) {
    return std::make_shared<Remapped>(std::move(model), power);
}

// A child placed at a cell of a grid; the next one added without a cell
// takes the column to its right.
inline std::any cell(int column, int row, int columns = 1, int rows = 1) {
    KRUi::GridBagContraints c;
    c.cell = {column, row};
    c.span = {columns, rows};
    return c;
}
// A view that takes the panel's free height.
inline std::any tall_cell(int column, int row, int columns) {
    KRUi::GridBagContraints c;
    c.cell = {column, row};
    c.span = {columns, 1};
    c.weight = KRUi::Point(0, 100);
    return c;
}

inline constexpr KRUi::StyleFlags DoubleClick = 0x4000;
inline constexpr KRUi::StyleFlags CheckSelected = 0x400;
inline constexpr unsigned SliderWidth = 5;

using LabeledSlider = LabeledValue<KRUi::TextSlider>;
using LabeledTimeSlider = LabeledValue<TimeSlider>;

// Adds a child at a cell, or after the previous child without one.
template <class C>
KRLib::Ref<C> put(KRUi::Component& panel, KRLib::Ref<C> child, std::any const& at = {}) {
    panel.addChild(child, at, nullptr, true);
    return child;
}

inline KRLib::Ref<KRUi::Label> label(std::string const& text, unsigned chars = 0) {
    return KRLib::make_ref<KRUi::Label>(text, chars);
}

} // namespace QX::Ui::sound_models
