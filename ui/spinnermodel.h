#pragma once
// A value model that can step to its neighbouring values.
#include "ui/valuemodel.h"

namespace KRUi {

class SpinnerModel : public ValueModel {
public:
    // The neighbouring value, or an empty Value when there is none.
    virtual Value prev() const = 0;
    virtual Value next() const = 0;
};

} // namespace KRUi
