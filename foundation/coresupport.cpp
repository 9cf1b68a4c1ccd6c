/*
 * Bridges Core Foundation and C++: bytes, URLs, strings and errors are converted in both
 * directions, with Ref members and locals releasing what the Create and Copy calls return. CFData
 * feeds CFDataInStream, which reads straight from the CF bytes without a buffer of its own.
 * Strings coming from CF pass through __CFWCS, also for URLs and error descriptions. System status
 * codes become text through the error category or a thrown MacOSException.
 */
#include "foundation/coresupport.h"

#include <algorithm>
#include <ios>

#include "foundation/log.h"
#include "platform/objc/exception.h"

namespace KRLib {
namespace {

class OSStatusCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "OSStatus"; }
    std::string message(int code) const override {
        const char* name = GetMacOSStatusErrorString(OSStatus(code));
        std::string text = name ? std::string(name) : "Error code " + std::to_string(code);
        if (const char* comment = GetMacOSStatusCommentString(OSStatus(code))) text += std::string(": ") + comment;
        return text;
    }
};

Logger& logger() {
    static Logger log("CoreSupport");
    return log;
}

} // namespace

// Error categories compare by address, so there must be just this one instance.
const std::error_category& osstatus_category() noexcept {
    static const OSStatusCategory category;
    return category;
}

CFData::CFData(const void* bytes, std::size_t length)
    : data_(CFDataCreate(nullptr, static_cast<const UInt8*>(bytes), CFIndex(length))) {}

CFData::CFData(IO::InStream& in) {
    const std::int64_t start = in.position();
    // Covers what is left from the current position; a negative count is treated as nothing to
    // read.
    const std::int64_t count = std::max<std::int64_t>(in.avail(), 0);
    IO::Reader reader(in);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    // In blocks: a call per byte would cost a call into the source per byte
    // of a file that fonts and images are read from whole.
    constexpr std::int64_t Block = 1 << 16;
    // 150000 bytes are read as 65536, 65536 and 18928.
    for (std::int64_t i = 0; i < count; i += Block)
        reader.preadx(start + i, &bytes[std::size_t(i)], std::uint64_t(std::min(Block, count - i)));
    data_.reset(CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size())));
}

std::pair<const std::uint8_t*, const std::uint8_t*> CFData::range() const {
    const UInt8* p = data_ ? CFDataGetBytePtr(data_.get()) : nullptr;
    // Without data both ends are null, which callers can subtract or copy from as an empty range.
    if (!p) return {nullptr, nullptr};
    return {p, p + CFDataGetLength(data_.get())};
}

std::vector<std::uint8_t> CFData::copy() const {
    auto [b, e] = range();
    return std::vector<std::uint8_t>(b, e);
}

CFDataInStream::CFDataInStream(CFData data) : data_(std::move(data)) {
    auto [b, e] = data_.range();
    size_ = std::size_t(e - b);
    // The CF bytes are never written: do_read delivers nothing.
    buffer_ = const_cast<unsigned char*>(b);
    // All the data count as already buffered. The pointer is borrowed, so data_ has to live as
    // long as the stream.
    capacity_ = fill_ = std::int64_t(size_);
}

std::int64_t CFDataInStream::seek(std::int64_t offset, IO::Seek origin) {
    if (origin == IO::Seek::End) {
        // With 100 bytes, -10 from the end becomes position 90 from the start, so the base class
        // need not find the end itself.
        offset += std::int64_t(size_);
        origin = IO::Seek::Set;
    }
    return InStream::seek(offset, origin);
}

std::int64_t CFDataInStream::do_seek(std::int64_t offset, IO::Seek) {
    fill_ = std::int64_t(size_);
    // A position past the end stops at the end: 120 in 100 bytes gives 100.
    cursor_ = std::int64_t(std::min<std::uint64_t>(std::uint64_t(offset), size_));
    return 0;
}

CFURL::CFURL(const URL& url)
    : url_(CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(url.str().data()), CFIndex(url.str().size()),
                                kCFStringEncodingUTF8, nullptr)) {}

URL CFURL::url() const {
    return URL(CFWCS(url_ ? CFURLGetString(url_.get()) : nullptr).str());
}

CFError::~CFError() noexcept(false) {
    // An error nobody checked is thrown at the end of the scope, but not while another exception
    // is in flight, since that could terminate the program; then it is only released.
    if (error_ && std::uncaught_exceptions() == 0) check();
    if (error_) ::CFRelease(error_);
}

void CFError::check() {
    if (!error_) return;
    // Ownership leaves error_ before the throw, so the destructor neither throws nor releases it a
    // second time.
    Ref<__CFError, CFRelease> error(std::exchange(error_, nullptr));
    Ref<const __CFString, CFRelease> text(CFErrorCopyDescription(error.get()));
    throw MacOSException(OSStatus(CFErrorGetCode(error.get())), CFWCS(text.get()).str());
}

template <class Char>
__CFWCS<Char>::__CFWCS(CFStringRef string, CFIndex start, CFIndex count) {
    const CFIndex length = string ? CFStringGetLength(string) : 0;
    // A null string or a start outside the string leaves the text empty. A negative count means up
    // to the end, and a large one is cut: start 7, count 5 in a string of 10 takes 3.
    if (start < 0 || start >= length) return;
    if (count < 0 || count > length - start) count = length - start;
    const CFRange range = CFRangeMake(start, count);
    if constexpr (sizeof(Char) == 1) {
        CFIndex bytes = 0;
        // The first call only measures, since UTF-8 needs a different number of bytes than the
        // UTF-16 units counted by the range; "é" is one unit but two bytes.
        CFStringGetBytes(string, range, kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
        text_.resize(std::size_t(bytes));
        CFStringGetBytes(string, range, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(text_.data()), bytes, &bytes);
        text_.resize(std::size_t(bytes));
    } else {
        text_.resize(std::size_t(count));
        CFStringGetCharacters(string, range, reinterpret_cast<UniChar*>(text_.data()));
    }
}

// The constructor template is defined in this source file, so other sources can link only the
// character types instantiated here.
template class __CFWCS<char>;
template class __CFWCS<char16_t>;

// The result is null when the bytes are not valid UTF-8.
Ref<const __CFString, CFRelease, _TmpChk> makeCFString(std::string_view utf8) {
    return Ref<const __CFString, CFRelease, _TmpChk>(CFStringCreateWithBytes(
        nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()), kCFStringEncodingUTF8, false));
}

void openUrl(const std::string& url) {
    Ref<const __CFURL, CFRelease> ref(CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(url.data()),
                                                           CFIndex(url.size()), kCFStringEncodingUTF8, nullptr));
    // Text that does not form a URL is reported as status -50 without a call to the system.
    // Failures are logged, not thrown.
    const OSStatus status = ref ? LSOpenCFURLRef(ref.get(), nullptr) : OSStatus(-50);
    if (status != 0) logger().warn("Could not open {}: {}", url, MacOSException(status).what());
}

} // namespace KRLib

std::ostream& operator<<(std::ostream& out, const std::exception_ptr& e) {
    if (!e) return out << "Unknown exception";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        out << x.what();
        try {
            std::rethrow_if_nested(x);
        } catch (...) {
            // Prints the nested cause through this same operator, so a chain of causes comes out
            // one per line, outermost first.
            out << std::endl << '\t' << std::current_exception();
        }
    } catch (const NSException& x) {
        out << x.name() << ": " << x.reason();
    } catch (...) {
        out << "Unknown exception";
    }
    return out;
}
