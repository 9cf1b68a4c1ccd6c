#pragma once
// The step editor of a program slot's arpeggiator: its steps as note
// blocks on a grid of five octave rows, a volume bar behind each block,
// the semitone offset of each step in a strip below, the loop start in a
// strip above and a line at the current play position. The grid edits the
// arpeggiator's parameter record in place and reports every gesture as an
// edit bracket whose events name the gesture and the step, so that the
// panel can make one undoable step of it. A bracket opens with the first
// change a gesture makes, so a gesture that changes nothing sends none.
// Main thread only; the arpeggiator's play position is read for drawing.
#include "plugin/dsp/arpeggiator.h"

#include "ui/background.h"
#include "ui/font.h"
#include "ui/line.h"
#include "ui/skin/styledcomponent.h"
#include "ui/widget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ZEZuvu::Uix {

enum class _ArpDrag : std::int32_t { None = 0, Toggle = 1, Length = 2, Octave = 3, Fine = 4, Volume = 5, LoopStart = 6 };

// A step and a row: octave 2 at the top down to -2, 3 the loop strip.
struct ArpCellKey {
    std::uint8_t step = 0;
    std::int8_t row = 0;
    bool operator==(ArpCellKey const&) const = default;
};

// The widget events of a grid carry the gesture and its cell.
template <class Drag, class Key>
struct GridEditEvent : KRUi::WidgetEvent {
    Drag kind{};
    Key key{};
};

// What every step grid shares: the layout of columns over the inner area,
// the loop strip, the play cursor kept current on the idle tick, and the
// edit bracket of the gesture in progress.
template <class Fx, class Drag, class Value, class Key, class Params>
class _GridUi : public KRUi::Widget<KRUi::StyledComponent> {
public:
    using EditEvent = GridEditEvent<Drag, Key>;
    static constexpr std::uint8_t NoStep = 255;

    _GridUi(Fx const& fx, Params& params) : fx_(fx), params_(&params) { wantsIdle(true); }

    // Listeners of the grid's edit events with their payload.
    template <class F>
    KRLib::notification_registration addEditListener(F&& f) {
        return addWidgetListener([f = std::forward<F>(f)](KRUi::WidgetEvent& e) mutable { f(static_cast<EditEvent&>(e)); });
    }

    KRUi::Resize resizeFlags() const override { return KRUi::ResizeBoth; }

    std::uint8_t steps() const { return std::uint8_t(std::clamp<int>(params_->size.value(), 1, int(Params::columns))); }
    // The pattern shown and edited. Pointing the grid at another one ends
    // the gesture in progress, which belonged to the pattern left behind.
    Params& pattern() const noexcept { return *params_; }
    void pattern(Params& p) {
        if (params_ == &p) return;
        endEdit();
        params_ = &p;
    }
    KRUi::Rect const& grid() const noexcept { return grid_; }
    double columnWidth() const noexcept { return columnWidth_; }
    double rowHeight() const noexcept { return rowHeight_; }
    Drag dragKind() const noexcept { return kind_; }
    Key const& dragKey() const noexcept { return key_; }
    bool bracketOpen() const noexcept { return open_; }

    // In the grid's own coordinates (its area's top-left at 0, 0).
    KRUi::Rect columnArea(std::size_t step) const {
        KRUi::Point const s = area().size();
        return KRUi::Rect(KRUi::Point(inset_.x + double(step) * columnWidth_, inset_.y),
                          KRUi::Point(columnWidth_, s.y - 2 * inset_.y));
    }
    KRUi::Rect loopArea() const {
        return KRUi::Rect(KRUi::Point(inset_.x, inset_.y), KRUi::Point(grid_.width(), loopCell_.y));
    }

    // Closes the bracket of the gesture in progress, if one is open.
    void endEdit() {
        if (open_) {
            open_ = false;
            sendEdit(KRUi::Event::EditEnd);
            invalid();
        }
        kind_ = Drag::None;
    }

    void onIdle() override {
        if (!frame()) return;
        std::uint8_t const play = fx_.state != Fx::Idle ? fx_.step : NoStep;
        if (play != lastPlay_) {
            KRUi::Rect r;
            if (lastPlay_ != NoStep) r = columnArea(lastPlay_);
            if (play != NoStep) {
                if (r.empty()) r = columnArea(play);
                else r.unite(columnArea(play));
            }
            repaint(r);
            lastPlay_ = play;
        }
        double const x = cursorX();
        if (x != lastCursor_) {
            double const w = cursorLine_.width;
            double const a = lastCursor_ < 0 ? x : std::min(x, lastCursor_), b = std::max(x, lastCursor_);
            repaint(KRUi::Rect(a - w, grid_.top, b + w, grid_.bottom));
            lastCursor_ = x;
        }
        if (steps() != laidOutSteps_) invalid();
    }

protected:
    // Relays the grid out when the step count moved since the last layout.
    virtual void layout() = 0;
    void checkLayout() {
        if (steps() != laidOutSteps_) layout();
    }

    // The x of the play cursor, or -1 while the arpeggiator rests.
    double cursorX() const {
        if (fx_.state == Fx::Idle) return -1;
        double const phase = std::clamp(fx_.position, 0.0, 1.0);
        return grid_.left + (double(fx_.step) + phase) * columnWidth_;
    }

    // A gesture starts: its first change opens the bracket (`opening`).
    void startGesture(Drag kind, Key key) {
        if (open_) endEdit();
        kind_ = kind;
        key_ = key;
    }
    // Just before the gesture's first change: the bracket opens while the
    // pattern is still as it was, so a listener can take what the change
    // is about to alter (an undo snapshot).
    void opening() {
        if (!open_) {
            open_ = true;
            sendEdit(KRUi::Event::EditBegin);
        }
    }
    void changed() {
        opening();
        sendEdit(KRUi::Event::EditChange);
    }
    void sendEdit(KRUi::Event::Code code) {
        KRLib::Ref<KRUi::Component> keep(this);
        EditEvent e;
        e.sender = this;
        e.code = code;
        e.kind = kind_;
        e.key = key_;
        widgetEvents().notify(e);
    }
    // A rectangle of the grid's own coordinates.
    void repaint(KRUi::Rect const& r) {
        if (!r.empty()) invalidRect(r.offset(area().topLeft()));
    }

    void onDetached(KRUi::Component* parent) override {
        endEdit();
        Widget::onDetached(parent);
    }

    Fx const& fx_;
    Params* params_;
    KRLib::Ref<KRUi::Background> cell_, block_, loop_, play_;
    KRUi::LineAttributes cursorLine_;
    KRUi::Rect grid_;
    double lastCursor_ = -1;
    KRUi::Point barInset_;
    double columnWidth_ = 0, rowHeight_ = 0;
    KRUi::Point loopCell_;
    KRUi::Point inset_{1, 1};
    std::uint8_t lastPlay_ = NoStep, laidOutSteps_ = NoStep;
    Drag kind_ = Drag::None;
    Key key_{};

private:
    bool open_ = false;
};

class ArpGrid : public _GridUi<FX::Arpeggiator, _ArpDrag, FX::Arpeggiator::Step, ArpCellKey, FX::Arpeggiator::Params> {
public:
    using Step = FX::Arpeggiator::Step;
    static constexpr char const* StyleType = "arpgrid";
    // Quarter steps and semitones the grid lets a drag reach.
    static constexpr int MaxLength = 128, MaxFine = 11, MaxVolume = 127;
    // A press this close to a block's right edge drags its length.
    static constexpr double LengthGrip = 5;

    ArpGrid(FX::Arpeggiator const& arpeggiator, FX::Arpeggiator::Params& params);
    ~ArpGrid() override;

    // The column, or the long step that covers it.
    ArpCellKey location(KRUi::Point p) const;
    // The block of a step placed at a row and moved by semitones.
    KRUi::Rect bounds(ArpCellKey key, int semitone) const;
    // The column widened to the step's length, within the grid.
    KRUi::Rect stepArea(std::size_t step) const;
    KRUi::Rect semitoneArea() const;

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;
    void paintComponent(KRUi::Graphics& g) override;
    void mousePressed(KRUi::MouseEvent& e) override;
    void mouseReleased(KRUi::MouseEvent& e) override;
    void mouseDragged(KRUi::MouseEvent& e) override;

protected:
    void onSizeChanged() override;
    void layout() override;

private:
    Step& step(std::size_t i) { return params_->steps[std::min<std::size_t>(i, params_->steps.size() - 1)]; }
    Step const& step(std::size_t i) const { return params_->steps[std::min<std::size_t>(i, params_->steps.size() - 1)]; }
    void drag(KRUi::Point p);

    KRUi::Color textColor_{255, 255, 255, 255};
    KRLib::Ref<KRUi::Font> font_;
    KRLib::Ref<KRUi::Background> volume_, fine_;
    KRUi::Point press_;
    int pressSemitone_ = 0;
};

} // namespace ZEZuvu::Uix
