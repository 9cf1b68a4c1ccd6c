/*
 * Checks the built bundle under QX_BUNDLE_DIR: first its layout and property list, then the
 * symbols of its module, once by loading it and once through the output of nm.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "tests/support/testenv.h"

namespace fs = std::filesystem;

TEST(Bundle, IsLaidOutAsAHostExpects) {
    const fs::path contents = fs::path(QX_BUNDLE_DIR) / "Contents";
    EXPECT_TRUE(fs::is_regular_file(contents / "MacOS" / "Quillo"));
    EXPECT_TRUE(fs::is_directory(contents / "Resources"));
    // The list is searched as plain text, so a key must appear in exactly this tag form.
    const std::string plist = qxtest::readFile(contents / "Info.plist");
    for (const char* key : {"CFBundleName", "CFBundleShortVersionString", "CFBundleVersion",
                            "CFBundleIdentifier", "CFBundleSignature", "CFBuildDate", "vendor",
                            "vendortag", "vendorurl", "vendoremail", "productuuid",
                            "AudioComponents"})
        EXPECT_NE(plist.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
    EXPECT_NE(plist.find("<string>3.0.7</string>"), std::string::npos);
}

TEST(Bundle, ExportsOnlyTheThreeEntryPoints) {
    const fs::path module = fs::path(QX_BUNDLE_DIR) / "Contents" / "MacOS" / "Quillo";
    // RTLD_NOW resolves all symbols at load, so an unresolved one fails here with the loader's
    // message.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    for (const char* name : {"AUFactory", "AUDispatch", "KRPSetExceptionHandler"})
        EXPECT_NE(::dlsym(handle, name), nullptr) << name;
    std::string symbols;
    ASSERT_EQ(qxtest::runCommand({"nm", "-D", "--defined-only", module.string()}, &symbols), 0);
    // nm marks global code with T and weak symbols with W; _ZN begins the mangled names of C++
    // members and namespace contents.
    for (const char* hidden : {" T _ZN", " W _ZN"})
        EXPECT_EQ(symbols.find(hidden), std::string::npos) << symbols;
    ::dlclose(handle);
}
