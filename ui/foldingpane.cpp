#include "ui/foldingpane.h"

#include "ui/button.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/modelstate.h"
#include "ui/styledpanel.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace KRUi {

FoldingPane::FoldingPane(KRLib::Ref<Component> content, std::string const& title, StyleFlags flags)
    : UseStyleFlags(flags), toggle_(std::make_shared<ToggleModel>()) {
    StyleFlags const side = flags & Sides;
    if (side != Left && side != Right && side != Top && side != Bottom) throw std::invalid_argument("invalid style");
    styletype(StyleType);
    styleclass({"ui-pane", "ui-foldingpane"});
    toggle_->value(Value(true));
    addChild(std::move(content));
    KRLib::Ref<Layout> layout;
    if (vertical()) layout = KRLib::make_ref<StackLayout>(0x80a, 5, Point(5, 5));
    else layout = KRLib::make_ref<FlowLayout>(0x811, 5, Point(5, 5));
    auto header = KRLib::make_ref<StyledPanel>(layout, vertical() ? ResizeVertical : ResizeHorizontal,
                                               std::initializer_list<std::string>{"ui-foldingpane-header",
                                                                                  vertical() ? "vertical" : "horizontal"});
    auto expand = KRLib::make_ref<Button>(std::static_pointer_cast<ButtonModel>(toggle_), KRLib::Ref<Component>(),
                                          Button::Toggle);
    expand->styleclass("ui-folding-pane-expand-switch");
    switch_ = expand.get();
    header->addChild(expand);
    auto label = KRLib::make_ref<Label>(title, 0, vertical() ? StyleFlags(2) : StyleFlags(0));
    header->addChild(label);
    addChild(header);
    header->paintsNoBackground(true);
    listener_ = toggle_->addChangeListener([this](ValueModelEvent const&) {
        if (!toggle_->armed()) return;
        Value const v = toggle_->value();
        bool const* on = v.get<bool>();
        if (!on) throw std::bad_cast();
        open(*on);
    });
}

FoldingPane::~FoldingPane() { listener_.release(); }

bool FoldingPane::isOpen() const { return content() && content()->visible(); }

Component* FoldingPane::separator() const { return children().size() > 1 ? last_child() : nullptr; }

void FoldingPane::open(bool o) {
    Component* c = content();
    if (!c || c->visible() == o) return;
    KRLib::Ref<Component> keep(this);
    if (area() == Rect()) {
        c->visible(o);
        recomputeSize(false);
        return;
    }
    if (!o) invalid();
    c->visible(o);
    recomputeSize(false);
    invalid();
}

std::vector<std::uint8_t> FoldingPane::save_state() const { return {std::uint8_t(isOpen() ? 1 : 0)}; }

void FoldingPane::restore_state(std::vector<std::uint8_t> const& bytes) {
    if (bytes.size() != 1) return;
    toggle_->armed(true);
    toggle_->value(Value(bytes[0] != 0));
    toggle_->armed(false);
}

void FoldingPane::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    auto const b = save_state();
    out.write(b.data(), b.size());
}

void FoldingPane::restoreState(KRLib::IO::Reader& in) { restore_state(read_model_state(in)); }

void FoldingPane::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(), PsuedoNone);
    spacing_ = style.spacing(0, PsuedoNone);
}

Point FoldingPane::headerSize() const {
    Component const* h = separator();
    return h && h->visible() ? h->cachedMinimalSize() : Point();
}

Point FoldingPane::sizeFor(Point c) const {
    Point const hs = headerSize();
    Point s = hs;
    if (isOpen()) {
        if (vertical()) s = Point(c.x + spacing_ + hs.x, std::max(c.y, hs.y));
        else s = Point(std::max(c.x, hs.x), c.y + spacing_ + hs.y);
    }
    return s + Point(2 * inset_.x, 2 * inset_.y);
}

Point FoldingPane::minimalSize() const { return sizeFor(content() ? content()->cachedMinimalSize() : Point()); }
Point FoldingPane::preferredSize() const { return sizeFor(content() ? content()->cachedPreferredSize() : Point()); }

Resize FoldingPane::resizeFlags() const {
    std::uint8_t r = content() ? content()->resizeFlags() : ResizeNone;
    if (!isOpen()) r &= vertical() ? ~std::uint8_t(ResizeHorizontal) : ~std::uint8_t(ResizeVertical);
    return Resize(r);
}

void FoldingPane::pack() {
    Point const s = area().size();
    Rect const inner(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
    Rect header = inner, body = inner;
    Point const hs = headerSize();
    switch (styleFlags & Sides) {
    case Left: header.right = inner.left + hs.x; body.left = header.right + spacing_; break;
    case Right: header.left = inner.right - hs.x; body.right = header.left - spacing_; break;
    case Top: header.bottom = inner.top + hs.y; body.top = header.bottom + spacing_; break;
    default: header.top = inner.bottom - hs.y; body.bottom = header.top - spacing_; break;
    }
    if (Component* h = separator()) h->area(header, true, true);
    if (Component* c = content()) c->area(body, true, true);
}

} // namespace KRUi
