/*
 * Covers the path from a module's file name to its bundle folder and on to the product data read
 * from the Info.plist in it. The ProductInfo tests build a Bundle and hand it to ProductInfo, once
 * over a small plist written to a temporary folder and once over the built bundle named by
 * QX_BUNDLE_DIR.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/bundle.h"
#include "foundation/productinfo.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;
using namespace KRLib;

// A path is cut only when a module name follows Contents/MacOS and a folder comes before it. The
// other cases come back unchanged: no such folders, no file name after the slash, nothing in front
// of Contents, and MacOSX, which only begins like MacOS.
TEST(Bundle, PathIsThreeLevelsUpOnlyInsideContentsMacOS) {
    struct Case {
        const char* module;
        const char* bundle;
    } cases[] = {
        {"/x/Quillo.component/Contents/MacOS/Quillo", "/x/Quillo.component"},
        {"/x/bin/qxhost", "/x/bin/qxhost"},
        {"/x/Contents/MacOS/", "/x/Contents/MacOS/"},
        {"Contents/MacOS/Quillo", "Contents/MacOS/Quillo"},
        {"/x/Quillo.component/Contents/MacOSX/Quillo", "/x/Quillo.component/Contents/MacOSX/Quillo"},
    };
    for (const auto& c : cases) EXPECT_EQ(Bundle::bundlePath(c.module), c.bundle) << c.module;
}

TEST(Bundle, OpensAFolderAndRefusesAMissingOne) {
    qxtest::TempDir dir;
    fs::create_directories(dir / "A.bundle/Contents/Resources");
    const Bundle b((dir / "A.bundle").string());
    EXPECT_EQ(b.path().path(), (dir / "A.bundle").string());
    EXPECT_EQ(b.resources().path(), (dir / "A.bundle/Contents/Resources").string());
    try {
        Bundle none((dir / "none").string());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "could not open bundle " + (dir / "none").string());
    }
}

TEST(ProductInfo, ReadsTheBundleLevelKeys) {
    qxtest::TempDir dir;
    fs::create_directories(dir / "P.bundle/Contents");
    qxtest::writeFile(dir / "P.bundle/Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                      "<key>CFBundleName</key><string>Tiny</string>"
                      "<key>CFBundleDisplayName</key><string>Tiny Sampler</string>"
                      "<key>CFBundleShortVersionString</key><string>1.2</string>"
                      "<key>CFBundleVersion</key><string>1441</string>"
                      "<key>CFBundleSignature</key><string>Tnys</string>"
                      "<key>vendortag</key><string>Ab</string>"
                      "<key>productuuid</key><string>00010203-0405-0607-0809-0a0b0c0d0e0f</string>"
                      "</dict></plist>");
    const ProductInfo p{Bundle((dir / "P.bundle").string())};
    EXPECT_EQ(p.name, "Tiny");
    EXPECT_EQ(p.displayName, "Tiny Sampler");
    EXPECT_EQ(p.vendor, "");
    // The bundle version counts minutes, and build packs days above minutes of the day: 1441 is 1
    // day of 1440 minutes plus 1 minute. The same pair ends versionText as "1.1".
    EXPECT_EQ(p.build, (1u << 16) | 1u);
    EXPECT_EQ(p.versionText, "1.2 1.1");
    EXPECT_EQ(p.major, 1);
    EXPECT_EQ(p.minor, 2);
    EXPECT_EQ(p.patch, 0);
    // Four characters are packed with the first in the highest byte: T, n, y, s are 54, 6e, 79,
    // 73.
    EXPECT_EQ(p.subtype, 0x546e7973u);
    // A tag shorter than four characters fills the high bytes and leaves the rest zero.
    EXPECT_EQ(p.manufacturer, 0x41620000u);
    EXPECT_EQ(p.uuid.str(), "00010203-0405-0607-0809-0a0b0c0d0e0f");
}

TEST(ProductInfo, OfTheBuiltBundleTakesTheAudioComponentEntry) {
    if (!fs::exists(fs::path(QX_BUNDLE_DIR) / "Contents/Info.plist")) GTEST_SKIP() << "bundle not built";
    const ProductInfo p{Bundle(QX_BUNDLE_DIR)};
    EXPECT_EQ(p.name, "Quillo");
    EXPECT_EQ(p.vendor, "Quillo Audio");
    EXPECT_EQ(p.displayName, "Quillo Audio: Quillo");
    EXPECT_EQ(p.major, 3);
    EXPECT_EQ(p.minor, 0);
    EXPECT_EQ(p.patch, 7);
    // Only the start is compared, since the part after the space changes with the build.
    EXPECT_EQ(p.versionText.rfind("3.0.7 ", 0), 0u);
    EXPECT_EQ(p.manufacturer, fourCharCode("QxAu"));
    EXPECT_EQ(p.subtype, fourCharCode("Qllo"));
    EXPECT_EQ(p.identifier, "audio.quillo.Quillo");
    EXPECT_GT(p.build >> 16, 9000u); // days since 2001
    // The low half is the minute of the day, so it stays below 24 * 60.
    EXPECT_LT(p.build & 0xFFFF, 1440u);
}
