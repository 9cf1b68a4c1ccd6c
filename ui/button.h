#pragma once
// The push button, base of the check box and the radio button. It shows a
// content component (a label) over the style's background and keeps its
// state in a button model; the kind of model, chosen by the style flags,
// decides what a click does to the value. A button can also follow any
// value model (a bool parameter, a number shown as off and on) both ways.
// A button group keeps at most one of its buttons on.
#include "ui/buttonmodel.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/widget.h"

#include "foundation/ref.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace KRUi {

class Button;

class ButtonGroup : public KRLib::RefCounted {
public:
    ButtonGroup() { members_.max_load_factor(1.0f); }
    // A button that is on is switched off when the group already has one.
    void add(Button& b);
    void remove(Button& b);
    ButtonModel* current() const noexcept { return current_; }
    bool contains(Button const& b) const { return members_.count(const_cast<Button*>(&b)) != 0; }

private:
    std::unordered_map<Button*, KRLib::notification_registration> members_;
    ButtonModel* current_ = nullptr;
};

class Button : public ValueModelWidget<StyledComponent, ButtonModel>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "button";
    static constexpr char const* StyleClass = "ui-button";
    // The first of these bits that is set picks the model; none: press.
    static constexpr StyleFlags Standard = 0x100000, Sticky = 0x800000, Toggle = 0x400, Repeating = 0x200000;

    Button(std::shared_ptr<ButtonModel> model, KRLib::Ref<Component> content, StyleFlags flags);
    Button(KRLib::Ref<Component> content, StyleFlags flags);
    explicit Button(StyleFlags flags = 0);
    explicit Button(std::string const& text, unsigned chars = 0, StyleFlags flags = Standard);
    // Bound to a value model: the button and the model follow each other.
    Button(std::shared_ptr<ValueModel> value, KRLib::Ref<Component> content, StyleFlags flags);
    Button(std::shared_ptr<ValueModel> value, std::string const& text, unsigned chars, StyleFlags flags);
    ~Button() override;

    static std::shared_ptr<ButtonModel> modelFor(StyleFlags flags);

    // The value as a bool; std::bad_cast when it holds something else.
    bool state() const;
    // Armed while it sets, so that switching on fires the action listeners.
    void state(bool on);
    ButtonGroup* group() const noexcept { return group_.get(); }
    void group(KRLib::Ref<ButtonGroup> g);
    bool shouldSendActionEvent() const;
    // Called for each value change a user action makes that counts as a
    // click (see shouldSendActionEvent); lasts as long as the button.
    void addActionListener(std::function<void()> callback);
    // The model the button follows, when it was made over one.
    std::shared_ptr<ValueModel> const& bound() const noexcept { return bound_; }
    Component* content() const { return first_child(); }

    Point minimalSize() const override;
    Resize resizeFlags() const override;
    void pack() override;
    PsuedoClass activePsuedoClass() const override;
    void mousePressed(MouseEvent& e) override;
    void mouseReleased(MouseEvent& e) override;
    void mouseEntered(MouseEvent& e) override;
    void mouseExited(MouseEvent& e) override;
    void onLooseFocus() override {}

protected:
    void paintBackground(Graphics& g, int frame, PsuedoClass pc) override;
    std::optional<ModelState> saveStateBytes() const override;
    void restoreStateBytes(ModelState const& bytes) override;

private:
    friend class ButtonGroup;
    void init(KRLib::Ref<Component> content);
    void bind(std::shared_ptr<ValueModel> value);
    void press();
    void keyListener(KeyEvent& e);
    bool on() const;

    KRLib::Ref<ButtonGroup> group_;
    std::shared_ptr<ValueModel> bound_;
    KRLib::notification_registration boundToButton_;
    KRLib::notification_registration buttonToBound_;
    KRLib::notification_registration keys_;
    std::vector<KRLib::notification_registration> actions_;
};

// A button of type B with a text and its default style flags, whose every
// click (see shouldSendActionEvent) calls the action: a dialog's buttons
// stop its modal session with the status bound to each.
template <class B = Button, class F>
KRLib::Ref<B> make_button_t(std::string const& text, F action) {
    auto b = KRLib::make_ref<B>(text);
    b->addActionListener(std::function<void()>(std::move(action)));
    return b;
}

} // namespace KRUi
