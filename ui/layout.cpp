#include "ui/layout.h"

#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace KRUi {

namespace LA = AlignBits;

namespace {

// The owner's background never lets it shrink below its own minimal size.
Point layoutWithBackground(Component const& owner, Point size) {
    if (auto const& bg = owner.background()) size.unite(bg->minimalSize());
    return size;
}

// One axis of a row or column: `main` runs along the children.
struct LayoutAxis {
    bool horizontal;
    double main(Point p) const { return horizontal ? p.x : p.y; }
    double cross(Point p) const { return horizontal ? p.y : p.x; }
    Point make(double main, double cross) const { return horizontal ? Point{main, cross} : Point{cross, main}; }
    // The resize bit along the axis and across it.
    int mainResize() const { return horizontal ? ResizeHorizontal : ResizeVertical; }
    int crossResize() const { return horizontal ? ResizeVertical : ResizeHorizontal; }
    // Stretching flags of the layout: "column" stretches widths, "row" heights.
    Align mainStretch() const { return horizontal ? LA::Column : LA::Row; }
    Align crossStretch() const { return horizontal ? LA::Row : LA::Column; }
    // Alignment bits at the start and the end of each axis.
    Align mainStart() const { return horizontal ? LA::Left : LA::Top; }
    Align mainEnd() const { return horizontal ? LA::Right : LA::Bottom; }
    Align crossStart() const { return horizontal ? LA::Top : LA::Left; }
    Align crossEnd() const { return horizontal ? LA::Bottom : LA::Right; }
};

} // namespace

void SimpleLayoutBase::applyStyle(Style const& style) {
    inset = style.inset(DefaultInset, PsuedoNone);
    offset = style.offset({0, 0}, PsuedoNone);
    spacing = style.spacing(DefaultSpacing, PsuedoNone);
    align = style.alignment(DefaultAlign, PsuedoNone);
}

Rect SimpleLayoutBase::inner(Component const& owner) const {
    Point const s = owner.area().size();
    return Rect(inset.x + offset.x, inset.y + offset.y, s.x - inset.x + offset.x, s.y - inset.y + offset.y);
}

Point SimpleLayoutBase::size(bool horizontal, Component const& owner, Iterator begin, Iterator end,
                             bool preferred) const {
    LayoutAxis const ax{horizontal};
    double sum = 0, largestMain = 0, largestCross = 0;
    int n = 0;
    for (auto it = begin; it != end; ++it) {
        Component const& c = **it;
        if (!considered(c)) continue;
        Point const s = preferred ? c.cachedPreferredSize() : c.cachedMinimalSize();
        sum += ax.main(s);
        largestMain = std::max(largestMain, ax.main(s));
        largestCross = std::max(largestCross, ax.cross(s));
        ++n;
    }
    if (align & LA::Fixed) sum = largestMain * n;
    if (n >= 2) sum += (n - 1) * spacing;
    Point const r = ax.make(sum, largestCross);
    return layoutWithBackground(owner, {r.x + 2 * inset.x, r.y + 2 * inset.y});
}

void SimpleLayoutBase::place(bool horizontal, Component& owner, Iterator begin, Iterator end) const {
    place(horizontal, inner(owner), begin, end, align);
}

void SimpleLayoutBase::place(bool horizontal, Rect const& in, Iterator begin, Iterator end, Align align) const {
    LayoutAxis const ax{horizontal};
    double const mainExtent = ax.main(in.size());
    double const crossExtent = ax.cross(in.size());
    double const mainStart = ax.main(in.topLeft());
    double const crossStart = ax.cross(in.topLeft());
    double const crossEnd = ax.cross(in.bottomRight());

    struct Item {
        Component* c;
        Point m;
        int rf;
        int weight;
    };
    std::vector<Item> items;
    items.reserve(std::size_t(end - begin));
    double sumMin = 0;
    int weights = 0, resizable = 0;
    for (auto it = begin; it != end; ++it) {
        Component& c = **it;
        if (!considered(c)) continue;
        Item item{&c, c.cachedMinimalSize(), int(c.resizeFlags()), c.weight()};
        sumMin += ax.main(item.m);
        weights += item.weight;
        if (item.rf & ax.mainResize()) ++resizable;
        items.push_back(item);
    }
    auto const n = int(items.size());
    double const spacingTotal = n >= 2 ? (n - 1) * spacing : 0;
    double const avail = mainExtent - spacingTotal;
    double const deficit = avail - sumMin;
    int const shares = resizable + 4 * weights;

    double pos = mainStart;
    double perShare = 0;
    bool even = false;
    if (align & LA::Pack) {
        if (align & ax.mainEnd()) pos += deficit;
    } else if (shares != 0) {
        perShare = deficit / shares;
    } else {
        // Hidden children count in the divisor too.
        auto const all = end - begin;
        perShare = all ? deficit / double(all) : 0;
        even = true;
    }
    double const slot = (align & LA::Fixed) && n > 0 ? avail / n : 0;

    for (Item const& item : items) {
        double const mMain = ax.main(item.m);
        double const mCross = ax.cross(item.m);
        bool const crossStretched = (align & ax.crossStretch()) || (item.rf & ax.crossResize());
        double extent = mCross;
        if (crossStretched || mCross > crossExtent) extent = crossExtent;
        double cpos;
        if (align & ax.crossStart())
            cpos = crossStart;
        else if (align & ax.crossEnd())
            cpos = crossEnd - extent;
        else
            cpos = crossStart + (crossExtent - extent) * 0.5;

        double const extra = slot != 0 ? std::max(0.0, slot - mMain) : (4 * item.weight + 1) * perShare;
        bool const mainStretched = (item.rf & ax.mainResize()) || (align & ax.mainStretch());
        double lo, hi, advance;
        if (mainStretched) {
            lo = pos;
            hi = pos + mMain + extra;
            advance = mMain + extra;
        } else if (even) {
            advance = mMain + extra;
            if (align & ax.mainEnd())
                lo = pos + extra;
            else if (align & ax.mainStart())
                lo = pos;
            else
                lo = pos + extra * 0.5;
            hi = lo + mMain;
        } else {
            lo = pos;
            hi = pos + mMain;
            advance = mMain;
        }

        Point a = ax.make(lo, cpos);
        Point b = ax.make(hi, cpos + extent);
        a.ceil();
        b.ceil();
        // Rounding must not change a size that was not stretched.
        if (!mainStretched && ax.main(b) - ax.main(a) != mMain) b = ax.make(ax.main(a) + mMain, ax.cross(b));
        if (!crossStretched && ax.cross(b) - ax.cross(a) != extent) b = ax.make(ax.main(b), ax.cross(a) + extent);
        item.c->area(Rect(a.x, a.y, b.x, b.y), true, true);
        pos += advance + spacing;
    }
}

void FlowLayout::layout(Component& owner, Iterator begin, Iterator end) { place(true, owner, begin, end); }
Point FlowLayout::minimalSize(Component const& owner, Iterator begin, Iterator end) const {
    return size(true, owner, begin, end, false);
}
Point FlowLayout::preferredSize(Component const& owner, Iterator begin, Iterator end) const {
    return size(true, owner, begin, end, true);
}

std::vector<WrapLayout::Row> WrapLayout::rows(Iterator begin, Iterator end, double width) const {
    std::vector<Row> out;
    Iterator start = begin;
    double used = 0, height = 0;
    bool any = false;
    for (auto it = begin; it != end; ++it) {
        Component const& c = **it;
        if (!considered(c)) continue;
        Point const m = c.cachedMinimalSize();
        if (any && width > 0 && used + spacing + m.x > width) {
            out.push_back(Row{start, it, height});
            start = it;
            used = height = 0;
            any = false;
        }
        used += (any ? spacing : 0) + m.x;
        height = std::max(height, m.y);
        any = true;
    }
    if (any || out.empty()) out.push_back(Row{start, end, height});
    else out.back().end = end;
    return out;
}

double WrapLayout::height(std::vector<Row> const& rows) const {
    double h = 0;
    for (Row const& r : rows) h += r.height;
    if (rows.size() >= 2) h += double(rows.size() - 1) * spacing;
    return h;
}

Point WrapLayout::minimalSize(Component const& owner, Iterator begin, Iterator end) const {
    double widest = 0;
    for (auto it = begin; it != end; ++it)
        if (considered(**it)) widest = std::max(widest, (*it)->cachedMinimalSize().x);
    double const width = owner.area().width() - 2 * inset.x;
    measured_ = height(rows(begin, end, owner.area().width() > 0 ? width : 0));
    return layoutWithBackground(owner, {widest + 2 * inset.x, measured_ + 2 * inset.y});
}

Point WrapLayout::preferredSize(Component const& owner, Iterator begin, Iterator end) const {
    return minimalSize(owner, begin, end);
}

void WrapLayout::layout(Component& owner, Iterator begin, Iterator end) {
    Rect const in = inner(owner);
    std::vector<Row> const wrapped = rows(begin, end, in.width());
    double y = in.top;
    for (Row const& r : wrapped) {
        // A row with nothing to stretch keeps its children together at its
        // start, as the rows before it end where they broke.
        bool const stretches = std::any_of(r.begin, r.end, [&](auto const& c) {
            return considered(*c) && (c->weight() != 0 || (c->resizeFlags() & ResizeHorizontal));
        });
        place(true, Rect(in.left, y, in.right, y + r.height), r.begin, r.end, stretches ? align : align | LA::Pack);
        y += r.height + spacing;
    }
    // Measured at another width: the parents make room for the rows as they
    // fall now (once more, at most: the width stays).
    if (std::abs(height(wrapped) - measured_) > 0.5) owner.recomputeSize(false);
}

void StackLayout::layout(Component& owner, Iterator begin, Iterator end) { place(false, owner, begin, end); }
Point StackLayout::minimalSize(Component const& owner, Iterator begin, Iterator end) const {
    return size(false, owner, begin, end, false);
}
Point StackLayout::preferredSize(Component const& owner, Iterator begin, Iterator end) const {
    return size(false, owner, begin, end, true);
}

Point FillLayout::size(Component const& owner, Iterator begin, Iterator end, bool preferred) const {
    Point s;
    for (auto it = begin; it != end; ++it) s.unite(preferred ? (*it)->cachedPreferredSize() : (*it)->cachedMinimalSize());
    return layoutWithBackground(owner, {s.x + 2 * inset.x, s.y + 2 * inset.y});
}

void FillLayout::layout(Component& owner, Iterator begin, Iterator end) {
    Rect const in = inner(owner);
    for (auto it = begin; it != end; ++it) {
        Component& c = **it;
        Point const m = c.cachedMinimalSize();
        Resize const rf = c.resizeFlags();
        Rect r = in;
        if (!(rf & ResizeHorizontal)) r.right = r.left + m.x;
        if (!(rf & ResizeVertical)) r.bottom = r.top + m.y;
        if (!(r == in)) r.centerInside(in);
        c.area(r, true, true);
    }
}

Point FillLayout::minimalSize(Component const& owner, Iterator begin, Iterator end) const {
    return size(owner, begin, end, false);
}
Point FillLayout::preferredSize(Component const& owner, Iterator begin, Iterator end) const {
    return size(owner, begin, end, true);
}

class GridBagLayout2::Impl {
public:
    static GridBagContraints const& constraint(Impl const& impl, Component const* c) {
        static GridBagContraints const default_constraint;
        auto it = impl.constraints.find(c);
        return it == impl.constraints.end() ? default_constraint : it->second;
    }

    // Measures (sizeOnly) or places the children.
    Point layout(GridBagLayout2 const& self, Component& owner, Iterator begin, Iterator end, bool sizeOnly,
                 bool preferred) const;

    std::unordered_map<Component const*, GridBagContraints> constraints;
};

namespace {

struct GridBagItem {
    Component* c;
    GridBagContraints const* k;
    KRLib::point<int> cell;
};

// The first column or row of a child takes its weight: a column it creates
// takes it as it is, an existing one the larger of the two.
void gridGrowWeights(std::vector<double>& weights, int first, int span, double w) {
    auto const needed = std::size_t(first + span);
    bool const creates = std::size_t(first) >= weights.size();
    if (weights.size() < needed) weights.resize(needed, 0.0);
    weights[std::size_t(first)] = creates ? w : std::max(weights[std::size_t(first)], w);
}

// A spanning child that needs more than its columns have widens each of
// them by its weight's share.
void gridGrowExtents(std::vector<double>& extents, std::vector<double> const& weights, int first, int span,
                 double need) {
    if (span == 1) {
        extents[std::size_t(first)] = std::max(extents[std::size_t(first)], need);
        return;
    }
    double have = 0, wsum = 0;
    for (int j = first; j < first + span; ++j) {
        have += extents[std::size_t(j)];
        wsum += weights[std::size_t(j)];
    }
    if (need - have >= 0 && wsum + span > 0)
        for (int j = first; j < first + span; ++j)
            extents[std::size_t(j)] += (need - have) / (wsum + span) * (weights[std::size_t(j)] + 1);
}

// Free space goes to a single column whole, else by (weight + 1) shares.
void gridSpread(std::vector<double>& extents, std::vector<double> const& weights, double total, double sum) {
    if (total <= sum || extents.empty()) return;
    if (extents.size() == 1) {
        extents[0] = total;
        return;
    }
    double wsum = 0;
    for (double w : weights) wsum += w;
    double const denom = wsum + double(extents.size());
    if (denom <= 0) return;
    for (std::size_t j = 0; j < extents.size(); ++j) extents[j] += (total - sum) / denom * (weights[j] + 1);
}

double gridSum(std::vector<double> const& v, int first, int count) {
    double s = 0;
    for (int j = first; j < first + count; ++j) s += v[std::size_t(j)];
    return s;
}

} // namespace

Point GridBagLayout2::Impl::layout(GridBagLayout2 const& self, Component& owner, Iterator begin, Iterator end,
                                   bool sizeOnly, bool preferred) const {
    std::vector<GridBagItem> items;
    std::vector<double> colWeights, rowWeights;
    KRLib::point<int> cursor{0, 0};
    for (auto it = begin; it != end; ++it) {
        Component& c = **it;
        if (!self.considered(c)) continue;
        GridBagContraints const& k = constraint(*this, &c);
        KRLib::point<int> const cell = (k.cell.x < 0 || k.cell.y < 0) ? cursor : k.cell;
        cursor = {cell.x + k.span.x, cell.y};
        double const total = c.weight();
        Point const w = k.weight.value_or(Point{total, total});
        gridGrowWeights(colWeights, cell.x, k.span.x, w.x);
        gridGrowWeights(rowWeights, cell.y, k.span.y, w.y);
        items.push_back({&c, &k, cell});
    }

    std::vector<double> widths(colWeights.size(), 0.0), heights(rowWeights.size(), 0.0);
    Point const defaultMargin{self.spacing / 2, self.spacing / 2};
    for (GridBagItem const& item : items) {
        Point const margin = item.k->margin.value_or(defaultMargin);
        Point const s = preferred ? item.c->cachedPreferredSize() : item.c->cachedMinimalSize();
        gridGrowExtents(widths, colWeights, item.cell.x, item.k->span.x, s.x + 2 * margin.x);
        gridGrowExtents(heights, rowWeights, item.cell.y, item.k->span.y, s.y + 2 * margin.y);
    }
    double const sumW = gridSum(widths, 0, int(widths.size()));
    double const sumH = gridSum(heights, 0, int(heights.size()));
    if (sizeOnly) return layoutWithBackground(owner, {sumW + 2 * self.inset.x, sumH + 2 * self.inset.y});

    Point const ownerSize = owner.area().size();
    double const W = ownerSize.x - 2 * self.inset.x;
    double const H = ownerSize.y - 2 * self.inset.y;
    double x0 = self.inset.x + self.offset.x;
    double y0 = self.inset.y + self.offset.y;
    if (self.align & LA::Pack) {
        if ((self.align & LA::Right) && sumW < W) x0 += W - sumW;
        if ((self.align & LA::Bottom) && sumH < H) y0 += H - sumH;
    } else {
        gridSpread(widths, colWeights, W, sumW);
        gridSpread(heights, rowWeights, H, sumH);
    }

    for (GridBagItem const& item : items) {
        GridBagContraints const& k = *item.k;
        Point const margin = k.margin.value_or(defaultMargin);
        double const left = x0 + gridSum(widths, 0, item.cell.x);
        double const top = y0 + gridSum(heights, 0, item.cell.y);
        Rect cell(left, top, left + gridSum(widths, item.cell.x, k.span.x), top + gridSum(heights, item.cell.y, k.span.y));
        cell = Rect(cell.left + margin.x, cell.top + margin.y, cell.right - margin.x, cell.bottom - margin.y);

        Align const a = k.align.value_or(self.align);
        Point const m = item.c->cachedMinimalSize();
        Resize const rf = item.c->resizeFlags();
        Rect r(cell.topLeft(), m);
        bool const widthStretched = (a & LA::Column) || ((rf & ResizeHorizontal) && !(a & LA::Fixed));
        if (widthStretched)
            r.right = cell.right;
        else if (a & LA::Center)
            r = r.offset({(cell.width() - m.x) * 0.5, 0});
        else if (a & LA::Right)
            r = r.offset({cell.width() - m.x, 0});
        bool const heightStretched = (a & LA::Row) || (rf & ResizeVertical);
        if (heightStretched)
            r.bottom = cell.bottom;
        else if (a & LA::Middle)
            r = r.offset({0, (cell.height() - m.y) * 0.5});
        else if (a & LA::Bottom)
            r = r.offset({0, cell.height() - m.y});
        r.ceil();
        if (!(rf & ResizeHorizontal) && !(a & LA::Column) && r.width() != m.x) r.right = r.left + m.x;
        if (!heightStretched && r.height() != m.y) r.bottom = r.top + m.y;
        item.c->area(r, true, true);
    }
    return {sumW, sumH};
}

GridBagLayout2::GridBagLayout2(Align a, double s, Point i) : SimpleLayoutBase(a, s, i), impl_(new Impl) {}
GridBagLayout2::~GridBagLayout2() = default;

void GridBagLayout2::added(Component* child, std::any const& constraint) {
    if (!constraint.has_value()) return;
    auto k = std::any_cast<GridBagContraints>(constraint);
    k.span = {std::max(1, k.span.x), std::max(1, k.span.y)};
    impl_->constraints[child] = k;
}

void GridBagLayout2::removed(Component const* child) { impl_->constraints.erase(child); }

void GridBagLayout2::layout(Component& owner, Iterator begin, Iterator end) {
    impl_->layout(*this, owner, begin, end, false, false);
}

Point GridBagLayout2::minimalSize(Component const& owner, Iterator begin, Iterator end) const {
    return impl_->layout(*this, const_cast<Component&>(owner), begin, end, true, false);
}

Point GridBagLayout2::preferredSize(Component const& owner, Iterator begin, Iterator end) const {
    return impl_->layout(*this, const_cast<Component&>(owner), begin, end, true, true);
}

} // namespace KRUi
