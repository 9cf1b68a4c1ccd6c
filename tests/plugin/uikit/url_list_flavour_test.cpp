// The URL list format: its wire form, and its conversions with the
// platform's file list.
#include "plugin/uikit/url_list_flavour.h"

#include <gtest/gtest.h>

#include <any>
#include <stdexcept>
#include <string>
#include <vector>

using ZEZuvu::Uix::url_list_flavour;
using URLs = std::vector<KRLib::URL>;
using Paths = std::vector<std::string>;

namespace {

// Built from iterators, so zero bytes inside the text are kept.
KRUi::Bytes bytesOf(std::string const& s) { return KRUi::Bytes(s.begin(), s.end()); }

URLs unpack(KRUi::Bytes const& b) {
    // The range points into b, which has to live until the call returns. A result that is not a
    // URL list makes the cast throw and fails the test.
    return std::any_cast<URLs>(url_list_flavour.unpack(KRUi::ByteRange(b.data(), b.data() + b.size())));
}

std::vector<std::string> texts(URLs const& urls) {
    std::vector<std::string> out;
    for (auto const& u : urls) out.push_back(u.str());
    return out;
}

} // namespace

TEST(URLListFlavour, IsTheOneNamedFormatAndConvertsWithFileLists) {
    EXPECT_EQ(url_list_flavour.name(), "application/x-url-list");
    KRUi::FlavourSet const conv = url_list_flavour.convertibles();
    ASSERT_EQ(conv.size(), 1u);
    EXPECT_TRUE(conv.contains(KRUi::DataFlavour::file_list()));
}

TEST(URLListFlavour, PacksEachTextWithAZeroAfterItAndReadsItBack) {
    URLs const urls{KRLib::URL("file:///a.wav"), KRLib::URL("file:///Samples")};
    KRUi::Bytes const bytes = url_list_flavour.pack(std::any(urls));
    // 13 characters and a zero, then 15 characters and a zero.
    ASSERT_EQ(bytes.size(), 30u);
    std::string expected = "file:///a.wav";
    // The zeros are pushed one at a time because appending a literal would stop at its first zero.
    expected.push_back('\0');
    expected += "file:///Samples";
    expected.push_back('\0');
    EXPECT_EQ(bytes, bytesOf(expected));
    EXPECT_EQ(texts(unpack(bytes)), texts(urls));
    EXPECT_TRUE(url_list_flavour.pack(std::any(URLs{})).empty());
}

TEST(URLListFlavour, UnpackingKeepsEmptyPiecesAndDropsAnUnterminatedTail) {
    struct Case {
        std::string bytes;
        std::vector<std::string> urls;
    };
    // Texts with zeros inside need an explicit length. The last one is 9 + 1 + 9 + 1 + 4 = 24
    // bytes; its final 4 have no zero after them and are dropped. Two zeros in a row enclose an
    // empty piece, which is kept as an empty URL.
    Case const cases[] = {
        {"", {}},
        {"file:///a.wav", {}},
        {std::string("a\0\0b", 4), {"a", ""}},
        {std::string("\0", 1), {""}},
        {std::string("vfs://x/y\0file:///z\0tail", 24), {"vfs://x/y", "file:///z"}},
    };
    // A piece no URL reads from (another program's drag, say) is left out;
    // the pieces around it stay.
    for (std::string const& odd : {std::string("a#b\nc"), std::string("x\ny#\r")}) {
        // The lengths 14 and 15 include the zeros at the ends of the literals, so the odd piece is
        // properly terminated and it is its content that gets it left out.
        std::string const bytes = std::string("file:///a.wav\0", 14) + odd + std::string("\0file:///b.wav\0", 15);
        std::vector<std::string> got;
        EXPECT_NO_THROW(got = texts(unpack(bytesOf(bytes))));
        EXPECT_EQ(got, (std::vector<std::string>{"file:///a.wav", "file:///b.wav"}));
    }
    for (Case const& c : cases) EXPECT_EQ(texts(unpack(bytesOf(c.bytes))), c.urls) << c.bytes;
}

TEST(URLListFlavour, ConvertsFilesBothWaysAndLeavesOtherSchemesOut) {
    auto const& files = KRUi::DataFlavour::file_list();
    // The space in the first path shows whether the escaping done on the way to a URL is undone on
    // the way back.
    URLs const fromFiles = std::any_cast<URLs>(url_list_flavour.from(files, std::any(Paths{"/tmp/a b.wav", "/x/y"})));
    ASSERT_EQ(fromFiles.size(), 2u);
    EXPECT_EQ(fromFiles[0].scheme(), "file");
    EXPECT_EQ(std::any_cast<Paths>(url_list_flavour.to(files, std::any(fromFiles))),
              (Paths{"/tmp/a b.wav", "/x/y"}));

    URLs const mixed{KRLib::URL("sf2:///bank.sf2#Piano"), KRLib::URL("file:///s/kick.wav"),
                     KRLib::URL("resource://skins/x")};
    EXPECT_EQ(std::any_cast<Paths>(url_list_flavour.to(files, std::any(mixed))), (Paths{"/s/kick.wav"}));
    URLs const virtualOnly{KRLib::URL("sf2:///bank.sf2#Piano")};
    // A list without file URLs converts to an empty list, not to an error.
    EXPECT_TRUE(std::any_cast<Paths>(url_list_flavour.to(files, std::any(virtualOnly))).empty());
}

TEST(URLListFlavour, RefusesOtherFormatsAndValuesOfTheWrongType) {
    // Written as a try block because the message is checked as well as the type.
    try {
        url_list_flavour.from(KRUi::DataFlavour::text(), std::any(Paths{}));
        FAIL() << "no error";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Unsupported format");
    }
    EXPECT_THROW(url_list_flavour.to(KRUi::DataFlavour::html(), std::any(URLs{})), std::invalid_argument);
    EXPECT_THROW(url_list_flavour.pack(std::any()), std::bad_any_cast);
    EXPECT_THROW(url_list_flavour.pack(std::any(Paths{})), std::bad_any_cast);
    // The format is a supported one here, so the value's type is what gets refused. to() takes
    // URLs and from() takes paths; both are given the opposite.
    EXPECT_THROW(url_list_flavour.to(KRUi::DataFlavour::file_list(), std::any(Paths{})), std::bad_any_cast);
    EXPECT_THROW(url_list_flavour.from(KRUi::DataFlavour::file_list(), std::any(URLs{})), std::bad_any_cast);
}
