/*
 * Answers style questions by walking matched rules: search visits those of one style, then, where
 * the group is inherited, those of the styles above it, and hands attributes to a callback until
 * it has enough. single, coordinate and brush put a memory in the shared Context in front of that
 * walk, and the getters turn what they find into a value or the caller's default. background skips
 * that memory, gathers its whole group and builds one object from it. applyChild carries a pass
 * down the tree on a single SelectorPath that its styles share, so children must be styled one at
 * a time, depth first.
 */
#include "ui/skin/styleimpl.h"

#include "ui/backgrounds.h"
#include "ui/component.h"
#include "ui/skin/framemap.h"

#include <cmath>
#include <optional>

namespace KRUi {

using Attr = Skin::Attribute;

namespace style_impl {

// The cast is unchecked: test a.type() first and ask for the very V that this attribute type
// stores.
template <class V>
V const& valueOf(Attr const& a) {
    return static_cast<Attr::Impl<V> const&>(a).value;
}

// The equality test is there for query 0, which shares no bit with anything and so meets only
// rules of state 0. Query 1 meets states 1 and 3, but not 0: a rule without a state does not
// answer for a state.
bool applies(PsuedoClass query, std::uint8_t state) { return query == state || (query & state) != 0; }

// The painting states a getter asks for: the one of `pc`, or all three
// when `all` and `pc` names none.
std::span<PsuedoClass const> queryStates(PsuedoClass pc, bool all) {
    // Both arrays are static because the returned span points into them after the call.
    static constexpr PsuedoClass each[] = {PsuedoNone, PsuedoOver, PsuedoActive};
    static constexpr PsuedoClass byBits[] = {PsuedoNone, PsuedoOver, PsuedoActive, PsuedoClass(3)};
    // Bits above the lowest two are dropped, which also keeps the index into byBits within its
    // four entries.
    PsuedoClass const s = PsuedoClass(pc & 3);
    if (s != 0 || !all) return {byBits + s, 1};
    return each;
}

} // namespace style_impl

using namespace style_impl;

// The path is kept by address and must outlive this style; children append to it, so pathLength_
// records which part of it is this style's own.
Skin::StyleImpl::StyleImpl(StyleImpl const* parent, SelectorPath const& path, std::shared_ptr<Context> context,
                           Component* component)
    : context_(std::move(context)), parent_(parent), path_(const_cast<SelectorPath*>(&path)),
      pathLength_(path.size()), inPass_(parent ? parent->inPass_ + 1 : 0), component_(component) {
    // The rules are either a list held by the context or own_ itself. In the second case entries_
    // points into this object, so a copied or moved style would look at the wrong list.
    entries_ = &context_->entries(path, own_);
}

bool Skin::StyleImpl::matchedInChain() const noexcept {
    for (StyleImpl const* s = this; s; s = s->parent_)
        if (!s->entries().empty()) return true;
    return false;
}

// Rules are taken in order, and within a rule the states in the order asked, so the first match
// collected for a state is the most specific one. A callback may see the same attribute once for
// each state it applies to.
template <class Collect>
void Skin::StyleImpl::search(Klass group, std::span<PsuedoClass const> states, bool inherit, Collect&& collect) const {
    // Font attributes inherit without a rule having to say so.
    if (group == Klass::Font) inherit = true;
    // The path of the next ancestor, taken from the pass's path only once
    // the search goes past the styles of the pass.
    std::size_t depth = pathLength_;
    std::optional<SelectorPath> p;
    StyleImpl const* s = this;
    std::unique_ptr<StyleImpl> ancestor;
    while (true) {
        // One part comes off for each level climbed, so depth stays the path length of the level
        // above s. With 5 parts and two styles above this one in the pass, depth goes 4, 3, 2, and
        // the first ancestor outside the pass gets the first 2 parts.
        if (p) {
            if (!p->empty()) p->pop_back();
        } else if (depth > 0) {
            --depth;
        }
        StyleImpl const* next = nullptr;
        for (auto const& entry : s->entries()) {
            std::uint8_t const state = std::uint8_t(entry.priority >> 24);
            for (PsuedoClass q : states) {
                if (!applies(q, state)) continue;
                auto const& attributes = entry.directive->attributes();
                // Backwards, so that a later declaration in a rule beats an earlier one.
                for (auto a = attributes.rbegin(); a != attributes.rend() && !next; ++a) {
                    Attr const& attr = **a;
                    if (attr.type() == Type::Inherit) {
                        // An inherit entry for this group leaves the style at once: earlier
                        // declarations of the rule and less specific rules are not looked at, and
                        // the search goes on inheriting from the parent. Without a parent in the
                        // pass the entry is passed over.
                        if (valueOf<Klass>(attr) == group && s->parent_) {
                            inherit = true;
                            next = s->parent_;
                        }
                    } else if (Attr::klass(attr.type()) == group && collect(attr, q)) {
                        return;
                    }
                }
                if (next) break;
            }
            if (next) break;
        }
        if (next) {
            s = next;
            continue;
        }
        if (!inherit) return;
        if (s->parent_) {
            s = s->parent_;
            continue;
        }
        // Only the first depth parts are copied, since the shared path may already carry parts of
        // children. Later rounds shorten this copy, which does not disturb the ancestor built from
        // it: its rules were looked up at construction.
        if (!p) p.emplace(path_->begin(), path_->begin() + std::ptrdiff_t(depth));
        if (p->empty()) return;
        // Ancestors not styled in this pass: a style of the path so far.
        auto made = std::make_unique<StyleImpl>(nullptr, *p, context_, nullptr);
        ancestor = std::move(made);
        s = ancestor.get();
    }
}

// An inherited search follows the styles of the pass above and the rules of
// the path past them: with the rules cached for the path, what a search
// finds is the same for every style of that path at that depth in its pass,
// so the getters keep it per (rules, depth, attribute type, first state
// asked), before the caller's default goes in.
template <class Map, class Find>
typename Map::mapped_type Skin::StyleImpl::remembered(Map& found, Type type, std::span<PsuedoClass const> states,
                                                      Find&& find) const {
    // Rules in own_ have no lasting address: a later style could occupy the same memory and be
    // given this one's results, so nothing is stored for them.
    if (entries_ == &own_) return find();
    // The key holds only the first state, yet 'no state' and 'all three' both start with
    // PsuedoNone. They cannot mix, because foundBrushes is filled only by queries that may ask for
    // all three and the other two maps only by single-state ones.
    Context::SingleKey const key{entries_, inPass_, int(type), int(states.front())};
    if (auto it = found.find(key); it != found.end()) return it->second;
    return found.emplace(key, find()).first->second;
}

// A null result is remembered as well, so an attribute that no rule sets costs one search per key.
Attr const* Skin::StyleImpl::single(Type type, PsuedoClass pc) const {
    std::span<PsuedoClass const> const states = queryStates(pc, false);
    return remembered(context_->singles, type, states, [&] {
        Attr const* found = nullptr;
        search(Attr::klass(type), states, false, [&](Attr const& a, PsuedoClass) {
            if (a.type() != type) return false;
            found = &a;
            return true;
        });
        return found;
    });
}

// Relative values add up on the way until an absolute one ends the search. Finding +2 and then 12
// gives 14; finding only +2 with a default of 10 gives 12. Sum and absolute are stored apart so
// that callers with different defaults can share the entry.
double Skin::StyleImpl::coordinate(Type type, double def, PsuedoClass pc) const {
    std::span<PsuedoClass const> const states = queryStates(pc, false);
    Context::FoundCoordinate const found = remembered(context_->coordinates, type, states, [&] {
        Context::FoundCoordinate f{0, std::nullopt};
        search(Attr::klass(type), states, false, [&](Attr const& a, PsuedoClass) {
            if (a.type() != type) return false;
            auto const& c = static_cast<Attr::CoordAttribute const&>(a);
            if (c.relative) {
                f.sum += c.value;
                return false;
            }
            f.absolute = c.value;
            return true;
        });
        return f;
    });
    return found.sum + found.absolute.value_or(def);
}

// One brush found serves every state; several make a brush that maps them.
Style::BrushRef Skin::StyleImpl::brush(Type type, BrushRef def, PsuedoClass pc) const {
    std::span<PsuedoClass const> const states = queryStates(pc, true);
    std::optional<BrushRef> const found = remembered(context_->foundBrushes, type, states, [&] {
        // The map is a member so that its storage can be reused between calls. It is cleared here
        // too, in case an earlier search left by an exception.
        brushScratch_.clear();
        search(Attr::klass(type), states, false, [&](Attr const& a, PsuedoClass q) {
            if (a.type() != type) return false;
            // emplace keeps the brush already there, so a less specific rule cannot replace it.
            brushScratch_.emplace(q, valueOf<BrushRef>(a));
            return brushScratch_.size() == states.size();
        });
        std::optional<BrushRef> f;
        if (brushScratch_.size() == 1) f = brushScratch_.begin()->second;
        else if (brushScratch_.size() > 1) f = KRLib::make_ref<BrushMapper>(BrushMapper::Map(brushScratch_));
        brushScratch_.clear();
        return f;
    });
    // The optional separates a null brush set by a rule, which is returned, from no brush at all,
    // which gives the default.
    return found ? *found : def;
}

Color Skin::StyleImpl::color(Color def, PsuedoClass pc) const {
    // A plain colour wins over a brush wherever it was found, even when the brush comes from a
    // more specific rule.
    if (Attr const* a = single(Type::Color, pc)) return valueOf<Color>(*a);
    if (BrushRef b = StyleImpl::colorBrush({}, pc)) return b->color();
    return def;
}

Style::BrushRef Skin::StyleImpl::colorBrush(BrushRef def, PsuedoClass pc) const {
    return brush(Type::ColorBrush, std::move(def), pc);
}

Color Skin::StyleImpl::fillColor(Color def, PsuedoClass pc) const {
    Attr const* a = single(Type::FillColor, pc);
    return a ? valueOf<Color>(*a) : def;
}

Style::BrushRef Skin::StyleImpl::fillBrush(BrushRef def, PsuedoClass pc) const {
    return brush(Type::FillBrush, std::move(def), pc);
}

double Skin::StyleImpl::lineWidth(double def, PsuedoClass pc) const { return coordinate(Type::LineWidth, def, pc); }

LineStyle Skin::StyleImpl::lineStyle(LineStyle def, PsuedoClass pc) const {
    Attr const* a = single(Type::LineStyle, pc);
    return a ? valueOf<LineStyle>(*a) : def;
}

Color Skin::StyleImpl::fontColor(Color def, PsuedoClass pc) const {
    Attr const* a = single(Type::FontColor, pc);
    return a ? valueOf<Color>(*a) : def;
}

Style::BrushRef Skin::StyleImpl::fontBrush(BrushRef def, PsuedoClass pc) const {
    return brush(Type::FontBrush, std::move(def), pc);
}

// Size, name and face are searched separately and may come from different rules or ancestors. The
// default is used whole or not at all: once one of them is set, the others are not filled in from
// it. A size of 0 counts as not set.
Style::FontRef Skin::StyleImpl::font(FontRef def, PsuedoClass pc) const {
    double const size = coordinate(Type::FontSize, 0, pc);
    Attr const* name = single(Type::FontName, pc);
    Attr const* face = single(Type::FontFace, pc);
    if (size == 0 && !name && !face) return def;
    return context_->font(name ? valueOf<std::string>(*name) : std::string(), size, face ? valueOf<unsigned>(*face) : 0);
}

Point Skin::StyleImpl::inset(Point def, PsuedoClass pc) const {
    Attr const* a = single(Type::Inset, pc);
    return a ? valueOf<Point>(*a) : def;
}

Point Skin::StyleImpl::offset(Point def, PsuedoClass pc) const {
    Attr const* a = single(Type::Offset, pc);
    return a ? valueOf<Point>(*a) : def;
}

Align Skin::StyleImpl::alignment(Align def, PsuedoClass pc) const {
    Attr const* a = single(Type::Alignment, pc);
    return a ? valueOf<Align>(*a) : def;
}

double Skin::StyleImpl::spacing(double def, PsuedoClass pc) const { return coordinate(Type::Spacing, def, pc); }

StyleFlags Skin::StyleImpl::styleFlags(StyleFlags def, PsuedoClass pc) const {
    Attr const* a = single(Type::StyleFlags, pc);
    if (!a) return def;
    // Inside the FromStyle mask (0x2C000) the sheet's word replaces the default's bits, clearing
    // as well as setting; outside it the widget's bits stay. A default of 0x4009 with a sheet
    // value of 0x20000 gives 0x20009.
    return (def & ~StyleFlag::FromStyle) | (valueOf<StyleFlags>(*a) & StyleFlag::FromStyle);
}

int Skin::StyleImpl::weight(int def, PsuedoClass pc) const {
    Attr const* a = single(Type::Weight, pc);
    return a ? valueOf<int>(*a) : def;
}

// For each state the parts are wrapped from the inside out: layers, outline, rounding, size.
// Several states, or one without a background of its own, end in a BackgroundMapper.
Style::BackgroundRef Skin::StyleImpl::background(BackgroundRef def, PsuedoClass pc) const {
    struct PerState {
        std::vector<BackgroundRef> layers;
        bool own = false, outlined = false, layered = false;
        std::optional<Point> size;
    };
    std::span<PsuedoClass const> const states = queryStates(pc, true);
    std::unordered_map<PsuedoClass, PerState> found;
    search(Klass::Background, states, false, [&](Attr const& a, PsuedoClass q) {
        PerState& s = found[q];
        switch (a.type()) {
        case Type::Background:
            s.layers.push_back(valueOf<BackgroundRef>(a));
            s.own = true;
            break;
        case Type::Outline: s.outlined = true; break;
        case Type::Layer: s.layered = true; break;
        case Type::BackgroundSize:
            // The first size met is the most specific, so later ones are ignored.
            if (!s.size) s.size = valueOf<Point>(a);
            break;
        default: break;
        }
        // Never ends the search early, because layers, outline and size may come from different
        // rules.
        return false;
    });
    // A layer may supply a substitute made for this style; a null answer keeps the layer as it is.
    for (auto& [q, s] : found)
        for (auto& layer : s.layers)
            if (layer)
                if (BackgroundRef replaced = layer->replace(*this)) layer = std::move(replaced);

    KRLib::Ref<BackgroundMapper> mapper;
    for (PsuedoClass q : states) {
        PerState const& s = found[q];
        BackgroundRef b;
        if (s.layered) {
            auto layered = KRLib::make_ref<LayeredBackground>();
            for (auto const& layer : s.layers) {
                // A null layer closes the stack, hiding the layers of less specific rules behind
                // it.
                if (!layer) break;
                layered->add(layer);
            }
            b = layered;
        } else if (!s.layers.empty()) {
            // Without a layer attribute only the most specific background counts.
            b = s.layers.front();
        }
        Attr const* radius = single(Type::BorderRadius, q);
        Point const r = radius ? valueOf<Point>(*radius) : Point();
        if (s.outlined) {
            // An outline with no line attributes is black, solid and 1 wide; a width of 0 switches
            // it off.
            LineAttributes const line = lineAttributes(LineAttributes(SolidColor::Black, LineStyle::Solid, 1), q);
            if (line.width > 0) b = context_->frameBrush(line, b);
        }
        if (r.x != 0 || r.y != 0) b = KRLib::make_ref<RoundedBackground>(b, r);
        if (s.size) b = KRLib::make_ref<SizedBackground>(b, *s.size);
        // For a single state the result needs no mapper. A null background gives the default,
        // while Background::none gives a null reference, which tells the caller to have no
        // background rather than its own.
        if (states.size() == 1 && s.own) {
            if (!b) return def;
            if (b == Background::none) return {};
            return b;
        }
        if (b) {
            if (!mapper) mapper = KRLib::make_ref<BackgroundMapper>();
            mapper->add(q, b);
        }
    }
    return mapper ? BackgroundRef(mapper) : def;
}

std::unique_ptr<Skin::StyleImpl> Skin::StyleImpl::child(SelectorPath const& path, Component* component) const {
    return std::make_unique<StyleImpl>(this, path, context_, component);
}

namespace style_impl {

// Appends a part to a path for a scope.
class SigAppend {
public:
    SigAppend(SelectorPath& path, SelectorPartT<prim_styletag> const& part) : path_(path), size_(path.size()) {
        path_.push_back(part);
    }
    // Cuts back to the old length, also when styling throws, and drops whatever deeper calls left
    // behind.
    ~SigAppend() { path_.resize(size_); }

private:
    SelectorPath& path_;
    std::size_t size_;
};

} // namespace style_impl

// The style passed to f is destroyed when f returns, so f must not keep it.
void Skin::StyleImpl::applyChild(Apply const& f, std::string_view type, std::string_view id,
                                 std::vector<std::string> const& classes, PsuedoClass pc) const {
    // Declared before the scope object, so its handles keep the interned names in use until the
    // path has dropped the part.
    Selector::Part part;
    part.type = style_type_handle(std::string(type));
    part.id = style_id_handle(std::string(id));
    part.classes = internClasses(std::vector<std::string_view>(classes.begin(), classes.end()), false);
    part.pseudo = pc;
    SelectorPath& path = pathForChildren();
    // The shared path may be longer than this style's own; it is cut back before the child's part
    // goes on.
    path.resize(pathLength_);
    SigAppend scope(path, part.prim());
    f(*child(path, nullptr));
}

// Styles k alone: f gets its style, and k's children are left to f.
void Skin::StyleImpl::applyChild(Apply const& f, Component& k) const {
    SelectorPath& path = pathForChildren();
    path.resize(pathLength_);
    SigAppend scope(path, selectorPartOf(component_, k));
    f(*child(path, &k));
}

// Styles k and its whole subtree, parents before children. k's part stays on the path during the
// recursion, so each grandchild's path runs through it.
void Skin::StyleImpl::applyChild(Component& k) const {
    SelectorPath& path = pathForChildren();
    path.resize(pathLength_);
    SigAppend scope(path, selectorPartOf(component_, k));
    std::unique_ptr<StyleImpl> const style = child(path, &k);
    k.applyStyle(*style);
    // Read after applyStyle, so children that the call adds or removes are taken into account.
    Component::Children const children = k.children();
    for (auto const& grandchild : children) style->applyChild(*grandchild);
}

} // namespace KRUi
