/*
 * Shows the colour held in a value model and lets the user change it. Taking the focus or, with
 * DoubleClickFlag, a double click leads to edit(), which runs the chooser and writes the answer
 * back to the model. The constructor without a model supplies one that also reads colours from
 * text. value() throws when there is no colour to give, whereas painting then draws nothing.
 */
#include "ui/colorswatch.h"

#include "ui/dialogs.h"
#include "ui/skin/style.h"

#include <typeinfo>
#include <vector>

namespace KRUi {

namespace {

// Takes a colour, or reads one from text ("red", "rgba(0,0,255,128)").
class CsColorModel : public ValueModel {
public:
    using ValueModel::value;
    Value value() const override { return Value(color_); }
    Value defaultValue() const override { return Value(Color(255, 255, 255, 255)); }
    void value0(Value const& v) override {
        // A text that is no colour throws before the assignment, so the old colour stays.
        if (auto const* c = v.get<Color>()) color_ = *c;
        else color_ = Color(v.text());
    }

private:
    Color color_{255, 0, 0, 255};
};

Color csColorOf(Value const& v) {
    auto const* c = v.get<Color>();
    if (!c) throw std::bad_cast();
    return *c;
}

} // namespace

ColorSwatch::ColorSwatch(std::shared_ptr<ValueModel> model, std::shared_ptr<ListModel> presets, StyleFlags flags)
    : ValueModelWidget(std::move(model)), UseStyleFlags(flags), presets_(std::move(presets)) {
    styletype(StyleType);
    styleclass(StyleClass);
    // Taking the focus opens the chooser, so the double-click kind is kept from taking it.
    focusable(!(flags & DoubleClickFlag));
    mouseEnabled(true);
}

ColorSwatch::ColorSwatch(std::shared_ptr<ListModel> presets, StyleFlags flags)
    : ColorSwatch(std::make_shared<CsColorModel>(), std::move(presets), flags) {}

ColorSwatch::~ColorSwatch() = default;

Color ColorSwatch::value() const {
    if (!model()) throw std::bad_cast();
    return csColorOf(model()->value());
}

void ColorSwatch::value(Color c) {
    if (model()) model()->value(Value(c));
}

void ColorSwatch::edit() {
    // The chooser's window hands the keyboard back as it closes, and with
    // it the focus comes back here: no new wish to choose.
    if (choosing_) return;
    // Read before choosing_ is set: a preset that is no colour throws std::bad_cast here without
    // leaving the flag on.
    std::vector<Color> colors;
    if (presets_)
        for (Row r = 0, n = presets_->rows(); r < n; ++r) colors.push_back(csColorOf(presets_->value(r)));
    // Keeps the swatch alive should the tree drop it while the chooser is open.
    KRLib::Ref<Component> keep(this);
    choosing_ = true;
    std::optional<Color> chosen;
    try {
        chosen = Dialogs::chooseColor(frame(), value(), colors);
    } catch (...) {
        choosing_ = false;
        throw;
    }
    choosing_ = false;
    if (!chosen) return;
    // Opened only after a choice, so a cancelled chooser makes no edit.
    Editing scope(*this);
    value(*chosen);
}

void ColorSwatch::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(2, 2), PsuedoNone);
}

// An inset of 2 gives 2 * 2 + 12 = 16 each way.
Point ColorSwatch::minimalSize() const { return Point(2 * inset_.x + 12, 2 * inset_.y + 12); }

void ColorSwatch::mousePressed(MouseEvent& e) {
    if (!(styleFlags & DoubleClickFlag)) return;
    if (e.buttons.button == MouseButton::Left && (e.buttons.flags & DoubleClick)) edit();
}

void ColorSwatch::onTakeFocus() {
    if (!(styleFlags & DoubleClickFlag)) edit();
}

void ColorSwatch::paintComponent(Graphics& g) {
    if (!model()) return;
    Value const v = model()->value();
    auto const* c = v.get<Color>();
    if (!c) return;
    g.fillColor(*c);
    g.drawRect(Rect(Point(), area().size()), Filled);
}

} // namespace KRUi
