/*
 * Follows a resource's identifier from text, number or "res" URL to the stream that reads it.
 * Names are checked for their printed form and for owning their characters, then for what opening
 * them does through ResourceID, VFS and URL. Reading a real resource needs a global bundle with a
 * Resources folder, so the last test copies its own binary into a temporary bundle and runs it
 * there as a second process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "foundation/bundle.h"
#include "foundation/env.h"
#include "foundation/resourceid.h"
#include "foundation/stream.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;
using namespace KRLib;

namespace {

// Makes one read of at most 256 bytes and cuts the string to the count returned, which is enough
// for the short text used here.
std::string readAll(IO::InStream& in) {
    std::string s(256, '\0');
    s.resize(std::size_t(in.read(s.data(), s.size())));
    return s;
}

std::string text(const ResourceID& id) {
    std::ostringstream out;
    out << id;
    return out.str();
}

} // namespace

TEST(ResourceID, NamesNumbersAndUrls) {
    // The leading # marks a name and is not part of it, so the same name with and without it
    // prints alike.
    EXPECT_EQ(text(ResourceID("#default.skin")), "default.skin");
    EXPECT_EQ(text(ResourceID(ResourceID::Value(std::uint32_t(42)))), "42");
    EXPECT_EQ(text(ResourceID::invalid_id), "0");
    const URL res = ResourceID("default.skin").url();
    EXPECT_EQ(res.scheme(), "res");
    EXPECT_EQ(res.ref(), "default.skin");
    const URL url("res:#images/knob.png");
    EXPECT_EQ(text(ResourceID(url)), "images/knob.png");
    EXPECT_THROW(ResourceID(""), std::out_of_range);
}

// A name taken from a view of a longer text (a style sheet's import, say)
// is that view's characters alone, and stays with the ResourceID when the
// text or URL it came from has gone.
TEST(ResourceID, NamesAreTheirViewsCharactersAndOutliveTheirTexts) {
    const std::string sheet = "@import \"#images/knob.png\";\n.knob { color: red; }";
    // The 9 characters of @import, a space and a quote come first, and the name with its # is 16
    // long. The view ends before the closing quote, with no terminator, so reading it as a C
    // string would run on into the style sheet.
    const std::string_view path = std::string_view(sheet).substr(9, 16);
    ASSERT_EQ(path, "#images/knob.png");
    EXPECT_EQ(text(ResourceID(path)), "images/knob.png");
    EXPECT_EQ(ResourceID(path).url().str(), ResourceID("images/knob.png").url().str());

    // The string dies when the lambda returns, so an identifier that kept only the view would be
    // left dangling.
    const ResourceID fromString = [] {
        const std::string name = "#images/a-picture-with-a-long-name.png";
        return ResourceID(std::string_view(name));
    }();
    EXPECT_EQ(text(fromString), "images/a-picture-with-a-long-name.png");
    // The URL is a temporary that is gone after this statement, before the text is read through a
    // copy.
    const ResourceID fromUrl(URL("res:#images/another-picture-with-a-long-name.png"));
    const ResourceID copy = fromUrl;
    EXPECT_EQ(text(copy), "images/another-picture-with-a-long-name.png");
    EXPECT_EQ(copy.url().str(), ResourceID("images/another-picture-with-a-long-name.png").url().str());
}

TEST(ResourceID, NumbersCannotBeOpened) {
    try {
        ResourceID(ResourceID::Value(std::uint32_t(42))).open();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can only handle 'char*' resources");
        // The failed access to the variant, which holds a number and not a name, is kept as the
        // nested exception.
        EXPECT_THROW(std::rethrow_if_nested(e), std::bad_variant_access);
    }
}

TEST(ResourceID, ResItemsAreReadOnlyFiles) {
    // The escapes are decoded in the name: %2F becomes the slash and %20 the space. Opening the
    // item does not look for the file, which need not exist.
    auto item = VFS::open(URL("res:#%2Fdefault%20dark.skin"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "/default dark.skin");
    EXPECT_EQ(item->type(), VFS::RegularFile);
    EXPECT_EQ(item->size(), 0u);
    EXPECT_TRUE(item->list().empty());
    EXPECT_THROW(item->remove(), std::runtime_error);
    EXPECT_THROW(item->output(), std::runtime_error);
    auto digits = VFS::open(URL("res:#42"));
    // Digits from a URL fail with a runtime_error, as numbers do, and not with the
    // invalid_argument of a name that cannot be located.
    EXPECT_THROW(digits->input(), std::runtime_error);
    EXPECT_THROW(VFS::open(URL("res:#/"))->input(), std::invalid_argument);
}

// Runs this test binary again from inside a bundle folder, where the global
// bundle is that folder, so a "res" URL reaches its Resources.
TEST(ResourceID, ResUrlsOpenFilesOfTheBundlesResources) {
    // The variable is set only for the second process, which takes this branch and does the real
    // checks.
    if (EnvVar("QX_INNER_BUNDLE_RUN")) {
        // Three steps up from the binary pass MacOS and Contents and reach the bundle folder. The
        // module location below is one step further, the folder that contains the bundle.
        EXPECT_EQ(Bundle::globalBundle().path().path(), fs::path(modulepath()).parent_path().parent_path().parent_path().string());
        auto in = URL("res:#%2Fhello.txt").input();
        EXPECT_EQ(readAll(*in), "hello from Resources");
        auto direct = ResourceID("#hello.txt").open();
        EXPECT_EQ(readAll(*direct), "hello from Resources");
        try {
            ResourceID("missing.txt").open();
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Could not locate resource: missing.txt");
        }
        EXPECT_EQ(moduleLocation(), fs::path(modulepath()).parent_path().parent_path().parent_path().parent_path().string());
        // Without this return the inner run would go on to build a bundle and start yet another
        // copy.
        return;
    }
    qxtest::TempDir dir;
    const fs::path bundle = dir / "T.component";
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(bundle / "Contents/Resources");
    qxtest::writeFile(bundle / "Contents/Resources/hello.txt", "hello from Resources");
    fs::copy_file(modulepath(), bundle / "Contents/MacOS/T");
    ::setenv("QX_INNER_BUNDLE_RUN", "1", 1);
    std::string out;
    // The filter limits the second process to this one test, so the name in it must change
    // together with the test's name.
    const int rc = qxtest::runCommand({(bundle / "Contents/MacOS/T").string(),
                                       "--gtest_filter=ResourceID.ResUrlsOpenFilesOfTheBundlesResources"}, &out);
    ::unsetenv("QX_INNER_BUNDLE_RUN");
    EXPECT_EQ(rc, 0) << out;
    // A filter that matches nothing can also exit with 0, so the output must show that one test
    // did run.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}
