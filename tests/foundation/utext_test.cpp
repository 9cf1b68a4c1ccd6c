#include "foundation/utext.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "tests/support/testenv.h"

using namespace KRLib;
using KRLib::IO::TextEncoding;

namespace {

const std::string Text = "h\xc3\xa9llo w\xc3\xb6rld \xf0\x9f\x8e\xb5 end\nline two\n"; // with U+1F3B5

std::string read_all(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_by_char(std::istream& in) {
    std::string s;
    for (char c; in.get(c);) s.push_back(c);
    return s;
}

// UTF-16 bytes made by iconv from UTF-8 text (a leading U+FEFF becomes the mark).
std::string iconv_to(const std::string& encoding, const std::string& utf8) {
    qxtest::TempDir dir;
    auto src = dir / "src.txt";
    qxtest::writeFile(src, utf8);
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"iconv", "-f", "UTF-8", "-t", encoding, src.string()}, &out), 0);
    return out;
}

} // namespace

TEST(UnicodeFileTest, Utf16FilesFromIconvReadAsSameUtf8) {
    qxtest::TempDir dir;
    struct Case { const char* encoding; unsigned char first; };
    for (Case c : {Case{"UTF-16LE", 0xFF}, Case{"UTF-16BE", 0xFE}}) {
        std::string bytes = iconv_to(c.encoding, "\xef\xbb\xbf" + Text);
        ASSERT_EQ(static_cast<unsigned char>(bytes[0]), c.first);
        auto path = (dir / (std::string(c.encoding) + ".txt")).string();
        qxtest::writeFile(path, bytes);
        ucifstream in(path);
        ASSERT_TRUE(in.is_open());
        EXPECT_EQ(in.encoding(), TextEncoding::UTF16);
        EXPECT_EQ(read_all(in), Text) << c.encoding;
        ucifstream again(path);
        EXPECT_EQ(read_by_char(again), Text) << c.encoding;
    }
}

TEST(UnicodeFileTest, MarksAndUnmarkedStarts) {
    struct Case { std::string bytes; std::string text; TextEncoding encoding; };
    const Case cases[] = {
        {"\xef\xbb\xbf" "a", "a", TextEncoding::UTF8},
        {"\xef\xbb" "xy", "\xef\xbb" "xy", TextEncoding::Unchanged},
        {"\xfe" "abc", "\xfe" "abc", TextEncoding::Unchanged},
        {"plain", "plain", TextEncoding::Unchanged},
        {"", "", TextEncoding::Unchanged},
    };
    for (const Case& c : cases) {
        IO::ByteInStream bytes(c.bytes.data(), c.bytes.size());
        IO::ucinstream in(bytes);
        EXPECT_EQ(in.encoding(), c.encoding);
        EXPECT_EQ(read_all(in), c.text);
    }
}

TEST(UnicodeFileTest, InvalidUtf16EndsInput) {
    std::string bytes("\xff\xfe" "a\0" "\x00\xdc" "b\0", 8); // lone low surrogate
    IO::ByteInStream s(bytes.data(), bytes.size());
    IO::ucinstream in(s);
    EXPECT_EQ(read_all(in), "a");
    std::string odd("\xfe\xff\0a\0", 5); // a half unit at the end
    IO::ByteInStream s2(odd.data(), odd.size());
    IO::ucinstream in2(s2);
    EXPECT_EQ(read_all(in2), "a");
}

TEST(UnicodeFileTest, ConvertingStreamReturnsToReportedPositions) {
    std::string bytes = iconv_to("UTF-16LE", "\xef\xbb\xbf" + Text);
    IO::ByteInStream s(bytes.data(), bytes.size());
    IO::ucinstream in(s);
    std::string head(13, '\0');
    in.read(head.data(), 13); // stops inside the four bytes of U+1F3B5
    auto pos = in.tellg();
    std::string rest = read_all(in);
    EXPECT_EQ(head + rest, Text);
    in.clear();
    in.seekg(pos);
    EXPECT_EQ(read_all(in), rest);
}

TEST(UnicodeFileTest, LinesOverByteStreamKeepLibraryPositionInStep) {
    std::string bytes = "first\nsecond\nthird";
    IO::ByteInStream s(bytes.data(), bytes.size());
    {
        IO::ucinstream in(s);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "first");
    }
    EXPECT_EQ(s.position(), 6);
}

TEST(UnicodeFileTest, WritersPutUtf8Mark) {
    qxtest::TempDir dir;
    auto path = (dir / "x.txt").string();
    {
        ucofstream out(path);
        out << 'x';
    }
    EXPECT_EQ(qxtest::readFile(path), "\xef\xbb\xbfx");

    IO::ByteStream bytes;
    {
        IO::ucoutstream out(bytes, true);
        std::string big(5000, 'z');
        out << "a=" << 1 << std::endl << big;
    }
    std::string written(bytes.data().begin(), bytes.data().end());
    EXPECT_EQ(written, "\xef\xbb\xbf" "a=1\n" + std::string(5000, 'z'));

    IO::ByteStream plain;
    { IO::ucoutstream out(plain, false); out << "t"; }
    EXPECT_EQ(plain.data().size(), 1u);
}

TEST(UnicodeFileTest, MissingFileLeavesFailState) {
    qxtest::TempDir dir;
    ucifstream in((dir / "none.txt").string());
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(in.fail());
}

TEST(UnicodeFileTest, LargeUtf8FileReadsAcrossBuffersAndSeeks) {
    qxtest::TempDir dir;
    auto path = (dir / "big.txt").string();
    std::string body;
    for (int i = 0; i < 3000; ++i) body += "line " + std::to_string(i) + "\n";
    qxtest::writeFile(path, "\xef\xbb\xbf" + body);
    ucifstream in(path);
    EXPECT_EQ(in.encoding(), TextEncoding::UTF8);
    std::string line;
    int n = 0;
    std::streampos at;
    while (std::getline(in, line)) {
        ASSERT_EQ(line, "line " + std::to_string(n));
        if (++n == 1500) at = in.tellg();
    }
    EXPECT_EQ(n, 3000);
    in.clear();
    in.seekg(at);
    std::getline(in, line);
    EXPECT_EQ(line, "line 1500");
}
