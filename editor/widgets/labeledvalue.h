#pragma once
// A labelled text slider that reads its value at rest too: where the plain
// labelled field shows only its name until it is touched, this one shows
// its name, smaller and dimmed, over the value, so a person reads every
// setting without hovering. Around interaction it is the labelled field it
// wraps (the value alone, at full size). Main thread only.
#include "plugin/uikit/labeled.h"
#include "ui/font.h"
#include "ui/graphics.h"
#include "ui/textattributes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

namespace QX::Ui {

template <class W>
class LabeledValue : public ZEZuvu::Uix::Labeled<W> {
    static_assert(std::is_base_of_v<KRUi::TextAttributes, W>, "the value is drawn with the slider's own text");

public:
    using Base = ZEZuvu::Uix::Labeled<W>;
    // The name is painted at this part of the text's strength and size, so
    // that the value stands out.
    static constexpr float NameAlpha = 0.6f;
    static constexpr double NameScale = 0.8;

    using Base::Base;

    // What the field reads at rest: its name and its value's text.
    std::pair<std::string, std::string> restingText() const { return {this->label(), this->text()}; }

    void applyStyle(KRUi::Style const& style) override {
        Base::applyStyle(style);
        nameText_ = *this;
        KRUi::Font const* f = this->fontOrNormal();
        nameText_.font = KRLib::make_ref<KRUi::Font>(f->name(), f->size() * NameScale, f->face());
    }

    // One line of the name over the value's own line.
    KRUi::Point minimalSize() const override {
        KRUi::Point s = Base::minimalSize();
        s.y += nameLine();
        return s;
    }

    void paint(KRUi::Graphics& g) override {
        if (!this->visible()) return;
        if (this->showsValue()) return W::paint(g);
        this->checkComputed();
        KRUi::PsuedoClass const pc = this->psuedoClass() | this->activePsuedoClass();
        KRUi::PushActivePsuedoClass active(g, pc);
        this->paintBackground(g, 0, pc);
        auto const [name, value] = restingText();
        KRUi::Point const size = this->area().size();
        KRUi::StyleFlags const flags = this->styleFlags | KRUi::TextFlag::ShrinkToFit;
        double const line = nameLine();
        {
            KRUi::PushAlpha dim(g, NameAlpha);
            nameText_.drawText(g, name, KRUi::Rect(0, 0, size.x, std::min(size.y, line + 2 * this->insets.y)), flags);
        }
        static_cast<KRUi::TextAttributes const&>(*this).drawText(g, value, KRUi::Rect(0, std::min(size.y, line), size.x, size.y), flags);
    }

private:
    double nameLine() const { return std::ceil(nameText_.fontOrNormal()->lineHeight()); }

    KRUi::TextAttributes nameText_;
};

} // namespace QX::Ui
