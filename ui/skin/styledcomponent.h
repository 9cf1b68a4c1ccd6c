#pragma once
// The style identity of a component: its type name, id and classes as
// interned handles, its pseudo-class bits, the weight its style gave it and
// the stamp of the skin that last styled it.
//
// The toolkit's component does not carry these yet; components that take
// styles derive from StyledComponent. A plain component is styled as the
// type "component" with nothing to apply.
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
    StyledComponent& weight(int w);
    int codedWeight() const noexcept { return codedWeight_; }
    int styleWeight() const noexcept { return styleWeight_; }

    virtual PsuedoClass psuedoClass() const { return pseudo_; }
    void psuedoClass(PsuedoClass pc) noexcept { pseudo_ = pc; }

    // The background for the own pseudo-class and the weight.
    void applyStyle(Style const& style) override;
    KRLib::Ref<Background> const& background() const noexcept { return background_; }
    bool noBackground() const noexcept { return !background_; }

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
    PsuedoClass pseudo_ = PsuedoNone;
    std::int32_t stamp_ = 0;
    std::int8_t codedWeight_ = 0;
    KRLib::Ref<Background> background_;
};

} // namespace KRUi
