#pragma once
// The computed style of one component (or part of one) in a styling pass:
// the rules that matched its selector path, most specific first, and the
// style of its parent. Getters search the rules for the asked state, go up
// to the parent for inherited groups, and end with the caller's default.
#include "ui/skin/attribute.h"
#include "ui/skin/skin.h"
#include "ui/skin/style.h"

#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace KRUi {

class Skin::StyleImpl : public Style {
public:
    StyleImpl(StyleImpl const* parent, SelectorPath const& path, std::shared_ptr<Context> context,
              Component* component);

    Color color(Color def, PsuedoClass pc) const override;
    BrushRef colorBrush(BrushRef def, PsuedoClass pc) const override;
    Color fillColor(Color def, PsuedoClass pc) const override;
    BrushRef fillBrush(BrushRef def, PsuedoClass pc) const override;
    double lineWidth(double def, PsuedoClass pc) const override;
    LineStyle lineStyle(LineStyle def, PsuedoClass pc) const override;
    BackgroundRef background(BackgroundRef def, PsuedoClass pc) const override;
    Color fontColor(Color def, PsuedoClass pc) const override;
    BrushRef fontBrush(BrushRef def, PsuedoClass pc) const override;
    FontRef font(FontRef def, PsuedoClass pc) const override;
    Point inset(Point def, PsuedoClass pc) const override;
    Point offset(Point def, PsuedoClass pc) const override;
    Align alignment(Align def, PsuedoClass pc) const override;
    double spacing(double def, PsuedoClass pc) const override;
    StyleFlags styleFlags(StyleFlags def, PsuedoClass pc) const override;
    int weight(int def, PsuedoClass pc) const override;

    using Style::background;
    using Style::color;
    using Style::fillBrush;
    using Style::applyChild;
    void applyChild(Apply const& f, std::string_view type, std::string_view id,
                    std::vector<std::string> const& classes, PsuedoClass pc) const override;
    void applyChild(Apply const& f, Component& child) const override;
    void applyChild(Component& child) const override;

    StyleImpl const* parent() const noexcept { return parent_; }
    std::vector<Entry> const& entries() const noexcept { return *entries_; }
    Component* component() const noexcept { return component_; }
    std::shared_ptr<Context> const& context() const noexcept { return context_; }
    // This style or one of its ancestors matched a rule.
    bool matchedInChain() const noexcept;

    using Type = Attribute::Type;
    using Klass = Attribute::Klass;
    // Calls `collect(attribute, state)` for each attribute of the group met
    // for a query state; true ends the search. Every component's styling
    // asks this many times, so it allocates nothing on its way unless it
    // goes past the pass's own styles.
    template <class Collect>
    void search(Klass group, std::span<PsuedoClass const> states, bool inherit, Collect&& collect) const;

protected:
    // The style of a child element of this one: the dump makes its own kind.
    virtual std::unique_ptr<StyleImpl> child(SelectorPath const& path, Component* component) const;
    SelectorPath& pathForChildren() const { return *path_; }

private:
    template <class Map, class Find>
    typename Map::mapped_type remembered(Map& found, Type type, std::span<PsuedoClass const> states,
                                         Find&& find) const;
    Attribute const* single(Type type, PsuedoClass pc) const;
    double coordinate(Type type, double def, PsuedoClass pc) const;
    BrushRef brush(Type type, BrushRef def, PsuedoClass pc) const;

    mutable std::unordered_map<PsuedoClass, BrushRef> brushScratch_;
    std::shared_ptr<Context> context_;
    StyleImpl const* parent_;
    SelectorPath* path_;
    std::size_t pathLength_;
    std::size_t inPass_; // the styles of the pass above this one
    std::vector<Entry> own_;
    std::vector<Entry> const* entries_;
    Component* component_;
};

} // namespace KRUi
