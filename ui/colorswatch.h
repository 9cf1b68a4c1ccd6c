#pragma once
// One colour shown as a filled rectangle, changed with the platform's
// colour chooser. The colour lives in a value model; an optional list of
// preset colours goes to the chooser. A click (which focuses the swatch)
// opens the chooser, or, with 0x4000 ("doubleclick"), only a double click.
#include "ui/color.h"
#include "ui/listmodel.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/widget.h"

#include <memory>

namespace KRUi {

class ColorSwatch : public ValueModelWidget<StyledComponent, ValueModel>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "colorswatch";
    static constexpr char const* StyleClass = "ui-colorswatch";
    static constexpr StyleFlags DoubleClickFlag = 0x4000;

    ColorSwatch(std::shared_ptr<ValueModel> model, std::shared_ptr<ListModel> presets, StyleFlags flags = 0);
    // Over a colour of its own: red at first, opaque white by default.
    explicit ColorSwatch(std::shared_ptr<ListModel> presets = {}, StyleFlags flags = 0);
    ~ColorSwatch() override;

    // std::bad_cast when the model holds no colour.
    Color value() const;
    void value(Color c);
    // Lets the user choose a colour; one edit bracket around the change.
    void edit();
    std::shared_ptr<ListModel> const& presets() const noexcept { return presets_; }
    Point inset() const noexcept { return inset_; }

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override { return ResizeNone; }
    void mousePressed(MouseEvent& e) override;
    void onTakeFocus() override;

protected:
    void paintComponent(Graphics& g) override;

private:
    std::shared_ptr<ListModel> presets_;
    Point inset_;
    bool choosing_ = false; // while the chooser runs
};

} // namespace KRUi
