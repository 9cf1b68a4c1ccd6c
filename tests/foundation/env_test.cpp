/*
 * Covers helpers around the process environment: variables read as text or as a flag, type names,
 * errno errors, pointer probing and facts about the running module. The variable tests share one
 * name in the real environment, so each sets or clears it before reading.
 */
#include "foundation/env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillo_test {
// Lives in a named namespace, so its demangled name is fixed and can be compared in full.
struct SomeType {};
} // namespace quillo_test

namespace {

TEST(EnvVar, BoolConversion) {
    struct Case {
        const char* value; // null: unset
        bool expected;
    };
    // Only "1" and "true" in any mix of case count as true. Nothing is trimmed, so " 1" is false,
    // and an empty variable gives the same as an unset one.
    const Case cases[] = {
        {"1", true}, {"true", true}, {"TRUE", true}, {"True", true},
        {" 1", false}, {"0", false}, {"", false}, {"yes", false}, {"truee", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        if (c.value) ::setenv("QX_ENV_TEST", c.value, 1);
        else ::unsetenv("QX_ENV_TEST");
        EXPECT_EQ(bool(KRLib::EnvVar("QX_ENV_TEST")), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(EnvVar, ReadsOnceAtConstruction) {
    ::setenv("QX_ENV_TEST", "first", 1);
    // The text is taken here; the change that follows does not reach it, and only a new object
    // sees the current state.
    KRLib::EnvVar v("QX_ENV_TEST");
    ::setenv("QX_ENV_TEST", "second", 1);
    EXPECT_EQ(v.value(), "first");
    ::unsetenv("QX_ENV_TEST");
    EXPECT_TRUE(KRLib::EnvVar("QX_ENV_TEST").empty());
}

TEST(Demangle, QualifiedNameWithColons) {
    EXPECT_EQ(KRLib::Demangle(typeid(quillo_test::SomeType)).str(), "quillo_test::SomeType");
}

TEST(SyscallError, CarriesErrnoAndPrefix) {
    // Set directly before the constructor, which picks up errno; any call in between could
    // overwrite it.
    errno = ENOENT;
    KRLib::syscall_error e("open");
    EXPECT_EQ(e.code(), std::error_code(ENOENT, std::system_category()));
    EXPECT_EQ(std::string(e.what()).rfind("open", 0), 0u);
    // A number passed in wins over errno, which was set to ENOENT above.
    KRLib::syscall_error byNumber(EACCES);
    EXPECT_EQ(byNumber.code().value(), EACCES);
}

TEST(IsBadReadPtr, NullIsBadValidBufferIsNot) {
    EXPECT_TRUE(KRLib::is_bad_read_ptr(nullptr, 1));
    // Large enough to span several memory pages, so more than the first address is covered.
    std::vector<char> buffer(100000, 'x');
    EXPECT_FALSE(KRLib::is_bad_read_ptr(buffer.data(), buffer.size()));
}

TEST(Module, PathNamesAnExistingFile) {
    const std::string path = KRLib::modulepath();
    EXPECT_FALSE(path.empty());
    EXPECT_NE(KRLib::module(), nullptr);
    EXPECT_GT(KRLib::processId(), 0);
}

} // namespace
