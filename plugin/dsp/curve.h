#pragma once
// Modulation curves: small tables of signed 8-bit points that reshape a
// control value (a modulation source, a key velocity) before it is applied.
// A curve is one of fourteen computed shapes or drawn by the user as steps.
// Mappings are reference counted and shared by every holder until one edits
// its curve through writable(), which first gives it a copy of its own, so
// copying a sound copies no tables. The engine only reads points.
#include "foundation/ref.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <vector>

namespace ZEZuvu::Modulation::Curve {

enum Shape : int {
    Inherit = -1, // no curve of its own: taken from elsewhere
    Linear = 0,
    Exponential1,
    Exponential2,
    Exponential3,
    Logarithmic1,
    Logarithmic2,
    Logarithmic3,
    Inverse,
    InverseExponential1,
    InverseExponential2,
    InverseExponential3,
    InverseLogarithmic1,
    InverseLogarithmic2,
    InverseLogarithmic3,
    User,
};

inline constexpr int ShapeCount = 15;

// Accepts 0..14; anything else raises std::out_of_range.
Shape clamp(int shape);

// "Inherit" for -1, the shape's name otherwise.
std::ostream& operator<<(std::ostream& out, Shape shape);
// One line: "Inherit" or exactly one of the fifteen names; anything else
// raises std::invalid_argument carrying the text, leaving the shape alone.
std::istream& operator>>(std::istream& in, Shape& shape);

// g(a) of a computed shape (0..6; 7..13 use the g of shape - 7) for a in 0..1.
double shape_value(int shape, double a);

template <typename T, std::size_t N, int Lo, int Hi>
struct Stepped {
    static_assert(N >= 2);
    static constexpr std::size_t size = N;

    T points[N];
    T guard; // read after the last point with weight zero
    bool smooth;
    std::size_t step; // points per step; 1: every point is its own step

    Stepped(int shape, bool smoothFlag) : points{}, guard(0), smooth(smoothFlag), step(1) {
        if (shape >= Linear && shape < User) {
            for (std::size_t i = 0; i < N; ++i) {
                const double x = double(i) / double(N - 1);
                const double v = x < 1 ? Lo + (Hi - Lo) * std::max(x, 0.0) : 1.0;
                points[i] = T(std::trunc(std::copysign(shape_value(shape, std::fabs(v)), v) * 127));
            }
            guard = points[N - 1];
            if (shape >= Inverse) std::reverse(points, points + N);
        }
        rebuild();
    }

    void rebuild() {
        if (step <= 1 || step > N) return;
        for (std::size_t k = 0; k < N / step; ++k) rebuild(k);
    }

    // Derives the interior points of step k from its first point.
    void rebuild(std::size_t k) {
        if (step <= 1 || step > N || (k + 1) * step > N) return;
        const std::size_t s = k * step, w = step;
        for (std::size_t j = 1; j < w; ++j) {
            const double t = double(j) / double(w);
            const T target = points[std::min(s + w, N - 1)];
            points[s + j] = smooth ? T(std::trunc(target * t + (1 - t) * points[s])) : points[s];
        }
    }

    void rotate_left(std::size_t n) { rotate_by(n * step % N); }
    void rotate_right(std::size_t n) {
        const std::size_t d = n * step % N;
        rotate_by(d == 0 ? 0 : N - d);
    }

    // Looks up a value normalised to 0..1, interpolating between points.
    double lookup(double u) const { return at(u < 1 ? std::max(u, 0.0) * double(N - 1) : double(N - 1)); }

    // The value at a point position p in 0..N-1, between points. p is never
    // negative (at most -0) nor above N - 1, so the signed conversion
    // truncates as the unsigned one would, without its out-of-range fix-up.
    double at(double p) const noexcept {
        const int k = int(p);
        const double f = p - double(k);
        const auto i = std::size_t(k);
        const T next = i + 1 < N ? points[i + 1] : guard;
        return points[i] * (1 - f) + next * f;
    }

private:
    void rotate_by(std::size_t d) {
        if (d == 0) return;
        std::rotate(points, points + d, points + N);
    }
};

// Reference policy of curves: every reference shares the mapping; an edit
// goes through writable(), which copies a mapping that others hold too.
struct _UseMapping {
    template <class M>
    static M* use(M* p) {
        if (p) p->_use();
        return p;
    }
    template <class M>
    static void drop(M* p) {
        p->_drop();
    }
};

template <class M>
using MappingRef = KRLib::Ref<M, _UseMapping>;

template <typename T, std::size_t N, int Lo, int Hi>
class Mapping : public KRLib::AtomicRefCounted {
public:
    using Table = Stepped<T, N, Lo, Hi>;
    static constexpr bool bipolar = Lo < 0;

    explicit Mapping(int shape_) : table(clamp(shape_), true), shape(clamp(shape_)) {}
    Mapping(Mapping const&) = default;
    Mapping& operator=(Mapping const&) = default;

    // A newly built mapping: the shape for 0..13, a User curve of zeros otherwise.
    static MappingRef<Mapping> curve(int shape_) {
        return MappingRef<Mapping>(new Mapping(shape_ >= Linear && shape_ < User ? shape_ : User));
    }

    // The shared Linear curve of modulations without their own; never destroyed.
    static Mapping* linear() { return computed(Linear); }

    // The shared curve of a computed shape (0..13; anything else gives the
    // Linear one), made once and never destroyed: it always holds a
    // reference of its own, so writable() never edits it in place.
    static Mapping* computed(int shape_) {
        static Mapping* const shared[User] = {
            made(0), made(1), made(2), made(3), made(4), made(5), made(6),
            made(7), made(8), made(9), made(10), made(11), made(12), made(13)};
        return shared[shape_ >= Linear && shape_ < User ? shape_ : Linear];
    }

    bool operator==(Mapping const& o) const {
        return this == &o || (shape == o.shape && table.smooth == o.table.smooth && table.step == o.table.step &&
                              std::equal(table.points, table.points + N, o.table.points));
    }

    // The user's steps: point j * step for each j.
    std::vector<T> steps() const {
        std::vector<T> v;
        const std::size_t st = table.step == 0 ? 1 : table.step;
        for (std::size_t i = 0; i < N / st; ++i) v.push_back(table.points[i * st]);
        return v;
    }

    // Loads k user steps (a document or preset): the curve becomes User with
    // N / k points per step. 1 <= k <= N, else std::invalid_argument.
    void load_steps(std::span<const T> values) {
        if (values.empty() || values.size() > N) throw std::invalid_argument("Invalid number of curve steps");
        table.step = N / values.size();
        shape = User;
        for (std::size_t j = 0; j < values.size(); ++j) table.points[j * table.step] = values[j];
        table.rebuild();
    }

    // Velocity 0..127 through a unipolar curve, 0..1.
    float velocity(int vel) const { return map(double(vel) / 127); }
    // A bipolar source value -1..1 through a bipolar curve, -1..1.
    // The point position is (s + 1) / 2 * (N - 1) in one product: halving
    // is exact, so the product rounds the same real value, and t < 2 is
    // exactly u < 1.
    float bipolar_value(float s) const noexcept {
        const double t = double(s) + 1;
        return from(table.at(t < 2 ? std::max(t, 0.0) * (double(N - 1) / 2) : double(N - 1)));
    }

    // A value normalised to 0..1 through the curve, in the curve's own range.
    float map(double u) const { return from(table.lookup(u)); }

    Table table;
    Shape shape;

private:
    // A table value y in the curve's own range.
    static float from(double y) noexcept {
        if constexpr (bipolar) {
            const double q = (y + 127) / 254;
            return float(q < 1 ? 2 * std::max(q, 0.0) - 1 : 1.0);
        } else {
            return float(std::clamp(y / 127, 0.0, 1.0));
        }
    }

    static Mapping* made(int shape_) {
        auto* p = new Mapping(shape_);
        p->_use();
        return p;
    }
};

using ModMapping = Mapping<signed char, 256, -1, 1>;
using VelMapping = Mapping<signed char, 128, 0, 1>;

using ModCurveRef = MappingRef<ModMapping>;
using VelCurveRef = MappingRef<VelMapping>;

// Equal when both refer to the same mapping, or both hold equal mappings.
template <class M>
bool same_curve(MappingRef<M> const& a, MappingRef<M> const& b) {
    return a == b || (a && b && *a == *b);
}

// The mapping a holder may change in place: a curve that others hold too
// (a shared computed curve, the static linear one, which always holds a
// reference of its own) is first replaced by the
// holder's own copy, so an edit never reaches the other holders. An empty
// reference gets a new Linear curve.
template <class M>
M& writable(MappingRef<M>& ref) {
    if (!ref) {
        ref = MappingRef<M>(new M(Linear));
    } else if (ref->refcount() > 1) {
        ref = MappingRef<M>(new M(*ref));
    }
    return *ref;
}

} // namespace ZEZuvu::Modulation::Curve
