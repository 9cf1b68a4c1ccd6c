#pragma once
// The style identity of a component: its type name, id and classes as
// interned handles, the weight its style gave it and the stamp of the skin
// that last styled it. Pseudo-class bits, the coded weight and the
// background stay the toolkit component's own.
//
// The toolkit's component does not carry a style identity; components that
// take styles derive from StyledComponent. A plain component is styled as
// the type "component" with nothing to apply.
#include "ui/component.h"
#include "ui/skin/style.h"
#include "ui/skin/stylehandle.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace KRUi {

class StyledComponent : public Component, public Styled {
public:
    explicit StyledComponent(Tag tag = 0);

    StyledComponent& styletype(std::string const& name);
    std::string const& styletype() const { return type_.value(); }
    StyledComponent& styleid(std::string const& id);
    std::string const& styleid() const { return id_.value(); }
    StyledComponent& styleclass(std::string const& name);
    StyledComponent& styleclass(std::initializer_list<std::string> names);
    template <class It>
    StyledComponent& styleclass(It first, It last) {
        return styleclass(std::vector<std::string>(first, last));
    }
    std::vector<std::string> styleclass() const;

    // The coded weight, clamped to a signed byte.
    StyledComponent& weight(int w) {
        Component::weight(w);
        return *this;
    }
    // Style weight plus coded weight.
    int weight() const noexcept { return styleWeight_ + Component::weight(); }
    // The toolkit component's own style weight is never set: its weight is the coded one.
    int codedWeight() const noexcept { return Component::weight(); }
    int styleWeight() const noexcept { return styleWeight_; }

    // The background for the own pseudo-class (the no-background flag
    // follows it) and the weight.
    void applyStyle(Style const& style) override;
    bool noBackground() const noexcept { return flags() & NoBackground; }

    std::int32_t styleStamp() const noexcept { return stamp_; }
    void styleStamp(std::int32_t s) noexcept { stamp_ = s; }

    style_type_handle const& typeHandle() const noexcept { return type_; }
    style_id_handle const& idHandle() const noexcept { return id_; }
    style_classset_handle const& classHandle() const noexcept { return classes_; }

private:
    StyledComponent& styleclass(std::vector<std::string> const& names);

    style_type_handle type_;
    style_id_handle id_;
    style_classset_handle classes_;
    std::int8_t styleWeight_ = 0;
    std::int32_t stamp_ = 0;
};

} // namespace KRUi
