#pragma once
// A sequence of step values shown as vertical bars that the user draws
// with the mouse: a stroke sets every step it passes, Command snaps values
// to quarters and Shift draws straight lines from where the stroke began.
// The view edits an abstract sequence, so the same view serves the sound's
// step sequencers and other step lists; an optional play-position source,
// polled on the idle tick, shows where playback is. One stroke is one edit
// bracket, opened with its first change. Main thread only.
#include "plugin/dsp/stepsequencer.h"
#include "ui/activitywatch.h"

#include "ui/line.h"
#include "ui/skin/styledcomponent.h"
#include "ui/widget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ZEZuvu::Uix {

class Sequence {
public:
    virtual ~Sequence() = default;
    virtual std::size_t size() const = 0;
    virtual double value(std::size_t index) const = 0;
    virtual void value(std::size_t index, double v) = 0;
    virtual std::size_t max_size() const = 0;
    // Values run from -1 to 1 rather than from 0 to 1.
    virtual bool bipolar() const { return true; }
};

// The steps of a step sequencer, -127..127, as values of -1..1.
class SeqSequence : public Sequence {
public:
    static constexpr std::size_t MaxSteps = 256;
    explicit SeqSequence(Modulation::Seq::ParamsBase& params) : params_(params) {}
    std::size_t size() const override { return params_.steps.size(); }
    double value(std::size_t index) const override;
    void value(std::size_t index, double v) override;
    std::size_t max_size() const override { return MaxSteps; }

private:
    Modulation::Seq::ParamsBase& params_;
};

class SeqView : public KRUi::Widget<KRUi::StyledComponent> {
public:
    static constexpr char const* StyleType = "seqview";
    static constexpr char const* StyleClass = "sequence-view";
    // Nothing, one position, or several (0 the left edge, 1 the right).
    using Positions = std::variant<std::monostate, float, std::vector<float>>;
    using PlaySource = std::function<Positions()>;
    // A counter that moves whenever the play source's answer may have.
    using PlayChanges = std::function<std::uint64_t()>;

    SeqView(std::unique_ptr<Sequence> sequence, std::optional<unsigned> sizeHint = std::nullopt,
            PlaySource playPosition = {});
    SeqView(Modulation::Seq::ParamsBase& params, std::optional<unsigned> sizeHint = std::nullopt,
            PlaySource playPosition = {});
    ~SeqView() override;

    Sequence& sequence() const noexcept { return *sequence_; }
    std::vector<float> const& playPositions() const noexcept { return positions_; }
    // The view then asks its play source only after the counter moved.
    void playChanges(PlayChanges changes);
    // In the view's own coordinates (its area's top-left at 0, 0).
    KRUi::Rect inner() const;
    double scale() const;
    double zeroLine() const;
    // The width of a bar and the distance from one bar to the next.
    std::pair<double, double> bars() const;
    // Where step i's bar is drawn.
    double barX(std::size_t i) const;

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;
    KRUi::Resize resizeFlags() const override { return KRUi::ResizeBoth; }
    void paintComponent(KRUi::Graphics& g) override;
    void mousePressed(KRUi::MouseEvent& e) override;
    void mouseReleased(KRUi::MouseEvent& e) override;
    void mouseDragged(KRUi::MouseEvent& e) override;
    void onIdle() override;

private:
    // The step and the value a point of the inner area stands for.
    std::pair<std::size_t, double> at(KRUi::Point p, bool quarters) const;
    void store(std::size_t index, double v);
    // Takes the source's positions; true when they differ from the shown.
    bool readPositions();

    std::unique_ptr<Sequence> sequence_;
    KRUi::LineAttributes step_, grid_, playback_;
    KRUi::Point inset_{2, 2};
    KRUi::Point previous_;
    bool hasPrevious_ = false;
    bool stroke_ = false;
    double spacing_ = 1;
    std::vector<float> positions_;
    PlaySource source_;
    PlayChanges changes_;
    KRUi::ActivityWatch watch_; // of changes_
    std::optional<unsigned> sizeHint_;
};

} // namespace ZEZuvu::Uix
