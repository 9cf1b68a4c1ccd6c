#include "editor/sound/soundmodels.h"

#include <utility>

namespace QX::Ui::sound_models {

Remapped::Remapped(std::shared_ptr<KRUi::NumberModel> wrapped, double power)
    : wrapped_(std::move(wrapped)), remap_{KRUi::PowerCurve{power}} {
    // Changes of the field, from this model or from elsewhere, reach the
    // widgets with the field's own value.
    registration_ = wrapped_->addChangeListener([this](KRUi::ValueModelEvent const& e) {
        if (writing_) return;
        KRUi::Value const now = e.value ? *e.value : wrapped_->value();
        notifyChange(now, e.previous);
    });
}

Remapped::~Remapped() = default;

long long Remapped::defaultTypeValue() const {
    return remap_.inverse(wrapped_->defaultTypeValue(), minValue(), maxValue());
}

long long Remapped::typeValue() const { return remap_.inverse(wrapped_->typeValue(), minValue(), maxValue()); }

// The caller (the number model's setter) tells the listeners once.
void Remapped::typeValue0(long long position) {
    bool const was = std::exchange(writing_, true);
    try {
        wrapped_->typeValue(remap_.forward(position, minValue(), maxValue()));
    } catch (...) {
        writing_ = was;
        throw;
    }
    writing_ = was;
}

} // namespace QX::Ui::sound_models
