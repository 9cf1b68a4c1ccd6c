#pragma once
// A content with a header strip on one side holding an expand switch and a
// title. The switch hides or shows the content; closed, only the header is
// left and the pane shrinks to it. Whether it is open is view state.
#include "ui/buttonmodel.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"

#include "foundation/notifications.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KRUi {

class Button;
class Label;

class FoldingPane : public StyledComponent, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "foldingpane";
    static constexpr StyleFlags Left = 0x08, Right = 0x10, Top = 0x20, Bottom = 0x40, Sides = 0x78;

    // Exactly one side bit: invalid_argument "invalid style" otherwise.
    FoldingPane(KRLib::Ref<Component> content, std::string const& title, StyleFlags flags);
    ~FoldingPane() override;

    void open(bool o);
    bool isOpen() const;
    Component* content() const { return first_child(); }
    // The header panel.
    Component* separator() const;
    Button& expandSwitch() const noexcept { return *switch_; }
    std::shared_ptr<ToggleModel> const& toggle() const noexcept { return toggle_; }

    // One byte: 1 open, 0 closed. Only a blob of exactly one byte restores.
    std::vector<std::uint8_t> save_state() const;
    void restore_state(std::vector<std::uint8_t> const& bytes);

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Point preferredSize() const override;
    Resize resizeFlags() const override;
    void pack() override;

protected:
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;

private:
    bool vertical() const noexcept { return styleFlags & (Left | Right); }
    Point headerSize() const;
    Point sizeFor(Point content) const;

    std::shared_ptr<ToggleModel> toggle_;
    KRLib::notification_registration listener_;
    Button* switch_ = nullptr;
    Point inset_;
    double spacing_ = 0;
};

} // namespace KRUi
