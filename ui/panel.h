#pragma once
// Components whose children a layout arranges: the layout component, the
// panel (the general styled container of the editor and the widgets) and
// the spacers that take the free space of a row or a column.
#include "ui/component.h"
#include "ui/layout.h"
#include "ui/skin/style.h"

#include <any>

namespace KRUi {

class LayoutComponent : public Component {
public:
    // An empty layout becomes a left-top FlowLayout with spacing 5 and inset
    // (5, 5) until a style says otherwise.
    LayoutComponent(KRLib::Ref<Layout> layout, Resize flags);
    ~LayoutComponent() override;

    // The component style (background, weight), then the layout's settings.
    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Point preferredSize() const override;
    Resize resizeFlags() const override { return resize_; }
    void pack() override;

    Layout& layout() const noexcept { return *layout_; }
    KRLib::Ref<Layout> const& layoutRef() const noexcept { return layout_; }

protected:
    void onAddLayoutComponent(Component* child, std::any const& constraint) override;
    void onRemoveLayoutComponent(Component* child) override;

private:
    KRLib::Ref<Layout> layout_;
    Resize resize_;
};

// Styled as the type "pane" with the class "ui-pane".
class Panel : public LayoutComponent {
public:
    static constexpr char const* StyleType = "pane";
    static constexpr char const* StyleClass = "ui-pane";

    explicit Panel(KRLib::Ref<Layout> layout = {}, Resize flags = ResizeBoth);
    ~Panel() override;
};

// Paints nothing; takes space by its resize flags and its weight.
class Spacer : public Component {
public:
    Spacer(Resize flags, int weight);
    Resize resizeFlags() const override { return flags_; }

private:
    Resize flags_;
};

// Takes the free width of a row.
class HSpacer : public Spacer {
public:
    explicit HSpacer(int weight = 1) : Spacer(ResizeHorizontal, weight) {}
};

// Takes the free height of a column.
class VSpacer : public Spacer {
public:
    explicit VSpacer(int weight = 1) : Spacer(ResizeVertical, weight) {}
};

} // namespace KRUi
