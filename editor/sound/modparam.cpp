#include "editor/sound/soundpanels.h"

#include "plugin/dsp/lfo.h"
#include "plugin/param.h"

#include <cmath>
#include <limits>

namespace QX::Ui {

namespace modparam_detail {

namespace Z = ZEZuvu;

// An amount kind: the typed parameter an amount is read and written as,
// and the positions per unit its slider moves in.
template <class P, int Steps>
struct Kind {
    using param = P;
    static constexpr int steps = Steps;
};

using Factor = Kind<Z::Param<float, Z::plain_type, Z::simple_bounds<float, -8.f, 8.f, 0.f>>, 160>;
using RelativeGain = Kind<Z::Param<float, Z::Modulation::relative_db, Z::simple_bounds<float, -1.f, 1.f, 0.f>>, 100>;
using Bipolar = Kind<Z::Param<float, Z::level_type, Z::simple_bounds<float, -2.f, 2.f, 0.f>>, 100>;
using Unipolar = Kind<Z::Param<float, Z::level_type, Z::simple_bounds<float, -1.f, 1.f, 0.f>>, 100>;
using Rate = Kind<Z::Param<float, Z::freq_type, Z::simple_bounds<float, -500.f, 500.f, 0.f>>, 10000>;
using Cutoff = Kind<Z::Param<std::int32_t, Z::freq_type, Z::simple_bounds<std::int32_t, -19980, 20000, 0>>, 39980>;
using Pitch = Kind<Z::Param<std::int32_t, Z::pitch_cent_type, Z::simple_bounds<std::int32_t, -4800, 4800, 0>>, 9600>;
using Time = Kind<Z::Param<float, Z::time_traits, Z::simple_bounds<float, -100000.f, 100000.f, 0.f>>, 2000000>;

// A typed parameter over a local value, reporting the kind's resolution.
template <class K>
class Typed final : public Z::_VParamImpl<typename K::param, typename K::param&> {
    using Base = Z::_VParamImpl<typename K::param, typename K::param&>;

public:
    explicit Typed(typename K::param& p) : Base(p, std::string()) {}
    Z::VParam::Info info() const override {
        Z::VParam::Info i = Base::info();
        i.steps = K::steps;
        return i;
    }
};

// The stored float as the kind's value: integer kinds truncate toward
// zero, and everything beyond an end takes that end.
template <class K>
typename K::param load(float amount) {
    using P = typename K::param;
    using T = typename P::value_type;
    using B = typename P::bounds;
    double const v = std::isnan(amount) ? 0.0 : std::clamp(double(amount), double(B::min), double(B::max));
    if constexpr (std::is_integral_v<T>) return P(T(std::trunc(v)));
    else return P(T(v));
}

enum class Route { None, Insert, Factor, RelativeGain, Bipolar, Unipolar, Rate, Cutoff, Pitch, Time };

// The destination's amount kind, after the engine's own table of amounts.
Route route(Modulation::Dest d) {
    using A = Modulation::AmountType;
    if (d == Modulation::Dest::None || int(d) >= Modulation::DestCount) return Route::None;
    if (d == Modulation::Dest::InsertPar1 || d == Modulation::Dest::InsertPar2) return Route::Insert;
    A const& t = Modulation::amount_type(d);
    switch (t.unit) {
    case A::Plain: return Route::Factor;
    case A::RelativeDb: return Route::RelativeGain;
    case A::Level: return t.max > 1 ? Route::Bipolar : Route::Unipolar;
    case A::Frequency: return t.integral ? Route::Cutoff : Route::Rate;
    case A::Cents: return Route::Pitch;
    case A::Time: return Route::Time;
    case A::Integer: return Route::Insert;
    }
    return Route::None;
}

// Calls f with the amount's typed parameter over a local value; a writer
// stores the parameter's value back into the float after f.
template <class K, class F>
void with_kind(float& amount, bool write, F& f) {
    typename K::param local = load<K>(amount);
    Typed<K> typed(local);
    f(static_cast<Z::VParam*>(&typed));
    if (write) amount = float(local.value());
}

} // namespace modparam_detail

// Every call looks at the destination as it stands now.
template <class F>
void SoundEditor::ModParam::visit(bool write, F&& f) const {
    using namespace modparam_detail;
    float& amount = *amount_;
    switch (route(*dest_)) {
    case Route::None: return f(static_cast<ZEZuvu::VParam*>(nullptr));
    case Route::Insert: {
        // A pin holds an amount only for the operation that loaded it.
        auto const index = std::uint64_t(int(*dest_) - int(Modulation::Dest::InsertPar1));
        ZEZuvu::VParam& pin = params_->insert.pin(index);
        pin.value(ZEZuvu::ValueVariant(amount));
        f(&pin);
        if (write) amount = ZEZuvu::detail::from_variant<float>(pin.value());
        return;
    }
    case Route::Factor: return with_kind<Factor>(amount, write, f);
    case Route::RelativeGain: return with_kind<RelativeGain>(amount, write, f);
    case Route::Bipolar: return with_kind<Bipolar>(amount, write, f);
    case Route::Unipolar: return with_kind<Unipolar>(amount, write, f);
    case Route::Rate: return with_kind<Rate>(amount, write, f);
    case Route::Cutoff: return with_kind<Cutoff>(amount, write, f);
    case Route::Pitch: return with_kind<Pitch>(amount, write, f);
    case Route::Time: return with_kind<Time>(amount, write, f);
    }
}

ZEZuvu::ValueVariant SoundEditor::ModParam::value() const {
    ZEZuvu::ValueVariant v = std::numeric_limits<double>::quiet_NaN();
    visit(false, [&](ZEZuvu::VParam* p) {
        if (p) v = p->value();
    });
    return v;
}

ZEZuvu::ValueVariant SoundEditor::ModParam::default_value() const {
    ZEZuvu::ValueVariant v = std::int8_t(0);
    visit(false, [&](ZEZuvu::VParam* p) {
        if (p) v = p->default_value();
    });
    return v;
}

void SoundEditor::ModParam::value(ZEZuvu::ValueVariant const& v) {
    visit(true, [&](ZEZuvu::VParam* p) {
        if (p) p->value(v);
    });
}

ZEZuvu::VParam::Info SoundEditor::ModParam::info() const {
    Info i{std::int8_t(0), std::int8_t(0), std::int8_t(0), 0, Continuous};
    visit(false, [&](ZEZuvu::VParam* p) {
        if (p) i = p->info();
    });
    return i;
}

double SoundEditor::ModParam::normalized() const {
    double x = 0;
    visit(false, [&](ZEZuvu::VParam* p) {
        if (p) x = p->normalized();
    });
    return x;
}

void SoundEditor::ModParam::normalized(double x) {
    visit(true, [&](ZEZuvu::VParam* p) {
        if (p) p->normalized(x);
    });
}

double SoundEditor::ModParam::normalized_default() const {
    double x = 0;
    visit(false, [&](ZEZuvu::VParam* p) {
        if (p) x = p->normalized_default();
    });
    return x;
}

void SoundEditor::ModParam::print(std::ostream& out) const {
    visit(false, [&](ZEZuvu::VParam* p) {
        if (p) p->print(out);
    });
}

// A reader that throws leaves the amount as it was: the value goes back
// only after the read.
void SoundEditor::ModParam::read(std::istream& in) {
    visit(true, [&](ZEZuvu::VParam* p) {
        if (p) p->read(in);
    });
}

} // namespace QX::Ui
