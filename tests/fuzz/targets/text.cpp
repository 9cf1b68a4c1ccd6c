// The text conversions: transcoding between UTF-8, UTF-16 and UTF-32,
// values read from text by their input operators, and text streams that
// detect UTF-8 or UTF-16 by their byte-order mark.
#include <cstring>
#include <exception>
#include <string>

#include "foundation/stream.h"
#include "foundation/ustring.h"
#include "foundation/utext.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

template <class T>
void convertText(const std::string& text) {
    // The value is initialised first, and what is used is the result of the conversion, so text
    // that does not parse is an ordinary outcome here.
    T value{};
    qxfuzz::use(KRLib::try_lexical_convert(value, text));
}

void transcode(const std::uint8_t* data, std::size_t size) {
    const std::string utf8(qxfuzz::text(data, size));
    const KRLib::tstring<char16_t> utf16(utf8);
    const KRLib::tstring<char32_t> utf32(utf8);
    // Both wide forms go back to UTF-8 here, and the next line converts them into each other.
    qxfuzz::use(KRLib::tstring<char>(utf16).size() + KRLib::tstring<char>(utf32).size());
    qxfuzz::use(KRLib::tstring<char32_t>(utf16).size() + KRLib::tstring<char16_t>(utf32).size());
    // The same bytes taken as UTF-16 and UTF-32 units.
    std::u16string units16(size / 2, u'\0');
    // Units are copied and not read through a cast pointer, because the input need not be aligned
    // for them. The division drops a partial unit: 7 bytes give three 16-bit units and one 32-bit
    // unit. With no units the copy is skipped, as the data pointer may then be null.
    if (!units16.empty()) std::memcpy(units16.data(), data, units16.size() * 2);
    std::u32string units32(size / 4, U'\0');
    if (!units32.empty()) std::memcpy(units32.data(), data, units32.size() * 4);
    qxfuzz::use(KRLib::tstring<char>(units16).size() + KRLib::tstring<char>(units32).size());
    qxfuzz::use(KRLib::tstring<char32_t>(units16).size() + KRLib::tstring<char16_t>(units32).size());
}

void readLines(const std::uint8_t* data, std::size_t size) {
    KRLib::IO::ByteInStream in(data, size);
    KRLib::IO::ucinstream text(in);
    std::string line;
    std::size_t total = 0;
    // Each line is tried as every type below, whatever the earlier conversions gave.
    while (std::getline(text, line)) {
        total += line.size();
        convertText<int>(line);
        convertText<unsigned>(line);
        convertText<long long>(line);
        convertText<double>(line);
        convertText<float>(line);
        convertText<bool>(line);
        // This type is an unsigned char, which standard input operators read as a single character
        // and not as a number.
        convertText<std::uint8_t>(line);
    }
    qxfuzz::use(total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both steps share one try, so an exception while transcoding also skips the line reading.
    try {
        transcode(data, size);
        readLines(data, size);
    } catch (const std::exception&) {
    }
    return 0;
}
