// Named blocks of bytes handed to the XML reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/ref.h"

namespace KRLib {

// A named block of bytes; the reader uses the name in its messages and to
// resolve relative references.
class InputData : public RefCountedT<> {
public:
    InputData(std::string name, const char* data, std::size_t size)
        : name_(std::move(name)), data_(data), size_(size) {}

    const std::string& name() const noexcept { return name_; }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

protected:
    void set(const char* data, std::size_t size) noexcept {
        data_ = data;
        size_ = size;
    }

private:
    std::string name_;
    const char* data_;
    std::size_t size_;
};

// The bytes of a caller's string, not copied: the string must outlive this.
class StringInputData : public InputData {
public:
    StringInputData(std::string name, std::string_view content)
        : InputData(std::move(name), content.data(), content.size()) {}
};

}  // namespace KRLib
