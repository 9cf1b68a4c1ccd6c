#include "ui/skin/styledcomponent.h"

#include "ui/panel.h"
#include "ui/skin/selector.h"
#include "ui/skin/skin.h"

#include <algorithm>

namespace KRUi {

SelectorPartT<prim_styletag> selectorPartOf(Component const* parent, Component const& child) {
    static style_type_handle const plain(std::string("component"));
    SelectorPartT<prim_styletag> part;
    // Every component carries its identity; a panel whose type name was
    // cleared is still matched as a pane.
    if (auto const* s = &child; s->typeHandle()) {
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
