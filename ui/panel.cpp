/*
 * Hands measuring, placing and the coming and going of children to the Layout object, so the
 * component itself knows nothing of how they are arranged. Panel adds only its style names, and
 * Spacer only flags and a weight.
 */
#include "ui/panel.h"

#include <algorithm>

namespace KRUi {

// An empty layout is replaced here, which is why the methods below use layout_ without a check.
LayoutComponent::LayoutComponent(KRLib::Ref<Layout> layout, Resize flags)
    : layout_(layout ? std::move(layout) : KRLib::Ref<Layout>(KRLib::make_ref<FlowLayout>())), resize_(flags) {}

LayoutComponent::~LayoutComponent() = default;

void LayoutComponent::applyStyle(Style const& style) {
    Component::applyStyle(style);
    layout_->applyStyle(style);
}

Point LayoutComponent::minimalSize() const {
    auto const& kids = children();
    return layout_->minimalSize(*this, kids.begin(), kids.end());
}

Point LayoutComponent::preferredSize() const {
    auto const& kids = children();
    return layout_->preferredSize(*this, kids.begin(), kids.end());
}

void LayoutComponent::pack() {
    auto const& kids = children();
    layout_->layout(*this, kids.begin(), kids.end());
}

void LayoutComponent::onAddLayoutComponent(Component* child, std::any const& constraint) {
    layout_->added(child, constraint);
}

void LayoutComponent::onRemoveLayoutComponent(Component* child) { layout_->removed(child); }

Panel::Panel(KRLib::Ref<Layout> layout, Resize flags) : LayoutComponent(std::move(layout), flags) {
    styletype(StyleType).styleclass(StyleClass);
}
Panel::~Panel() = default;

Spacer::Spacer(Resize flags, int weight) : flags_(flags) {
    // The qualified name is needed because the parameter hides the method of the same name.
    Component::weight(weight);
    setFlag(NoBackground, true);
}

} // namespace KRUi
