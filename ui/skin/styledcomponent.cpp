#include "ui/skin/styledcomponent.h"

#include "ui/panel.h"
#include "ui/skin/selector.h"
#include "ui/skin/skin.h"

#include <algorithm>

namespace KRUi {

StyledComponent::StyledComponent(Tag tag) : Component(tag), type_(std::string("component")) {}

StyledComponent& StyledComponent::styletype(std::string const& name) {
    type_ = style_type_handle(name);
    return *this;
}

StyledComponent& StyledComponent::styleid(std::string const& id) {
    id_ = style_id_handle(id);
    return *this;
}

StyledComponent& StyledComponent::styleclass(std::string const& name) { return styleclass(std::vector{name}); }

StyledComponent& StyledComponent::styleclass(std::initializer_list<std::string> names) {
    return styleclass(std::vector<std::string>(names));
}

StyledComponent& StyledComponent::styleclass(std::vector<std::string> const& names) {
    if (names.empty()) {
        classes_ = style_classset_handle();
        return *this;
    }
    std::vector<std::string_view> views(names.begin(), names.end());
    classes_ = internClasses(views, false, classes_.value());
    return *this;
}

std::vector<std::string> StyledComponent::styleclass() const {
    std::vector<std::string> names;
    for (auto const& h : classes_.value()) names.push_back(h.value());
    return names;
}

void StyledComponent::applyStyle(Style const& style) {
    KRLib::Ref<Background> bg = style.background({}, psuedoClass());
    styleWeight_ = std::int8_t(std::clamp(style.weight(styleWeight_, psuedoClass()), -128, 127));
    // Last, since a changed background tells the component to recompute.
    background(std::move(bg));
}

} // namespace KRUi

namespace KRUi {

SelectorPartT<prim_styletag> selectorPartOf(Component const* parent, Component const& child) {
    static style_type_handle const plain(std::string("component"));
    SelectorPartT<prim_styletag> part;
    if (auto const* s = dynamic_cast<StyledComponent const*>(&child)) {
        part.type = s->typeHandle().handle();
        part.id = s->idHandle().handle();
        part.classes = s->classHandle().handle();
        part.pseudo = s->psuedoClass();
    } else if (auto const* p = dynamic_cast<Panel const*>(&child)) {
        // A panel's identity is fixed: the toolkit's layouts carry no style
        // identity of their own.
        static style_type_handle const pane{std::string(Panel::StyleType)};
        static style_classset_handle const paneClass = internClasses({Panel::StyleClass}, false);
        part.type = pane.handle();
        part.classes = paneClass.handle();
        part.pseudo = p->psuedoClass();
    } else {
        part.type = plain.handle();
    }
    if (parent && !parent->children().empty()) {
        if (parent->children().front().get() == &child) part.pseudo |= PsuedoFirstChild;
        if (parent->children().back().get() == &child) part.pseudo |= PsuedoLastChild;
    }
    if (auto const* flags = dynamic_cast<UseStyleFlags const*>(&child)) {
        if (flags->styleFlags & StyleFlag::Horizontal) part.pseudo |= PsuedoHorizontal;
        if (flags->styleFlags & StyleFlag::Vertical) part.pseudo |= PsuedoVertical;
    }
    return part;
}

} // namespace KRUi
