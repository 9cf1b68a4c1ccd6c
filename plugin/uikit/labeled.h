#pragma once
// A widget that shows its label at rest and its value only around
// interaction: while the pointer is over it, while it has the focus or a
// gesture runs, and for a short while (25 idle ticks, about 0.8 s) after the
// pointer left it, it lost the focus or its value changed. Main thread only.
#include "ui/menu.h"
#include "ui/textattributes.h"
#include "ui/widget.h"

#include <memory>
#include <string>
#include <type_traits>

namespace ZEZuvu::Uix {

template <class W>
class Labeled : public W {
public:
    static constexpr int ShowTicks = 25;

    // The menu form, and any widget made from a value model, a width in
    // characters and style flags.
    template <class M>
    Labeled(std::string label, std::shared_ptr<M> model, unsigned chars, KRUi::StyleFlags flags)
        : W(std::move(model), chars, flags), label_(std::move(label)) {
        listen();
    }
    // The slider form: typing a value starts on a double click.
    template <class M>
    Labeled(std::string label, std::shared_ptr<M> model, unsigned chars)
        : Labeled(std::move(label), std::move(model), chars, KRUi::StyleFlag::DoubleClick) {}
    ~Labeled() override {
        this->disableIdle();
        modelEvents_.release();
        widgetEvents_.release();
        mouse_.release();
    }

    std::string const& label() const noexcept { return label_; }
    int countdown() const noexcept { return countdown_; }
    // What is painted now: the value (true) or the label.
    bool showsValue() const {
        return inside_ || this->editing() || countdown_ != 0 || this->hasFocus();
    }

    void onLooseFocus() override {
        W::onLooseFocus();
        startCountdown();
    }
    void onTakeFocus() override {
        W::onTakeFocus();
        this->invalid();
    }
    void onIdle() override {
        if (countdown_ == 0) return;
        if (--countdown_ == 0) {
            this->invalid();
            this->disableIdle();
        }
    }
    void paint(KRUi::Graphics& g) override {
        if (!this->visible()) return;
        if (showsValue()) return W::paint(g);
        this->checkComputed();
        KRUi::PsuedoClass const pc = this->psuedoClass() | this->activePsuedoClass();
        KRUi::PushActivePsuedoClass active(g, pc);
        this->paintBackground(g, 0, pc);
        labelText().drawText(g, label_, KRUi::Rect(KRUi::Point(), this->area().size()),
                             this->styleFlags | KRUi::TextFlag::ShrinkToFit);
    }
    void applyStyle(KRUi::Style const& style) override {
        W::applyStyle(style);
        // The label is drawn like the value the content shows.
        if constexpr (!std::is_base_of_v<KRUi::TextAttributes, W>)
            if (auto const* text = dynamic_cast<KRUi::TextAttributes const*>(this->content())) own_ = *text;
    }

private:
    KRUi::TextAttributes const& labelText() const {
        if constexpr (std::is_base_of_v<KRUi::TextAttributes, W>) return *this;
        else return own_;
    }
    void startCountdown() {
        countdown_ = ShowTicks;
        this->enableIdle();
    }
    void listen() {
        if (auto const& m = this->model())
            modelEvents_ = m->listeners().add([this](auto const&) {
                if (!this->hasFocus()) startCountdown();
            });
        widgetEvents_ = this->addWidgetListener([this](KRUi::WidgetEvent& e) {
            if (e.code != KRUi::Event::EditBegin) return;
            this->disableIdle();
            this->invalid();
        });
        mouse_ = this->mouseEvents().add([this](KRUi::MouseEvent& e) {
            if (e.code == KRUi::Event::MouseExited) {
                inside_ = false;
                if (!this->hasFocus()) startCountdown();
            } else if (e.code == KRUi::Event::MouseEntered) {
                inside_ = true;
                this->disableIdle();
                this->invalid();
            }
        });
    }

    std::string label_;
    KRLib::notification_registration modelEvents_;
    int countdown_ = 0;
    bool inside_ = false;
    KRUi::TextAttributes own_;
    KRLib::notification_registration widgetEvents_;
    KRLib::notification_registration mouse_;
};

using LabeledMenu = Labeled<KRUi::Menu>;

} // namespace ZEZuvu::Uix
