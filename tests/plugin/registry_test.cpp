/*
 * Tests creating plugins from the registry and reporting exceptions to a handler. The
 * `GetPluginInfo` defined here supplies the record whose factory makes a `Silent` plugin. The
 * reporting tests call `onException` inside catch blocks, where it can get at the exception in
 * flight, and look at what reaches the handler or, with none set, standard error.
 */
#include "plugin/audioplugin.h"
#include "plugin/registry.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ZEZuvu;

namespace {

struct Silent : AudioPlugin {
    Silent() : AudioPlugin(Type::Instrument, nullptr, {}, 1, *reinterpret_cast<KRLib::ProductInfo const*>(this), 0, {}, 0, 0) {}
};

int records = 0;

std::vector<std::pair<std::string, std::string>> handled;
void recordHandler(std::string const& title, std::string const& message) { handled.emplace_back(title, message); }

} // namespace

// The tests' own product record.
PluginInfo const& GetPluginInfo() {
    // A function-local static is built once, so every call returns the same record, while its
    // factory makes a new plugin each time.
    static PluginInfo const info{1, nullptr, [] { return KRLib::Ref<AudioPlugin>(new Silent); }};
    ++records;
    return info;
}

TEST(PluginRegistry, CreatesDistinctPluginsFromOneRecord) {
    auto a = PluginRegistry::create();
    auto b = PluginRegistry::create();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(&GetPluginInfo(), &GetPluginInfo());
}

TEST(ExceptionReporting, HandlerGetsTitleAndNestedMessages) {
    // The list is shared by the whole file, so it is emptied before counting.
    handled.clear();
    setExceptionHandler(recordHandler);
    try {
        try {
            throw std::runtime_error("Invalid chunk");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("Could not load wave"));
        }
    } catch (...) {
        // The same nested exception is reported twice: first under the default title, then with a
        // given title and a prefix. The messages are joined from the outer to the inner one.
        onException();
        onException("Load", "Failed: ");
    }
    try {
        // An int carries no message, hence the fixed text expected for it.
        throw 42;
    } catch (...) {
        onException();
    }
    // Removed before the ASSERT, which would return early and leave the handler set for the next
    // test, which needs none.
    setExceptionHandler(nullptr);
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[0], (std::pair<std::string, std::string>{"Warning", "Could not load wave: Invalid chunk"}));
    EXPECT_EQ(handled[1], (std::pair<std::string, std::string>{"Load", "Failed: Could not load wave: Invalid chunk"}));
    EXPECT_EQ(handled[2].second, "Unknown exception");
}

TEST(ExceptionReporting, WithoutHandlerShowsWarningBox) {
    // Runs in a child process so that its standard error and exit code can be examined.
    auto r = qxtest::runInChild([] {
        try {
            throw std::runtime_error("M");
        } catch (...) {
            onException();
        }
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.standardError.find("Exception : M"), std::string::npos) << r.standardError;
    EXPECT_NE(r.standardError.find("[Dialogs] WARN Warning: M"), std::string::npos) << r.standardError;
}
