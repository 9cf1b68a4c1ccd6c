/*
 * Checks what a logger prints, which levels pass, and how level rules are parsed and applied.
 * Messages are mostly seen through a listener on the logger while standard error is captured.
 * Rules from the environment are read once per process, so a parent test sets the variables and
 * starts this same binary again with a filter for one disabled test, which compares the levels and
 * reports through its exit code.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/logrules.h"
#include "tests/support/testenv.h"

namespace quillo_test {
// Sits in a named namespace so that its type name has a qualifier for the logger to drop.
struct Streamer {};
} // namespace quillo_test

namespace {

using KRLib::Logger;

// The listener holds a pointer to this object, so a Capture has to stay where it was made. reg
// comes after messages and is therefore destroyed first, which ends the subscription before the
// vector goes.
struct Capture {
    explicit Capture(Logger& logger) : reg(logger.addListener([this](const Logger::Record& r) {
        messages.push_back(Logger::name(r.level) + ":" + r.message);
    })) {}
    std::vector<std::string> messages;
    KRLib::notification_registration reg;
};

TEST(Logger, RecordFormatOnStandardError) {
    auto child = qxtest::runInChild([] {
        Logger logger("Region List");
        logger.warn("value {} of {}", 3, "seven");
        logger._Print0(Logger::ERROR, "plain");
    });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.standardError, "[Region List] WARN value 3 of seven\n[Region List] ERROR plain\n");
}

TEST(Logger, PlaceholderFormatting) {
    struct Case {
        const char* format;
        std::string expected;
    };
    // In "{{}}" the first brace is followed by another opening one and is copied, the middle two
    // are the placeholder, and the last is copied: "{A}".
    const Case cases[] = {
        {"{} and {}", "A and {}"},   // arguments used up: copied unchanged
        {"{x} {}", "{x} A"},         // a brace not directly closed is copied
        {"{{}}", "{A}"},             // one pair of braces survives
        {"no placeholder", "no placeholder"},
        {"{", "{"},
    };
    Logger logger("Format");
    for (const auto& c : cases) {
        Capture capture(logger);
        // GoogleTest allows one capture of standard error at a time, so each round has to end its
        // own before the next begins.
        testing::internal::CaptureStderr();
        logger._Print0(Logger::INFO, c.format, "A");
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0], "INFO:" + c.expected) << c.format;
    }
}

TEST(Logger, NumbersIgnoreTheProcessLocaleAndExtraArgumentsAreDropped) {
    Logger logger("Numbers");
    Capture capture(logger);
    testing::internal::CaptureStderr();
    logger._Print0(Logger::INFO, "{} {}", 1234567, 0.5, "unused");
    testing::internal::GetCapturedStderr();
    // The number has no digit grouping and the fraction has a point. The third argument finds no
    // placeholder and is ignored.
    EXPECT_EQ(capture.messages.at(0), "INFO:1234567 0.5");
}

TEST(Logger, LevelGatesPrinting) {
    Logger logger("Gate");
    Capture capture(logger);
    testing::internal::CaptureStderr();
    logger.level(Logger::ERROR);
    logger.error("e");
    logger.warn("w");
    // NONE stops even errors. A message passes when its level is not above the logger's, in the
    // order NONE, ERROR, WARN, INFO, DEBUG, TRACE.
    logger.level(Logger::NONE);
    logger.error("none");
    logger.level(Logger::TRACE);
    logger.trace("t");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"ERROR:e", "TRACE:t"}));
}

TEST(Logger, LevelNames) {
    const char* names[] = {"NONE", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
    // Relies on the levels being numbered from 0 without gaps, as they index the table of names.
    for (int l = Logger::NONE; l <= Logger::TRACE; ++l) EXPECT_EQ(Logger::name(Logger::Level(l)), names[l]);
}

TEST(Logger, TypeNameIsUnqualified) {
    Logger logger(typeid(quillo_test::Streamer));
    EXPECT_EQ(logger.name(), "Streamer");
}

TEST(Logger, GlobalLoggerIsNamedAfterTheModuleFile) {
    // This is the file name of the test program, so renaming the program means changing it here.
    EXPECT_EQ(Logger::global().name(), "foundation_tests");
}

// The editor adds its listener while audio threads log.
TEST(Logger, ListenersMayChangeWhileOtherThreadsPrint) {
    Logger logger("Threads");
    logger.level(Logger::INFO);
    std::atomic<bool> stop{false};
    std::atomic<int> printed{0};
    testing::internal::CaptureStderr();
    std::thread printer([&] {
        while (!stop) {
            logger.info("tick");
            ++printed;
        }
    });
    std::mutex m;
    int seen = 0;
    for (int i = 0; i < 200; ++i) {
        // The registration ends with each round, so the list of listeners grows and shrinks 200
        // times while the other thread prints.
        KRLib::notification_registration reg = logger.addListener([&](const Logger::Record&) {
            std::lock_guard<std::mutex> hold(m);
            ++seen;
        });
        std::this_thread::yield();
    }
    while (printed < 10) std::this_thread::yield();
    stop = true;
    // The thread uses locals of this test by reference and must have ended before they go.
    printer.join();
    testing::internal::GetCapturedStderr();
    // How many ticks a listener sees depends on timing, so there is no count to compare; the test
    // passes by getting here.
    SUCCEED();
}

TEST(LogRules, ParsingSkipsMalformedRules) {
    const auto rules = KRLib::parseLogRules("*=TRACE , sola=debug,a b=INFO,X = INFO,Y=LOUD,,Z_1*=warn");
    std::vector<std::string> got;
    for (const auto& r : rules) got.push_back(r.pattern + "=" + Logger::name(r.level));
    // Spaces next to a comma are allowed, but "a b" and "X = INFO" have them inside the rule and
    // are skipped. So are the unknown level LOUD and the empty rule. Level names may be in lower
    // case.
    EXPECT_EQ(got, (std::vector<std::string>{"*=TRACE", "sola=DEBUG", "Z_1*=WARN"}));
    // White space at the very start or end of the value stays part of a rule.
    EXPECT_TRUE(KRLib::parseLogRules(" A=INFO").empty());
    EXPECT_TRUE(KRLib::parseLogRules("A=INFO ").empty());
    EXPECT_TRUE(KRLib::parseLogRules("").empty());
}

TEST(LogRules, PatternsMatchWholeNameIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star also matches nothing, as in "a**" against "A". Without a star at the end the pattern
    // must reach the end of the name, so "S*A" fails on "SOLAR".
    const Case cases[] = {
        {"*", "Region List", true}, {"*List", "Region List", true}, {"sola", "SOLA", true},
        {"SOL", "SOLA", false},     {"OLA", "SOLA", false},        {"S*A", "SOLA", true},
        {"S*A", "SOLAR", false},    {"*a*a*", "banana", true},      {"a**", "A", true},
    };
    for (const auto& c : cases) EXPECT_EQ(KRLib::matchLogPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// LOG_LEVELS is read once per process, when its first logger is made, so
// each case runs in a fresh copy of this binary.
struct LevelsCase {
    const char* value; // null: unset
    const char* expect; // name=LEVEL;... checked in the child
};

// The child inherits the variables from this process, so they are set before the start and removed
// after it. The filter must name the test below exactly: GoogleTest also exits with 0 when a
// filter selects no test.
int runLevelsChild(const LevelsCase& c) {
    if (c.value) ::setenv("LOG_LEVELS", c.value, 1);
    else ::unsetenv("LOG_LEVELS");
    ::setenv("QX_LOG_EXPECT", c.expect, 1);
    std::string output;
    const int rc = qxtest::runCommand({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=LogLevelsChild.DISABLED_LevelsMatchExpectation"},
                                      &output);
    ::unsetenv("LOG_LEVELS");
    ::unsetenv("QX_LOG_EXPECT");
    if (rc != 0) ADD_FAILURE() << output;
    return rc;
}

TEST(LogLevels, RulesFromTheEnvironment) {
    // The first rule that matches a name wins: with "*=TRACE,SOLA=NONE" SOLA gets TRACE, and with
    // the two swapped it gets NONE. A name that no rule matches gets INFO.
    const LevelsCase cases[] = {
        {nullptr, "SOLA=INFO;Other=INFO"},
        {"", "SOLA=INFO"},
        {"*=TRACE,SOLA=NONE", "SOLA=TRACE;Voice=TRACE"},
        {"SOLA=NONE,*=TRACE", "SOLA=NONE;Voice=TRACE"},
        {"sola=debug", "SOLA=DEBUG;Voice=INFO"},
        {"*List=ERROR", "Region List=ERROR;Lister=INFO"},
        {"SOLA = DEBUG,SOLA=LOUD", "SOLA=INFO"},
        {"Voice=WARN , SOLA=ERROR", "Voice=WARN;SOLA=ERROR"},
    };
    for (const auto& c : cases) EXPECT_EQ(runLevelsChild(c), 0) << (c.value ? c.value : "(unset)");
}

// The DISABLED_ prefix keeps this out of normal runs, where QX_LOG_EXPECT is not set.
TEST(LogLevelsChild, DISABLED_LevelsMatchExpectation) {
    const char* expect = std::getenv("QX_LOG_EXPECT");
    ASSERT_NE(expect, nullptr);
    std::map<std::string, std::string> wanted;
    std::stringstream in(expect);
    // Splits at ";" and then at the first "=", so "SOLA=INFO;Other=INFO" gives two names with
    // their levels.
    for (std::string item; std::getline(in, item, ';');) {
        const auto eq = item.find('=');
        wanted[item.substr(0, eq)] = item.substr(eq + 1);
    }
    // Changing the variable now must not matter: it was read already.
    Logger first("First");
    ::setenv("LOG_LEVELS", "*=NONE", 1);
    for (const auto& [name, level] : wanted) {
        Logger logger(name);
        EXPECT_EQ(Logger::name(logger.level()), level) << name;
    }
}

} // namespace
