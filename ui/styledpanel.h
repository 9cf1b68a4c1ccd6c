#pragma once
// A panel with a style identity of its own: the type "pane" and the class
// "ui-pane" like every panel, plus the classes its owner gives it, so that a
// style sheet can tell a scroller area or a pane header from other panels.
// Its layout is styled and run like a panel's.
#include "ui/layout.h"
#include "ui/skin/styledcomponent.h"

#include <initializer_list>
#include <string>

namespace KRUi {

class StyledPanel : public StyledComponent {
public:
    StyledPanel(KRLib::Ref<Layout> layout, Resize flags, std::initializer_list<std::string> classes = {});
    ~StyledPanel() override;

    // The background and weight, then the layout's settings.
    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Point preferredSize() const override;
    Resize resizeFlags() const override { return resize_; }
    void pack() override;
    Layout& layout() const noexcept { return *layout_; }
    // Whatever background a style gives, the panel paints none.
    void paintsNoBackground(bool on) noexcept { noBackground_ = on; }

protected:
    void onAddLayoutComponent(Component* child, std::any const& constraint) override;
    void onRemoveLayoutComponent(Component* child) override;

private:
    KRLib::Ref<Layout> layout_;
    Resize resize_;
    bool noBackground_ = false;
};

} // namespace KRUi
