#pragma once
// What the curve editor's controls do to one curve of an owner: its shape,
// its number of steps, smoothing, rotation by a step and single steps drawn
// in the step view. The curve is found through the owner's accessor at
// every read and write, so a control always acts on the curve the owner
// holds now. Writes reach only User curves, and only the owner's own copy:
// a curve that an undo snapshot or the engine shares is first copied
// (copy on write), under the plug-in's lock that rendering holds while it
// reads the owner's curve references. Main thread only.
#include "editor/core/editor.h"
#include "plugin/dsp/curve.h"
#include "plugin/uikit/stepsequenceview.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace QX::Ui {

template <class M, class R>
class CurveControls {
public:
    using Shape = ZEZuvu::Modulation::Curve::Shape;
    using Accessor = std::function<R&()>;
    using Point = std::remove_cvref_t<decltype(std::declval<M&>().table.points[0])>;
    static constexpr std::size_t N = M::Table::size;
    static constexpr std::size_t max_steps = N;

    CurveControls(Editor& editor, Accessor curve) : editor_(editor), curve_(std::move(curve)) {}

    Editor& editor() const noexcept { return editor_; }
    // Called before each edit opens its step: an owner that the state's
    // snapshot finds through a selection (a modulation entry) selects itself.
    std::function<void()> beforeEdit;
    // The owner's curve, or none when it inherits one.
    M const* curve() const { return curve_().get(); }
    // The owner holds a curve of its own, drawn by the user.
    bool user() const {
        M const* c = curve();
        return c && c->shape == ZEZuvu::Modulation::Curve::User;
    }

    Shape shape() const {
        M const* c = curve();
        return c ? c->shape : ZEZuvu::Modulation::Curve::Inherit;
    }
    // A fixed shape brings its own table; "User" starts from the table the
    // owner had (a copy of a fixed shape, or zeros after "Inherit").
    void shape(Shape s) {
        R made;
        if (s != ZEZuvu::Modulation::Curve::Inherit) {
            made = R(new M(s >= ZEZuvu::Modulation::Curve::Linear && s < ZEZuvu::Modulation::Curve::User
                               ? int(s)
                               : int(ZEZuvu::Modulation::Curve::User)));
            if (s == ZEZuvu::Modulation::Curve::User)
                if (M const* before = curve()) made->table = before->table;
        }
        R previous;
        {
            std::lock_guard lock(editor_.plugin().processLock);
            R& held = curve_();
            previous = std::move(held);
            held = std::move(made);
        }
        // The previous curve goes outside the lock.
    }

    std::uint64_t steps() const {
        M const* c = curve();
        return c ? N / std::max<std::size_t>(c->table.step, 1) : 0;
    }
    // The step width is N / n: a count outside 1..N would leave no width
    // (or none that a preset or document can hold), so it is clamped to the
    // nearest count that divides N.
    void steps(std::uint64_t n) {
        const std::uint64_t asked = n;
        n = std::clamp<std::uint64_t>(n, 1, N);
        while (N % n != 0) --n;
        if (n != asked) editor_.logger().warn("Curve step count {} out of range, using {}", asked, n);
        write([n](M& c) { c.table.step = N / n; });
    }

    bool smooth() const {
        M const* c = curve();
        return c && c->table.smooth;
    }
    void smooth(bool on) {
        if (!user() || curve()->table.smooth == on) return;
        write([on](M& c) {
            c.table.smooth = on;
            c.table.rebuild();
        });
    }

    // By one step, whole steps moving with their inner points.
    void rotate(bool left) {
        write([left](M& c) {
            if (c.table.step == 0 || c.table.step >= N) return;
            if (left) c.table.rotate_left(1);
            else c.table.rotate_right(1);
        });
    }

    // Step values as the step view shows them: -1..1 or 0..1.
    double step(std::size_t i) const {
        M const* c = curve();
        if (!c) return 0;
        const std::size_t at = i * std::max<std::size_t>(c->table.step, 1);
        return at < N ? double(c->table.points[at]) / 127 : 0;
    }
    // The step and the one before it are rebuilt, so that a smooth previous
    // step ends at the new value.
    void step(std::size_t i, double x) {
        write([i, x](M& c) {
            const std::size_t at = i * std::max<std::size_t>(c.table.step, 1);
            if (at >= N) return;
            c.table.points[at] = Point(std::trunc(std::clamp(x, -1.0, 1.0) * 127));
            c.table.rebuild(i);
            if (i > 0) c.table.rebuild(i - 1);
        });
    }

    // A preset's step data and shape, into the owner's curve in place.
    void assign(M const& preset) {
        write([&preset](M& c) {
            c.table = preset.table;
            c.shape = preset.shape;
        });
    }

private:
    // Edits the owner's own User curve; a shared one is copied first.
    template <class F>
    void write(F&& change) {
        if (!user()) return;
        std::lock_guard lock(editor_.plugin().processLock);
        R& held = curve_();
        if (held->refcount() > 1) held = R(new M(*held));
        change(*held);
    }

    Editor& editor_;
    Accessor curve_;
};

// The steps of an owner's curve as the step view edits them.
template <class M, class R>
class ModCurveSequence final : public ZEZuvu::Uix::Sequence {
public:
    explicit ModCurveSequence(std::shared_ptr<CurveControls<M, R>> controls) : controls_(std::move(controls)) {}
    std::size_t size() const override { return std::size_t(controls_->steps()); }
    double value(std::size_t index) const override { return controls_->step(index); }
    void value(std::size_t index, double v) override { controls_->step(index, v); }
    std::size_t max_size() const override { return M::Table::size; }
    bool bipolar() const override { return M::bipolar; }

private:
    std::shared_ptr<CurveControls<M, R>> controls_;
};

// The step view, repainted whenever an edit of the owner's state changes
// or ends, wherever it was made (undo, a preset, another panel).
class MySeqView final : public ZEZuvu::Uix::SeqView {
public:
    MySeqView(Editor& editor, Editor::State state, std::unique_ptr<ZEZuvu::Uix::Sequence> sequence)
        : SeqView(std::move(sequence)), events_(editor.events().add([this, state](Editor::Event const& e) {
              if (e.state == state && (e.code == Editor::EditChange || e.code == Editor::EditEnd)) invalid();
          })) {}

private:
    KRLib::notification_registration events_;
};

} // namespace QX::Ui
