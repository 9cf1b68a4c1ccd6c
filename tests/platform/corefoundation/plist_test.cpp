#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/platform/corefoundation/cftest.h"
#include "tests/support/testenv.h"

namespace {

CFPropertyListRef parse(const std::string& xml, CFErrorRef* error = nullptr, CFOptionFlags options = 0) {
    CFHold<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), CFIndex(xml.size())));
    return CFPropertyListCreateWithData(nullptr, data, options, nullptr, error);
}

std::string bytesOf(CFDataRef d) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), std::size_t(CFDataGetLength(d)));
}

// The class-info state in miniature: every kind of value the host keeps.
CFMutableDictionaryRef sampleState() {
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const int version = 196615;
    CFHold<CFNumberRef> v(CFNumberCreate(nullptr, kCFNumberIntType, &version));
    const double gain = -0.5;
    CFHold<CFNumberRef> g(CFNumberCreate(nullptr, kCFNumberDoubleType, &gain));
    const UInt8 raw[] = {0, 1, 2, 0xFF, 'x'};
    CFHold<CFDataRef> data(CFDataCreate(nullptr, raw, sizeof raw));
    const void* items[] = {CFSTR("a & <b>"), kCFBooleanTrue};
    CFHold<CFArrayRef> list(CFArrayCreate(nullptr, items, 2, &kCFTypeArrayCallBacks));
    CFHold<CFStringRef> name(CFStringCreateWithCString(nullptr, "Quillo \xC3\xA9", kCFStringEncodingUTF8));
    CFDictionarySetValue(d, CFSTR("version"), v);
    CFDictionarySetValue(d, CFSTR("gain"), g);
    CFDictionarySetValue(d, CFSTR("data"), data);
    CFDictionarySetValue(d, CFSTR("list"), list);
    CFDictionarySetValue(d, CFSTR("name"), name);
    return d;
}

// Base64 one group at a time, the plain way, to check the reader and the
// writer against.
constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
std::string base64(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? std::uint32_t(static_cast<unsigned char>(bytes[i + k])) : 0u);
        for (std::size_t k = 0; k < 4; ++k) text += k <= n ? base64Alphabet[group >> (18 - 6 * k) & 63] : '=';
    }
    return text;
}

} // namespace

TEST(CFPropertyList, WhatWeWriteReadsBackEqual) {
    CFHold<CFMutableDictionaryRef> state(sampleState());
    CFHold<CFDataRef> xml(CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    ASSERT_TRUE(xml.get());
    CFHold<CFPropertyListRef> back(parse(bytesOf(xml)));
    ASSERT_TRUE(back.get());
    EXPECT_TRUE(CFEqual(back, state));
}

// Outside reference: Python's plistlib reads what we write, and we read what it writes.
TEST(CFPropertyList, AgreesWithPythonPlistlib) {
    qxtest::TempDir dir;
    CFHold<CFMutableDictionaryRef> state(sampleState());
    CFHold<CFDataRef> xml(CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    qxtest::writeFile(dir / "ours.plist", bytesOf(xml));
    std::string out;
    ASSERT_EQ(qxtest::runCommand({"python3", "-c",
                                  "import plistlib,sys\n"
                                  "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                  "print(d['version'], d['gain'], list(d['data']), d['list'], d['name'])\n"
                                  "d['written']=[1.25,-7,{'k':b'\\x00\\x10'},False]\n"
                                  "plistlib.dump(d,open(sys.argv[2],'wb'))\n",
                                  (dir / "ours.plist").string(), (dir / "theirs.plist").string()},
                                 &out),
              0);
    EXPECT_EQ(out, "196615 -0.5 [0, 1, 2, 255, 120] ['a & <b>', True] Quillo \xC3\xA9\n");

    CFHold<CFPropertyListRef> theirs(parse(qxtest::readFile(dir / "theirs.plist")));
    ASSERT_TRUE(theirs.get());
    auto dict = static_cast<CFDictionaryRef>(theirs.get());
    auto written = static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("written")));
    ASSERT_EQ(CFArrayGetCount(written), 4);
    double d = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(written, 0)), kCFNumberDoubleType, &d);
    EXPECT_EQ(d, 1.25);
    int i = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(written, 1)), kCFNumberIntType, &i);
    EXPECT_EQ(i, -7);
    auto inner = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(written, 2));
    EXPECT_EQ(bytesOf(static_cast<CFDataRef>(CFDictionaryGetValue(inner, CFSTR("k")))), std::string("\0\x10", 2));
    EXPECT_EQ(CFArrayGetValueAtIndex(written, 3), kCFBooleanFalse);
    CFMutableDictionaryRef withoutWritten = CFDictionaryCreateMutableCopy(nullptr, 0, dict);
    CFDictionaryRemoveValue(withoutWritten, CFSTR("written"));
    EXPECT_TRUE(CFEqual(withoutWritten, state));
    CFRelease(withoutWritten);
}

TEST(CFPropertyList, BadDocumentsGiveAnErrorNotAValue) {
    const char* cases[] = {
        "",
        "not xml",
        "bplist00\x01\x02",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string><string>b</string></dict></plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><unknown/></plist>",
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>",
        "<!DOCTYPE plist SYSTEM \"http://127.0.0.1:1/none.dtd\"><plist><string>&ext;</string></plist>",
    };
    for (const char* text : cases) {
        CFErrorRef error = nullptr;
        CFPropertyListRef p = parse(text, &error);
        EXPECT_EQ(p, nullptr) << text;
        ASSERT_NE(error, nullptr) << text;
        EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListReadCorruptError);
        CFRelease(error);
    }
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    CFErrorRef error = nullptr;
    EXPECT_EQ(parse("<plist>" + deep + "</plist>", &error), nullptr);
    if (error) CFRelease(error);
}

// Text that XML holds only as a character reference is written as one, and
// characters it cannot hold at all (the controls other than tab and the
// line breaks) are written as U+FFFD: a string or key holding them still
// leaves a document that reads back, as do documents that hold them raw.
TEST(CFPropertyList, StringsWithControlCharactersReadBack) {
    struct Case {
        std::string written, read;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"a\rb", "a\rb"},
        {"line\r\nnext\r", "line\r\nnext\r"},
        {"tab\tand\nnew line", "tab\tand\nnew line"},
        {"pad\x01", "pad" + replacement},
        {std::string("nul\0here", 8), "nul" + replacement + "here"},
        {"\x1f\x0b\x0c\x7f", replacement + replacement + replacement + "\x7f"},
    };
    for (auto const& c : cases) {
        CFHold<CFStringRef> text(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.written.data()),
                                                         CFIndex(c.written.size()), kCFStringEncodingUTF8, false));
        CFHold<CFMutableDictionaryRef> dict(
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(dict, text, text);
        CFHold<CFDataRef> xml(CFPropertyListCreateData(nullptr, dict, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
        ASSERT_TRUE(xml.get());
        CFErrorRef error = nullptr;
        CFHold<CFPropertyListRef> back(parse(bytesOf(xml), &error));
        ASSERT_NE(back.get(), nullptr) << c.written;
        ASSERT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(back.get())), 1);
        const void* key = nullptr;
        const void* value = nullptr;
        CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(back.get()), &key, &value);
        EXPECT_EQ(utf8(static_cast<CFStringRef>(key)), c.read) << c.written;
        EXPECT_EQ(utf8(static_cast<CFStringRef>(value)), c.read) << c.written;
        // The same text raw in the document, as other writers leave it.
        std::string raw;
        for (char ch : c.written) {
            if (ch == '\r') raw += "&#13;";
            else raw += ch;
        }
        CFHold<CFPropertyListRef> other(parse("<plist><dict><key>" + raw + "</key><string>" + raw + "</string></dict></plist>"));
        ASSERT_NE(other.get(), nullptr) << c.written;
        CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(other.get()), &key, &value);
        EXPECT_EQ(utf8(static_cast<CFStringRef>(key)), c.read) << c.written;
        EXPECT_EQ(utf8(static_cast<CFStringRef>(value)), c.read) << c.written;
    }
    // Data holds no such character anywhere, raw or not.
    CFErrorRef error = nullptr;
    EXPECT_EQ(parse("<plist><array><string>\x01</string><data>QUJD\x01</data></array></plist>", &error), nullptr);
    EXPECT_NE(error, nullptr);
    if (error) CFRelease(error);
}

// Data as other writers lay it out: lines of any length, blanks inside a
// group of four, padding or none; text after the padding is refused.
TEST(CFPropertyList, DataReadsWhateverTheLayout) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case good[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"QUJDREVG", "ABCDEF"},
        {"QUJD\nREVG\n", "ABCDEF"},
        {"  Q U\tJ\r\nD  ", "ABC"},
        {"QUJDRA==", "ABCD"},
        {"QUJDREU=", "ABCDE"},
        {"QUJDRA", "ABCD"},
        {"QUJDRA= =\n", "ABCD"},
        {"AAEC/+8A", std::string("\x00\x01\x02\xff\xef\x00", 6)},
        {"QUJ DREVG QUJD", "ABCDEFABC"},
        // Comments and CDATA sections cut the text into several nodes.
        {"QUJD<!-- a comment -->REVG", "ABCDEF"},
        {"QU<!-- a comment -->JDRA==", "ABCD"},
        {"Q<![CDATA[UJDR]]>EVG", "ABCDEF"},
        {"QUJDRA=<!-- x -->=", "ABCD"},
        // A character reference stands for its character.
        {"QUJ&#68;REVG", "ABCDEF"},
    };
    // The plain opening tag has its text decoded from the document itself;
    // any other opening has it decoded as the parser hands it over.
    for (const char* open : {"<data>", "<data >"}) {
        for (auto const& c : good) {
            CFHold<CFPropertyListRef> p(parse(std::string("<plist>") + open + c.text + "</data></plist>"));
            ASSERT_NE(p.get(), nullptr) << open << c.text;
            ASSERT_EQ(CFGetTypeID(p.get()), CFDataGetTypeID()) << open << c.text;
            EXPECT_EQ(bytesOf(static_cast<CFDataRef>(p.get())), c.bytes) << open << c.text;
        }
        for (const char* text : {"QUJD@", "QUJDREVG-", "QQ==QUJD", "QUJD=QUJD", "QUJDRA==\nQQ", "QU*D", "QQ==<!-- x -->QQ",
                                 "QUJD<x/>REVG", "QUJD&amp;", "QUJD\xc3\xa9", "QUJD\x01", "QUJD"}) {
            // The last one never ends its element.
            const std::string close = std::string_view(text) == "QUJD" ? "</plist>" : "</data></plist>";
            CFErrorRef error = nullptr;
            EXPECT_EQ(parse(std::string("<plist>") + open + text + close, &error), nullptr) << open << text;
            EXPECT_NE(error, nullptr) << open << text;
            if (error) CFRelease(error);
        }
    }
}

// Texts long enough to be decoded many characters at a time: every sextet at
// every place of a run reads as a plain decoder reads it, a blank anywhere
// changes nothing, and each character beside the sextets' ranges, or past
// them, is refused wherever it stands.
TEST(CFPropertyList, LongDataReadsEverySextetAndRefusesEveryOtherCharacterAnywhere) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t r = 0; r < 16; ++r) text += alphabet.substr(r) + alphabet.substr(0, r);
    std::string expected;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) group = group << 6 | std::uint32_t(alphabet.find(text[i + k]));
        for (int shift : {16, 8, 0}) expected += char(group >> shift & 0xFF);
    }
    auto read = [](const std::string& data) -> std::optional<std::string> {
        CFErrorRef error = nullptr;
        CFHold<CFPropertyListRef> p(parse("<plist><data>" + data + "</data></plist>", &error));
        if (error) CFRelease(error);
        if (!p.get()) return std::nullopt;
        return bytesOf(static_cast<CFDataRef>(p.get()));
    };
    EXPECT_EQ(read(text), expected);
    for (std::size_t at = 0; at < 40; ++at) {
        std::string spaced = text;
        spaced.insert(at, at % 2 ? "\n\t" : " ");
        EXPECT_EQ(read(spaced), expected) << "blank at " << at;
        for (const char bad : {'@', '[', '`', '{', ',', '.', ':', '-', '*', '!', '~', '\x7f', '='}) {
            std::string refused = text;
            refused[at] = bad;
            EXPECT_EQ(read(refused), std::nullopt) << int(bad) << " at " << at;
        }
    }
    // Bytes from 0x80 on, which a signed comparison takes for negative,
    // written as characters in the document's encoding.
    for (const char* other : {"\xc2\x80", "\xc3\xbf", "\xe2\x82\xac"}) {
        std::string refused = text;
        refused.replace(21, 1, other);
        EXPECT_EQ(read(refused), std::nullopt) << other;
    }
}

// Every length of data, so every remainder of its blocks and groups of four
// (with padding, without, and the text cut into lines of the writer's
// width), reads back the bytes an encoder written here made; and every
// other printable character, at every place of the first three blocks of
// 32 characters, is refused.
TEST(CFPropertyList, DataOfEveryLengthReadsBackAndAStrayCharacterIsRefusedAtEveryPlace) {
    const std::string alphabet(base64Alphabet);
    const auto encode = base64;
    auto read = [](const std::string& data) -> std::optional<std::string> {
        CFErrorRef error = nullptr;
        CFHold<CFPropertyListRef> p(parse("<plist><data>" + data + "</data></plist>", &error));
        if (error) CFRelease(error);
        if (!p.get()) return std::nullopt;
        return bytesOf(static_cast<CFDataRef>(p.get()));
    };
    std::string bytes;
    for (std::size_t length = 0; length <= 200; ++length) {
        SCOPED_TRACE(length);
        const std::string text = encode(bytes);
        EXPECT_EQ(read(text), bytes);
        std::string unpadded = text;
        while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
        EXPECT_EQ(read(unpadded), bytes);
        std::string lines = "\n";
        for (std::size_t i = 0; i < text.size(); i += 76) lines += "\t" + text.substr(i, 76) + "\n";
        EXPECT_EQ(read(lines), bytes);
        bytes += char(length * 167 + 13);
    }
    const std::string text = encode(bytes);
    ASSERT_GT(text.size(), 96u);
    for (int c = 0x21; c < 0x7F; ++c) {
        if (alphabet.find(char(c)) != std::string::npos || c == '<' || c == '&') continue;
        for (std::size_t at = 0; at < 96; ++at) {
            std::string refused = text;
            refused[at] = char(c);
            EXPECT_EQ(read(refused), std::nullopt) << char(c) << " at " << at;
        }
    }
}

// The writer lays data out as the platform does: after "<data>", lines of
// 76 characters, each indented to the value's depth, then "</data>" at that
// depth. Every length, so every remainder of a line and of a group, top
// level and inside a dictionary.
TEST(CFPropertyList, DataOfEveryLengthIsWrittenInIndentedLinesOf76) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    auto layout = [](const std::string& text, const std::string& tabs) {
        std::string lines = tabs + "<data>\n";
        for (std::size_t i = 0; i < text.size(); i += 76) lines += tabs + text.substr(i, 76) + "\n";
        return lines + tabs + "</data>\n";
    };
    std::string bytes;
    for (std::size_t length = 0; length <= 240; ++length) {
        SCOPED_TRACE(length);
        CFHold<CFDataRef> data(
            CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size())));
        CFHold<CFDataRef> top(CFPropertyListCreateData(nullptr, data, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
        ASSERT_TRUE(top.get());
        EXPECT_EQ(bytesOf(top), head + layout(base64(bytes), "") + "</plist>\n");
        const void* keys[] = {CFSTR("data")};
        const void* values[] = {data.get()};
        CFHold<CFDictionaryRef> dict(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                        &kCFTypeDictionaryValueCallBacks));
        CFHold<CFDataRef> nested(CFPropertyListCreateData(nullptr, dict, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
        ASSERT_TRUE(nested.get());
        EXPECT_EQ(bytesOf(nested),
                  head + "<dict>\n\t<key>data</key>\n" + layout(base64(bytes), "\t") + "</dict>\n</plist>\n");
        bytes += char(length * 167 + 13);
    }
}

TEST(CFPropertyList, ContainersAreMutableOnRequestAndKeysAreSortedWhenWritten) {
    CFHold<CFPropertyListRef> p(parse("<plist><dict><key>b</key><integer>2</integer><key>a</key><real>1.5</real></dict></plist>",
                                      nullptr, kCFPropertyListMutableContainers));
    auto d = static_cast<CFMutableDictionaryRef>(const_cast<void*>(p.get()));
    CFDictionarySetValue(d, CFSTR("c"), kCFBooleanFalse);
    EXPECT_EQ(CFDictionaryGetCount(d), 3);
    CFHold<CFDataRef> xml(CFPropertyListCreateData(nullptr, d, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    const std::string text = bytesOf(xml);
    EXPECT_LT(text.find("<key>a</key>"), text.find("<key>b</key>"));
    EXPECT_NE(text.find("\t<key>c</key>\n\t<false/>\n"), std::string::npos);
    int x = 0;
    CFHold<CFMutableDictionaryRef> bad(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    CFDictionarySetValue(bad, &x, &x);
    CFErrorRef error = nullptr;
    EXPECT_EQ(CFPropertyListCreateData(nullptr, bad, kCFPropertyListXMLFormat_v1_0, 0, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListWriteInvalidError);
    CFRelease(error);
}

// A state holds one large <data>, in the lines the writer lays it out in.
TEST(CFPropertyList, LargeDataReadsBack) {
    std::vector<UInt8> raw((1 << 20) + 2);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = UInt8(i * 2654435761u >> 13);
    CFHold<CFDataRef> data(CFDataCreate(nullptr, raw.data(), CFIndex(raw.size())));
    CFHold<CFDataRef> xml(CFPropertyListCreateData(nullptr, data, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    ASSERT_TRUE(xml.get());
    // As written, and with an opening tag the text is not decoded in place after.
    std::string text = bytesOf(xml);
    for (const bool inPlace : {true, false}) {
        if (!inPlace) text.replace(text.find("<data>"), 6, "<data >");
        CFErrorRef error = nullptr;
        CFHold<CFPropertyListRef> back(parse(text, &error));
        if (error) {
            CFHold<CFStringRef> d(CFErrorCopyDescription(error));
            ADD_FAILURE() << utf8(d);
            CFRelease(error);
        }
        ASSERT_TRUE(back.get());
        EXPECT_TRUE(CFEqual(back, data));
    }
}
