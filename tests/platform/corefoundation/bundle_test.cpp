/*
 * Runs the CFBundle calls against bundle folders made in a temporary directory. TempBundle writes
 * the plist, two resources and, if the plug-in module was built, a copy of it as the executable;
 * its open() then turns the folder into a CFBundle. The tests read the identifier and version,
 * look up resources and load functions by name. Only the function lookup needs the module, and it
 * skips itself without one. The last test goes without TempBundle and uses a missing folder and an
 * empty one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/corefoundation/cftest.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace {

// A bundle folder whose executable is a copy of the built plug-in module.
struct TempBundle {
    // Declared before root, whose initialiser already uses it.
    qxtest::TempDir dir;
    fs::path root = dir / "Sample.bundle";
    explicit TempBundle(const std::string& version) {
        fs::create_directories(root / "Contents" / "MacOS");
        fs::create_directories(root / "Contents" / "Resources" / "skins");
        // CFBundleExecutable says Sample, so the module has to be copied under that name below.
        // The version is the one value that differs between tests.
        qxtest::writeFile(root / "Contents" / "Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\"><dict>"
                          "<key>CFBundleExecutable</key><string>Sample</string>"
                          "<key>CFBundleIdentifier</key><string>audio.quillo.Sample</string>"
                          "<key>CFBundleVersion</key><string>" + version + "</string>"
                          "</dict></plist>\n");
        qxtest::writeFile(root / "Contents" / "Resources" / "default.skin", "skin");
        qxtest::writeFile(root / "Contents" / "Resources" / "skins" / "dark.skin", "dark");
        const fs::path module = fs::path(QX_BUNDLE_DIR) / "Contents" / "MacOS" / "Quillo";
        if (fs::exists(module)) fs::copy_file(module, root / "Contents" / "MacOS" / "Sample");
    }
    CFBundleRef open() const {
        CFHold<CFStringRef> p(CFStringCreateWithCString(nullptr, root.c_str(), kCFStringEncodingUTF8));
        CFHold<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true));
        // Follows the Create rule: the caller owns the bundle and has to release it, here by
        // putting it in a CFHold.
        return CFBundleCreate(nullptr, url);
    }
};

std::string pathOf(CFURLRef url) {
    CFHold<CFStringRef> p(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    return utf8(p);
}

} // namespace

TEST(CFBundle, ReadsInfoPlistAndFindsResources) {
    TempBundle tb("1.1.1");
    CFHold<CFBundleRef> b(tb.open());
    ASSERT_TRUE(b.get());
    EXPECT_EQ(utf8(CFBundleGetIdentifier(b)), "audio.quillo.Sample");
    // The packed form of 1.1.1: 01 for the major number, one hex digit each for minor and fix,
    // then 80 for a final release and 00.
    EXPECT_EQ(CFBundleGetVersionNumber(b), 0x01118000u);
    CFHold<CFURLRef> res(CFBundleCopyResourceURL(b, CFSTR("default"), CFSTR("skin"), nullptr));
    ASSERT_TRUE(res.get());
    EXPECT_EQ(pathOf(res), (tb.root / "Contents/Resources/default.skin").string());
    // Here the extension is part of the name and the type is null; the last argument names the
    // subfolder of Resources.
    CFHold<CFURLRef> sub(CFBundleCopyResourceURL(b, CFSTR("dark.skin"), nullptr, CFSTR("skins")));
    EXPECT_TRUE(sub.get());
    EXPECT_EQ(CFBundleCopyResourceURL(b, CFSTR("missing.skin"), nullptr, nullptr), nullptr);
    // Contents/Info.plist does exist one level above Resources, so null means that a name may not
    // climb out of the folder.
    EXPECT_EQ(CFBundleCopyResourceURL(b, CFSTR("../Info.plist"), nullptr, nullptr), nullptr);
    CFHold<CFURLRef> dir(CFBundleCopyResourcesDirectoryURL(b));
    EXPECT_EQ(pathOf(dir), (tb.root / "Contents/Resources").string());
}

TEST(CFBundle, LooksUpNamedFunctionsOfItsExecutable) {
    TempBundle tb("2");
    if (!fs::exists(tb.root / "Contents/MacOS/Sample")) GTEST_SKIP() << "plug-in module not built";
    CFHold<CFBundleRef> b(tb.open());
    // The order matters: opening the bundle loads no code, and the first lookup below does.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(b));
    EXPECT_NE(CFBundleGetFunctionPointerForName(b, CFSTR("AUFactory")), nullptr);
    EXPECT_TRUE(CFBundleIsExecutableLoaded(b));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(b, CFSTR("NoSuchFunction")), nullptr);
    // A lone "2" counts as 2.0.0, so the minor and fix digits are 0.
    EXPECT_EQ(CFBundleGetVersionNumber(b), 0x02008000u);
}

TEST(CFBundle, MissingFoldersOpenNothingAndMissingPlistsGiveEmptyInfo) {
    qxtest::TempDir dir;
    CFHold<CFStringRef> p(CFStringCreateWithCString(nullptr, (dir / "none").c_str(), kCFStringEncodingUTF8));
    CFHold<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true));
    EXPECT_EQ(CFBundleCreate(nullptr, url), nullptr);
    CFHold<CFStringRef> q(CFStringCreateWithCString(nullptr, dir.path().c_str(), kCFStringEncodingUTF8));
    CFHold<CFURLRef> url2(CFURLCreateWithFileSystemPath(nullptr, q, kCFURLPOSIXPathStyle, true));
    CFHold<CFBundleRef> b(CFBundleCreate(nullptr, url2));
    // A folder that exists opens even without a plist; its info dictionary is then empty, not
    // null, and the version is 0.
    ASSERT_TRUE(b.get());
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(b)), 0);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(b, CFSTR("AUFactory")), nullptr);
    EXPECT_EQ(CFBundleGetVersionNumber(b), 0u);
}
