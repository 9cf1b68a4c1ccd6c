#pragma once
// Steps a value back and forth with two small buttons around a content
// component (usually a field showing the value). The neighbours come from
// a spinner model; each step, by a button, the Up and Down keys or the
// wheel, is one edit bracket. The content's own edit brackets are passed
// on as the spinner's.
#include "ui/button.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/spinnermodel.h"
#include "ui/widget.h"

#include <memory>

namespace KRUi {

class Spinner : public ValueModelWidget<StyledComponent, SpinnerModel>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "spinner";
    static constexpr StyleFlags ButtonFlags = 0x101003;
    // Where the buttons go, by the flags masked with 0x7b.
    static constexpr StyleFlags PlacementMask = 0x7b;

    Spinner(std::shared_ptr<SpinnerModel> model, KRLib::Ref<Component> content, StyleFlags flags = 0);
    ~Spinner() override;

    // To the previous value, the next value; a step at an end still reports.
    void up();
    void down();
    Button* upButton() const { return up_; }
    Button* downButton() const { return down_; }
    Component* content() const { return content_; }

    Point minimalSize() const override;
    Resize resizeFlags() const override { return content_ ? content_->resizeFlags() : ResizeNone; }
    void pack() override;

private:
    Point buttonSize() const;
    void step(Value const& to);

    Button* up_ = nullptr;
    Button* down_ = nullptr;
    Component* content_ = nullptr;
    KRLib::notification_registration contentEvents_;
    KRLib::notification_registration wheel_;
};

} // namespace KRUi
