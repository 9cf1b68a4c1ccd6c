#pragma once
// Gathers one curve element while it is read: its shape, or its user steps
// with their smoothing, and hands out the curve at the element's end.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/bind.h"
#include "foundation/log.h"
#include "plugin/dsp/curve.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

// The reader's log, where refused curve data is reported.
inline KRLib::Logger& curve_log() {
    static KRLib::Logger log("Parser");
    return log;
}

template <class M>
class CurveEntry {
public:
    using Ref = ZEZuvu::Modulation::Curve::MappingRef<M>;
    static constexpr std::size_t N = M::Table::size;
    using Point = std::remove_cvref_t<decltype(std::declval<typename M::Table>().points[0])>;

    // Binds "shape", "smooth" and "steps" of each element path.
    void init(KRLib::XML::HandlerImpl& h, const std::vector<std::string>& paths) {
        for (const std::string& p : paths) {
            h.attribute(p + "/@qx:shape", [this](const std::string& t) { shape(t); });
            h.attribute(p + "/@qx:smooth", [this](const std::string& t) { smooth(t); });
            h.attribute(p + "/@qx:steps", [this](const std::string& t) { steps(t); });
        }
    }

    void shape(const std::string& text) {
        shape_ = read_curve_shape(text);
        given_ = true;
    }

    // A shape given before the element, which the element may change.
    void preset(ZEZuvu::Modulation::Curve::Shape shape) {
        shape_ = shape;
        given_ = true;
    }

    void smooth(const std::string& text) {
        const bool v = read<Forms::Flag>(text);
        if (v == table_.smooth) return;
        table_.smooth = v;
        table_.rebuild();
    }

    // The step size is the table size over the number of values, so the
    // values must divide the table evenly. A list without values would give
    // no step size at all: it is refused, and the curve is read as if it had
    // none.
    void steps(const std::string& text) {
        const std::vector<std::int8_t> values = read_bytes(text);
        if (values.empty()) {
            curve_log().warn("A curve without steps is ignored");
            return;
        }
        if (values.size() > N || N % values.size() != 0) throw KRLib::bad_lexical_cast(text);
        table_.step = N / values.size();
        shape_ = ZEZuvu::Modulation::Curve::User;
        for (std::size_t i = 0; i < values.size(); ++i) table_.points[i * table_.step] = Point(values[i]);
        table_.rebuild();
        given_ = true;
    }

    // With `fallback`, an element that gave no curve yields the default:
    // the linear curve of a bipolar mapping, none of a unipolar one.
    Ref curve(bool fallback) {
        // Computed shapes are the shared curves: a document of many sounds
        // builds no table for them.
        if (!given_ && fallback) {
            if constexpr (M::bipolar)
                return Ref(M::linear());
            else
                return Ref();
        }
        if (shape_ != ZEZuvu::Modulation::Curve::User) {
            Ref shared(M::computed(shape_));
            reset();
            return shared;
        }
        Ref made = M::curve(shape_);
        made->table = table_;
        made->shape = shape_;
        reset();
        return made;
    }

    void reset() {
        table_ = typename M::Table(ZEZuvu::Modulation::Curve::User, true);
        shape_ = ZEZuvu::Modulation::Curve::User;
        given_ = false;
    }

private:
    typename M::Table table_{ZEZuvu::Modulation::Curve::User, true};
    ZEZuvu::Modulation::Curve::Shape shape_ = ZEZuvu::Modulation::Curve::User;
    bool given_ = false;
};

} // namespace QX
