#pragma once
// Children stacked in one direction with a draggable divider after every
// child that may be resized that way. With a size factor of 0 the children
// share the pane's length, the resizable ones taking what the fixed ones
// leave; with a factor every child keeps its own length and dragging makes
// the pane longer or shorter. The lengths are view state.
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"

#include "foundation/log.h"
#include "foundation/notifications.h"

#include <cstdint>
#include <vector>

namespace KRUi {

class MultiSplitPane : public StyledComponent, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "multisplitpane";
    static constexpr char const* StyleClass = "ui-multisplit-pane";
    static constexpr char const* HandleClass = "ui-splitpane-handle";
    static constexpr StyleFlags VerticalFlag = 0x2;

    struct pos_info {
        Component* component = nullptr;
        bool relative = false;
        double minimum = 0, maximum = 0, size = 0, gap = 0, wanted = 0;
    };

    MultiSplitPane(StyleFlags flags, double sizeFactor);
    ~MultiSplitPane() override;

    // "SplitPane": at the trace level it tells how every pane measures and
    // lays out its children and where a drag of a divider goes.
    static KRLib::Logger& logger();

    bool vertical() const noexcept { return styleFlags & VerticalFlag; }
    std::vector<pos_info> const& records() const noexcept { return records_; }
    double handleThickness() const noexcept { return handle_; }
    int dragged() const noexcept { return drag_; }
    // The record whose handle lies under a point of the pane's own coordinates, or -1.
    int handleAt(Point p) const;

    // Each record's length as a little-endian double. Restored lengths are
    // bounded when the pane is next measured, so the first layout after a
    // restore gives back the saved lengths when they fit.
    std::vector<std::uint8_t> save_state() const;
    void restore_state(std::vector<std::uint8_t> const& bytes);

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Point preferredSize() const override;
    Resize resizeFlags() const override { return ResizeBoth; }
    void pack() override;

protected:
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;
    void paintComponent(Graphics& g) override;
    void onAddLayoutComponent(Component* child, std::any const& constraint) override;
    void onRemoveLayoutComponent(Component* child) override;

private:
    double len(Point p) const { return vertical() ? p.y : p.x; }
    double across(Point p) const { return vertical() ? p.x : p.y; }
    double nearEdge(Component const& c) const { return vertical() ? c.area().top : c.area().left; }
    double farEdge(Component const& c) const { return vertical() ? c.area().bottom : c.area().right; }
    void onMouse(MouseEvent& e);
    void hover(bool on);
    void collectRecords() const;

    double factor_;
    Point inset_{2, 2};
    double spacing_ = 2;
    KRLib::Ref<Background> handleBackground_;
    double handle_ = 6;
    int drag_ = -1;
    bool hover_ = false;
    double grab_ = 0, lower_ = 0, upper_ = 0;
    mutable std::vector<pos_info> records_;
    mutable bool stale_ = false; // children added or taken away since the records were made
    mutable bool unbounded_ = false; // lengths restored since the last measure
    KRLib::notification_registration mouse_;
};

} // namespace KRUi
