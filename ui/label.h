#pragma once
// A line of text, an icon, or both: a caption, or the content of buttons,
// menus and cells. The text is fixed or the text form of a bound model; a
// label over a number model shows the frame of a multi-frame icon that
// matches the number. Labels take no mouse events: presses go through to
// the component under them.
#include "ui/background.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/textattributes.h"
#include "ui/value.h"
#include "ui/widget.h"

#include <memory>
#include <string>

namespace KRUi {

// "LABLVALU": shows the value's text and the icon (none clears it).
struct LabelTextEvent : Event::Object {
    static constexpr Event::Code Code = Event::code("LABLVALU");
    Value value;
    KRLib::Ref<Background> icon;
    LabelTextEvent(Component* sender, Value v, KRLib::Ref<Background> i)
        : Event::Object{Code, sender}, value(std::move(v)), icon(std::move(i)) {}
};

class Label : public ValueModelWidget<StyledComponent, ValueModel>, public TextAttributes, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "label";
    static constexpr char const* StyleClass = "ui-label";
    // Where the icon sits; text takes the rest.
    static constexpr StyleFlags IconRight = 0x10, IconTop = 0x20, IconBottom = 0x40;
    // Room at the left for the indicator a button paints (radio buttons).
    static constexpr StyleFlags IndicatorRoom = 0x8;
    static constexpr double IndicatorSize = 12;
    // A label of fixed width keeps its text unsqueezed.
    static constexpr StyleFlags NoShrink = 0x800000;

    Label(std::string const& text, std::shared_ptr<ValueModel> model, KRLib::Ref<Background> icon, unsigned chars,
          StyleFlags flags);
    Label(std::string const& text, KRLib::Ref<Background> icon, unsigned chars, StyleFlags flags)
        : Label(text, nullptr, std::move(icon), chars, flags) {}
    Label(std::string const& text, unsigned chars = 0, StyleFlags flags = 0) : Label(text, nullptr, {}, chars, flags) {}
    explicit Label(StyleFlags flags) : Label(std::string(), nullptr, {}, 0, flags) {}
    Label(std::shared_ptr<ValueModel> model, unsigned chars, StyleFlags flags) : Label(std::move(model), {}, chars, flags) {}
    Label(std::shared_ptr<ValueModel> model, KRLib::Ref<Background> icon, unsigned chars, StyleFlags flags);

    std::string const& text() const noexcept { return text_; }
    void text(std::string const& utf8);
    void icon(KRLib::Ref<Background> bg);
    // The explicit icon when set, else the one the style gives.
    KRLib::Ref<Background> icon() const { return explicitIcon_ ? explicitIcon_ : styledIcon_; }
    unsigned chars() const noexcept { return chars_; }

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override;
    void notify(Event::Object const& event) override;
    // The frame of the icon for the bound number.
    int iconFrame() const;
    // The pseudo-class painted with: a label in a pressed button paints active.
    PsuedoClass paintedPsuedoClass() const;

protected:
    void onValueChanged(ValueModelEvent const& e) override;
    void paintBackground(Graphics&, int, PsuedoClass) override {}
    void paintComponent(Graphics& g) override;

private:
    bool hidden() const { return styleFlags & TextFlag::Hidden; }

    std::string text_;
    KRLib::Ref<Background> styledIcon_;
    KRLib::Ref<Background> explicitIcon_;
    unsigned chars_ = 0;
};

} // namespace KRUi
