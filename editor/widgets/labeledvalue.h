#pragma once
// A labelled text slider that reads its value at rest too: where the plain
// labelled field shows only its name until it is touched, this one shows
// its name, smaller and dimmed, over the value, so a person reads every
// setting without hovering. Hovering, the focus and typing keep that
// picture: the value stays on its line, where the caret and the typed text
// show too, and only the field's frame tells it is touched. Main thread
// only.
#include "plugin/uikit/labeled.h"
#include "ui/font.h"
#include "ui/graphics.h"
#include "ui/textedit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

namespace QX::Ui {

template <class W>
class LabeledValue : public ZEZuvu::Uix::Labeled<W> {
    static_assert(std::is_base_of_v<KRUi::AbstractTextEdit, W>, "the value is drawn as the field's own text");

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

    // The field's own painting in every state, not the label alone that
    // the plain labelled field shows at rest.
    void paint(KRUi::Graphics& g) override { W::paint(g); }

    void paintComponent(KRUi::Graphics& g) override {
        KRUi::Point const size = this->area().size();
        double const line = nameLine();
        KRUi::StyleFlags const flags = this->styleFlags | KRUi::TextFlag::ShrinkToFit;
        {
            KRUi::PushAlpha dim(g, NameAlpha);
            nameText_.drawText(g, this->label(), KRUi::Rect(0, 0, size.x, std::min(size.y, line + 2 * this->insets.y)),
                               flags);
        }
        // Typed text with its caret and selection; else the value as the
        // model reads it now, also one set where the field does not hear.
        if (this->isEditing()) {
            this->drawText(g, valueRect());
            return;
        }
        KRUi::TextAttributes const& value = *this;
        value.drawText(g, this->text(), KRUi::Rect(0, std::min(size.y, line), size.x, size.y), flags);
    }

    // Presses while typing place the caret in the value's line.
    KRUi::Point localize(KRUi::Point p) const override { return W::localize(p) - KRUi::Point(0, nameLine()); }

private:
    // Where the typed text goes, in the field's own painting space.
    KRUi::Rect valueRect() const {
        KRUi::Point const size = this->area().size();
        double const top = std::min(size.y, nameLine() + this->insets.y);
        return KRUi::Rect(this->insets.x, top, size.x - this->insets.x, std::max(top, size.y - this->insets.y));
    }
    double nameLine() const { return std::ceil(nameText_.fontOrNormal()->lineHeight()); }

    KRUi::TextAttributes nameText_;
};

} // namespace QX::Ui
