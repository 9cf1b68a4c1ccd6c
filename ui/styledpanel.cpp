#include "ui/styledpanel.h"

#include "ui/panel.h"

#include <vector>

namespace KRUi {

StyledPanel::StyledPanel(KRLib::Ref<Layout> layout, Resize flags, std::initializer_list<std::string> classes)
    : layout_(layout ? std::move(layout) : KRLib::Ref<Layout>(KRLib::make_ref<FlowLayout>())), resize_(flags) {
    styletype(Panel::StyleType);
    std::vector<std::string> names{Panel::StyleClass};
    names.insert(names.end(), classes.begin(), classes.end());
    styleclass(names.begin(), names.end());
}

StyledPanel::~StyledPanel() = default;

void StyledPanel::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    if (noBackground_) background({});
    layout_->applyStyle(style);
}

Point StyledPanel::minimalSize() const {
    auto const& kids = children();
    return layout_->minimalSize(*this, kids.begin(), kids.end());
}

Point StyledPanel::preferredSize() const {
    auto const& kids = children();
    return layout_->preferredSize(*this, kids.begin(), kids.end());
}

void StyledPanel::pack() {
    auto const& kids = children();
    layout_->layout(*this, kids.begin(), kids.end());
}

void StyledPanel::onAddLayoutComponent(Component* child, std::any const& constraint) { layout_->added(child, constraint); }
void StyledPanel::onRemoveLayoutComponent(Component* child) { layout_->removed(child); }

} // namespace KRUi
