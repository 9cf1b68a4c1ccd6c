#pragma once
// Formatted text in UTF-16 units, held by its platform half.
#include "ui/textattributes.h"

#include <memory>
#include <string>

namespace KRUi {

class AttributedString {
public:
    class Impl;
    AttributedString(CaretFormat const& format, std::u16string_view text);
    explicit AttributedString(std::unique_ptr<Impl> impl);
    AttributedString(AttributedString&&) noexcept;
    AttributedString& operator=(AttributedString&&) noexcept;
    ~AttributedString();

    std::size_t length() const;
    std::u16string text() const;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace KRUi
