#pragma once
// One of several pages at a time under a row of tab buttons on one side.
// The pane draws the tabs itself as one outline joined to the frame around
// the pages, so the selected tab merges with its page. Which tab is
// selected lives in a list selection model others may share; it is view
// state. A scrolling header puts the row into a view port between two
// arrow buttons and scrolls it with the wheel.
#include "ui/listmodel.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"

#include "foundation/notifications.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KRUi {

class Button;
class ButtonGroup;
class StyledPanel;
class ViewPort;

class TabbedPane : public StyledComponent, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "tabbedpane";
    static constexpr char const* StyleClass = "ui-tabs";
    static constexpr StyleFlags Left = 0x08, Right = 0x10, Top = 0x20, Bottom = 0x40, Sides = 0x78, Scrolling = 0x200000;

    struct Tab {
        KRLib::Ref<Component> page;
        KRLib::Ref<Button> button;
    };

    TabbedPane(std::shared_ptr<ListSelectionModel> selection, StyleFlags flags);
    explicit TabbedPane(StyleFlags flags) : TabbedPane(nullptr, flags) {}
    ~TabbedPane() override;

    void addTab(KRLib::Ref<Component> page, KRLib::Ref<Component> content, std::size_t index = SIZE_MAX);
    void addTab(KRLib::Ref<Component> page, std::string const& text, std::size_t index = SIZE_MAX);
    void select(std::size_t index);
    // invalid_argument "Not a tab component" for a component that is no page.
    void select(Component const& page);
    void remove(Component const& page);
    std::size_t count() const noexcept { return tabs_.size(); }
    std::vector<Component*> tabs() const;
    Button& tabButton(std::size_t index) const;
    Component* header() const { return header_.get(); }
    StyledPanel& tabRow() const noexcept { return *row_; }
    ViewPort* viewPort() const noexcept { return port_; }
    std::shared_ptr<ListSelectionModel> const& selection() const noexcept { return selection_; }
    std::size_t selected() const { return selection_->lastSelected(); }
    // One tab back or forward in a scrolling header.
    void scroll(bool forward);
    void invalidate(Button const& b);
    Rect const& pageFrame() const noexcept { return frameRect_; }

    // The selected index as an unsigned 64-bit little-endian integer.
    std::vector<std::uint8_t> save_state() const;
    void restore_state(std::vector<std::uint8_t> const& bytes);

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override;
    void notify(Event::Object const& e) override;
    void pack() override;

protected:
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;
    void paintComponent(Graphics& g) override;

private:
    bool vertical() const noexcept { return styleFlags & (Left | Right); }
    std::size_t indexOf(Component const& page) const;
    void update();
    void step(Button const& from, int direction);
    Rect headerRect() const;
    void paintTab(Graphics& g, Tab const& t, bool selected) const;

    std::shared_ptr<ListSelectionModel> selection_;
    KRLib::notification_registration selectionListener_;
    std::vector<Tab> tabs_;
    std::vector<std::vector<KRLib::notification_registration>> tabListeners_;
    KRLib::Ref<StyledPanel> row_;
    KRLib::Ref<Component> spacer_;
    KRLib::Ref<Component> header_;
    ViewPort* port_ = nullptr;
    KRLib::notification_registration portListener_, portWheel_;
    KRLib::Ref<ButtonGroup> group_;
    Point inset_;
    double spacing_ = 0;
    KRLib::Ref<Background> tabBackground_[3];
    Rect frameRect_;
    bool updating_ = false;
    // The selected tab is to be scrolled into view once the row has placed it.
    bool revealPending_ = false;
};

} // namespace KRUi
