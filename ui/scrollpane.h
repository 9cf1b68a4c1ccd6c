#pragma once
// A window onto one component that the user moves with scroll bars, the
// wheel, automatic scrolling while something is dragged near an edge and,
// optionally, grab-and-throw with the middle button. The scroll position
// lives in one number model per direction, shared by the viewport and the
// bars; every way of scrolling ends in a change of one of them.
#include "ui/component.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/timer.h"
#include "ui/valuemodel.h"

#include "foundation/notifications.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace KRUi {

class ScrollPane : public StyledComponent, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "scrollpane";
    static constexpr char const* StyleClass = "ui-scrollpane";
    static constexpr StyleFlags HorizontalFlag = 0x1, VerticalFlag = 0x2, MarginFlag = 0x80, AsNeededFlag = 0x2000,
                                ThrowFlag = 0x80000;
    // Three-character tags, packed like four-character ones.
    static constexpr Tag HSC = ('H' << 16) | ('S' << 8) | 'C';
    static constexpr Tag VSC = ('V' << 16) | ('S' << 8) | 'C';
    static constexpr Tag HSB = ('H' << 16) | ('S' << 8) | 'B';
    static constexpr Tag VSB = ('V' << 16) | ('S' << 8) | 'B';

    class Impl;
    class Scrollbar;

    ScrollPane(KRLib::Ref<Component> scrolled, StyleFlags flags);
    ~ScrollPane() override;

    Component* component() const;
    Impl& viewport() const noexcept { return *viewport_; }
    Scrollbar* hsb() const;
    Scrollbar* vsb() const;
    // Beside: before the bar; otherwise after everything else. Nothing
    // without an area of that direction.
    void addHorizontalScrollControl(KRLib::Ref<Component> c, bool beside);
    void addVerticalScrollControl(KRLib::Ref<Component> c, bool beside);
    // Null removes the header.
    void header(KRLib::Ref<Component> h);
    Component* header() const;

    // The visible part of the scrolled component in its own coordinates,
    // as four little-endian doubles.
    std::vector<std::uint8_t> save_state() const;
    void restore_state(std::vector<std::uint8_t> const& bytes);

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Point preferredSize() const override;
    Resize resizeFlags() const override;
    void notify(Event::Object const& e) override;
    void pack() override;

    Point inset() const noexcept { return inset_; }
    // The throw animation's tick.
    void onTimer();

protected:
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;

private:
    Point aroundContent(Point contentSize) const;
    friend class Impl;
    void onValueChanged();
    void onWheel(MouseWheelEvent& e);
    void onThrowMouse(MouseEvent& e);
    Component* scrollerArea(Tag t) const;
    void addScrollControl(Tag area, Tag bar, KRLib::Ref<Component> c, bool beside);

    KRLib::Ref<Impl> viewport_;
    Point inset_;
    // The minimal size last measured: what the pane's parents made room for.
    mutable Point measured_;
    KRLib::notification_registration wheelRegistration_, throwRegistration_;
};

// Clips and positions the scrolled component; keeps the scroll models.
class ScrollPane::Impl : public StyledComponent {
public:
    static constexpr char const* StyleClass = "ui-viewport";

    // min 0, max the content less the view, value the offset and the
    // default value the content length.
    class _ScrollValue : public NumberModel {
    public:
        using NumberModel::typeValue;
        long long minValue() const override { return 0; }
        long long maxValue() const override { return max_; }
        long long defaultTypeValue() const override { return total_; }
        long long typeValue() const override { return value_; }
        void typeValue0(long long v) override { value_ = v; }
        // One "VALUCHNG" when anything changed.
        void update(double total, double visible, double value);

    private:
        long long max_ = 0, value_ = 0, total_ = 0;
    };

    enum Mode : std::uint8_t { Idle = 0, Grabbing = 1, Updating = 2 };

    explicit Impl(ScrollPane& pane);
    ~Impl() override;

    std::shared_ptr<_ScrollValue> const& horizontal() const noexcept { return h_; }
    std::shared_ptr<_ScrollValue> const& vertical() const noexcept { return v_; }
    void update(Rect const& content, Rect const& view);
    void onValueChanged();
    void notify(Event::Object const& e) override;
    void makeChildRectVisible(Rect const& r) override;
    Mode mode() const noexcept { return mode_; }
    Point velocity() const noexcept { return velocity_; }
    Timer& throwTimer() noexcept { return timer_; }

private:
    friend class ScrollPane;
    void autoScroll();
    void moveContent(Component& c, Rect const& to);

    ScrollPane* pane_;
    std::shared_ptr<_ScrollValue> h_, v_;
    KRLib::notification_registration hReg_, vReg_;
    Timer timer_;
    Point last_;
    std::chrono::steady_clock::time_point pressTime_;
    Point velocity_;
    Mode mode_ = Idle;
    KRLib::Ref<Component> header_;
    std::optional<Rect> pending_;
    bool laidOut_ = false;
};

} // namespace KRUi
