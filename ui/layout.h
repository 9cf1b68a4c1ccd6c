#pragma once
// How a layout component measures and places its children. A layout owns no
// child: the owner hands it the range of its children on every call, and the
// layout sets each child's area in the owner's local coordinates. Children
// are measured only through their cached sizes, so a re-layout does not
// re-measure what did not change. Inset, offset, spacing and alignment come
// from the owner's style, so a skin can re-arrange a panel without code.
//
//   FlowLayout      one row, left to right
//   StackLayout     one column, top to bottom
//   FillLayout      every child gets the whole inner area
//   GridBagLayout2  cells of a grid, one constraint per child
#include "ui/baseobject.h"
#include "ui/component.h"
#include "ui/geometry.h"
#include "ui/skin/styleflags.h"

#include "foundation/containers.h"

#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace KRUi {

class Style;

class Layout : public BaseObject {
public:
    using Iterator = Component::Children::const_iterator;

    virtual void removed(Component const* child) {}
    // The constraint may be empty.
    virtual void added(Component* child, std::any const& constraint) {}
    virtual void layout(Component& owner, Iterator begin, Iterator end) = 0;
    virtual Point minimalSize(Component const& owner, Iterator begin, Iterator end) const = 0;
    virtual Point preferredSize(Component const& owner, Iterator begin, Iterator end) const = 0;
    virtual void applyStyle(Style const& style) {}
};

// The settings every layout shares.
class SimpleLayoutBase : public Layout {
public:
    static constexpr Align DefaultAlign = AlignBits::Left | AlignBits::Top;
    static constexpr double DefaultSpacing = 5;
    static constexpr Point DefaultInset{5, 5};

    // Measures and places hidden children like visible ones when set.
    bool includeHidden = false;
    // Kept free inside the owner on the left and right (x), top and bottom (y).
    Point inset;
    // Shift of the whole content.
    Point offset;
    // Between neighbours in a row or column; half of it is a grid cell's margin.
    double spacing;
    Align align;

    // The values given here hold until the first style application: a style
    // without a "position" declaration resets them to the defaults.
    void applyStyle(Style const& style) override;

    // The owner's inner rectangle, in its local coordinates.
    Rect inner(Component const& owner) const;
    bool considered(Component const& child) const { return includeHidden || child.visible(); }

protected:
    SimpleLayoutBase(Align a, double s, Point i) : inset(i), spacing(s), align(a) {}

    // Row (horizontal) or column measure and placement; the placement in
    // the owner's inner rectangle, or in a part of it.
    Point size(bool horizontal, Component const& owner, Iterator begin, Iterator end, bool preferred) const;
    void place(bool horizontal, Component& owner, Iterator begin, Iterator end) const;
    void place(bool horizontal, Rect const& in, Iterator begin, Iterator end, Align a) const;
};

class FlowLayout : public SimpleLayoutBase {
public:
    explicit FlowLayout(Align a = DefaultAlign, double s = DefaultSpacing, Point i = DefaultInset)
        : SimpleLayoutBase(a, s, i) {}
    void layout(Component& owner, Iterator begin, Iterator end) override;
    Point minimalSize(Component const& owner, Iterator begin, Iterator end) const override;
    Point preferredSize(Component const& owner, Iterator begin, Iterator end) const override;
};

// Rows that wrap: children left to right as in a FlowLayout, and a new row
// below whenever the next child would pass the owner's inner width. Each
// row is a row of its own: weights, resizable children and alignment act
// within it. The owner is as narrow as its widest child and as tall as its
// rows at the width it has; when it is laid out at another width than it
// was measured at, it asks its parents to measure it again. One owner per
// layout.
class WrapLayout : public SimpleLayoutBase {
public:
    explicit WrapLayout(Align a = DefaultAlign, double s = DefaultSpacing, Point i = DefaultInset)
        : SimpleLayoutBase(a, s, i) {}
    void layout(Component& owner, Iterator begin, Iterator end) override;
    Point minimalSize(Component const& owner, Iterator begin, Iterator end) const override;
    Point preferredSize(Component const& owner, Iterator begin, Iterator end) const override;

    struct Row {
        Iterator begin, end;
        double height;
    };
    // The rows at an inner width; one row when the width is not positive.
    std::vector<Row> rows(Iterator begin, Iterator end, double width) const;
    double height(std::vector<Row> const& rows) const;

private:
    // The height the owner was last measured at, which its parent laid out.
    mutable double measured_ = -1;
};

class StackLayout : public SimpleLayoutBase {
public:
    explicit StackLayout(Align a = DefaultAlign, double s = DefaultSpacing, Point i = DefaultInset)
        : SimpleLayoutBase(a, s, i) {}
    void layout(Component& owner, Iterator begin, Iterator end) override;
    Point minimalSize(Component const& owner, Iterator begin, Iterator end) const override;
    Point preferredSize(Component const& owner, Iterator begin, Iterator end) const override;
};

// Reads neither alignment nor spacing, and considers hidden children too.
class FillLayout : public SimpleLayoutBase {
public:
    explicit FillLayout(Align a = DefaultAlign, double s = DefaultSpacing, Point i = DefaultInset)
        : SimpleLayoutBase(a, s, i) {}
    void layout(Component& owner, Iterator begin, Iterator end) override;
    Point minimalSize(Component const& owner, Iterator begin, Iterator end) const override;
    Point preferredSize(Component const& owner, Iterator begin, Iterator end) const override;

private:
    Point size(Component const& owner, Iterator begin, Iterator end, bool preferred) const;
};

// Where a child sits in a grid. A negative x or y of `cell` continues the
// current row to the right of the previous child; nothing wraps.
struct GridBagContraints {
    KRLib::point<int> cell{-1, -1};
    // Columns and rows covered; at least 1 each once stored.
    KRLib::point<int> span{1, 1};
    // Between the cell's edges and the child; empty: half the spacing.
    std::optional<Point> margin;
    // Empty: the layout's alignment.
    std::optional<Align> align;
    // Of the child's first column (x) and row (y); empty: its total weight.
    std::optional<Point> weight;
};

class GridBagLayout2 : public SimpleLayoutBase {
public:
    explicit GridBagLayout2(Align a = DefaultAlign, double s = DefaultSpacing, Point i = DefaultInset);
    ~GridBagLayout2() override;

    // A constraint of another type throws std::bad_any_cast to the caller.
    void added(Component* child, std::any const& constraint) override;
    void removed(Component const* child) override;
    void layout(Component& owner, Iterator begin, Iterator end) override;
    Point minimalSize(Component const& owner, Iterator begin, Iterator end) const override;
    Point preferredSize(Component const& owner, Iterator begin, Iterator end) const override;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace KRUi
