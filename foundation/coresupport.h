#pragma once
// Core Foundation values held by KRLib::Ref, text taken from CF strings,
// platform status codes as one exception type, and opening URLs.
#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/ref.h"
#include "foundation/stream.h"
#include "foundation/url.h"
#include "platform/corefoundation/CoreFoundation.h"

namespace KRLib {

// A platform status code. Its category is named "OSStatus"; the message of a
// code is the system's name for it (with ": " and its comment when there is
// one), or "Error code " and the number.
const std::error_category& osstatus_category() noexcept;

class MacOSException : public std::system_error {
public:
    explicit MacOSException(OSStatus status) : std::system_error(int(status), osstatus_category()) {}
    MacOSException(OSStatus status, const std::string& text) : std::system_error(int(status), osstatus_category(), text) {}
    OSStatus status() const noexcept { return OSStatus(code().value()); }
};

// One CF data object (an adopted reference); null when creating it failed.
class CFData {
public:
    CFData() = default;
    explicit CFData(CFDataRef adopted) : data_(adopted) {}
    CFData(const void* bytes, std::size_t length);
    explicit CFData(const std::vector<std::uint8_t>& bytes) : CFData(bytes.data(), bytes.size()) {}
    // Every byte from the stream's position to its end; a short read raises "eof".
    explicit CFData(IO::InStream& in);

    CFDataRef get() const noexcept { return data_.get(); }
    explicit operator bool() const noexcept { return bool(data_); }
    // First and end pointers of the bytes; both null when empty.
    std::pair<const std::uint8_t*, const std::uint8_t*> range() const;
    std::vector<std::uint8_t> copy() const;

private:
    Ref<const __CFData, CFRelease> data_;
};

// An input stream over the bytes of a CFData, which it keeps alive.
class CFDataInStream final : public IO::InStream {
public:
    explicit CFDataInStream(CFData data);
    std::int64_t seek(std::int64_t offset, IO::Seek origin) override;
    std::size_t size() const noexcept { return size_; }

protected:
    std::int64_t do_avail() const override { return 0; }
    std::uint64_t do_read(void*, std::uint64_t) override { return 0; }
    std::int64_t do_seek(std::int64_t offset, IO::Seek origin) override;

private:
    CFData data_;
    std::size_t size_;
};

// One CF URL made from a URL's text.
class CFURL {
public:
    explicit CFURL(const URL& url);
    explicit CFURL(CFURLRef adopted) : url_(adopted) {}
    CFURLRef get() const noexcept { return url_.get(); }
    explicit operator bool() const noexcept { return bool(url_); }
    URL url() const;

private:
    Ref<const __CFURL, CFRelease> url_;
};

// Scope holder of the error a CF call may report through its slot: when it
// holds an error as the scope ends, it throws MacOSException with the
// error's code and description. While another exception is unwinding the
// stack it stays silent, as a second exception would end the program.
class CFError {
public:
    CFError() = default;
    CFError(const CFError&) = delete;
    CFError& operator=(const CFError&) = delete;
    ~CFError() noexcept(false);
    CFErrorRef* operator&() noexcept { return &error_; }
    CFErrorRef get() const noexcept { return error_; }
    // Throws now when an error was reported.
    void check();

private:
    CFErrorRef error_ = nullptr;
};

// Characters [start, start + count) of a CF string (clamped to its end) as
// UTF-8 (char) or UTF-16 (char16_t); a character that cannot be converted
// ends the text.
template <class Char>
class __CFWCS {
public:
    __CFWCS(CFStringRef string, CFIndex start = 0, CFIndex count = -1);
    const std::basic_string<Char>& str() const noexcept { return text_; }
    operator const std::basic_string<Char>&() const noexcept { return text_; }
    const Char* c_str() const noexcept { return text_.c_str(); }

private:
    std::basic_string<Char> text_;
};
extern template class __CFWCS<char>;
extern template class __CFWCS<char16_t>;
using CFWCS = __CFWCS<char>;

// A CF string from UTF-8 text (adopted); out of memory when it cannot be made.
Ref<const __CFString, CFRelease, _TmpChk> makeCFString(std::string_view utf8);

// Asks the system to open the URL with its default application; a failure
// is logged, not raised.
void openUrl(const std::string& url);

} // namespace KRLib

// Writes a standard exception's text, a platform exception's name and
// reason, or "Unknown exception"; each nested exception follows on a new
// line after a tab.
std::ostream& operator<<(std::ostream& out, const std::exception_ptr& e);
