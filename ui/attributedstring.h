#pragma once
// Formatted text in UTF-16 units, held by its platform half. Built from a
// format or from a widget's text attributes (whose alignment it keeps);
// texts cross as UTF-8 or UTF-16.
#include "ui/textattributes.h"

#include <memory>
#include <string>
#include <string_view>

namespace KRUi {

class AttributedString {
public:
    class Impl;
    AttributedString(CaretFormat const& format, std::u16string_view text);
    // The whole text in the format.
    AttributedString(CaretFormat const& format, std::string_view utf8);
    // In the attributes' font and paint, with their alignment.
    AttributedString(TextAttributes const& attributes, std::string_view utf8);
    explicit AttributedString(std::unique_ptr<Impl> impl);
    AttributedString(AttributedString&&) noexcept;
    AttributedString& operator=(AttributedString&&) noexcept;
    ~AttributedString();

    std::size_t length() const;
    bool empty() const { return length() == 0; }
    std::u16string text() const;
    std::string utf8() const;
    // The size the text needs typeset without constraints.
    Point minimalSize() const;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace KRUi
