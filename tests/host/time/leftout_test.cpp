// What a restore left out, read from the instance's log on its way to
// standard error.
#include "host/leftout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Two wordings name an item. After "Left out the " the rest of the line is taken as it stands;
// "The state refers to X, which could not be loaded" becomes "X: could not be loaded". The cases
// that give nothing come close to these: the words with no item after them, or an empty name.
TEST(LeftOutLog, TheLinesThatNameWhatWasLeftOutAreKnownByTheirWords) {
    struct Case {
        std::string line;
        std::optional<std::string> item;
    };
    std::vector<Case> const cases{
        {"[Loader] WARN Left out the wave \"idx://#0\" of the state: could not be loaded",
         "wave \"idx://#0\" of the state: could not be loaded"},
        {"[Loader] WARN Left out the program \"Piano.qxprog\" of file:///b/x.qxbank: no item of its kind",
         "program \"Piano.qxprog\" of file:///b/x.qxbank: no item of its kind"},
        {"[State] WARN The state refers to sf2:///f.sf2?samples#39, which could not be loaded; it is left out",
         "sf2:///f.sf2?samples#39: could not be loaded"},
        {"[Loader] WARN Ignoring file:///x.wav, which failed to load", std::nullopt},
        {"[Quillo] INFO Left out", std::nullopt},
        {"[Loader] WARN Left out the ", std::nullopt},
        {"[State] WARN The state refers to , which could not be loaded", std::nullopt},
        {"qxhost: plug-in reported: x: y", std::nullopt},
    };
    for (Case const& c : cases) EXPECT_EQ(qxhost::LeftOutLog::leftOut(c.line), c.item) << c.line;
}

TEST(LeftOutLog, StandardErrorGetsEveryByteAndTheHostEachItemOnce) {
    // Standard error into a file of the test's, to see what passed through.
    char path[] = "/tmp/qxleftoutXXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    // Text still buffered from before must go to the real standard error, not into the file
    // compared below.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    // The last line has no newline, so bytes of an unfinished line must pass through as well.
    const std::string written =
        "[State] WARN The state refers to file:///gone.wav, which could not be loaded; it is left out\n"
        "[Loader] WARN Left out the wave \"idx://#0\" of the state: could not be loaded\n"
        "[Loader] WARN Left out the wave \"idx://#0\" of the state: could not be loaded\n"
        "[Quillo] INFO a line of its own, cut";
    std::vector<std::string> items;
    {
        qxhost::LeftOutLog log;
        // In pieces, as a log written by several calls arrives.
        std::fputs(written.substr(0, 50).c_str(), stderr);
        std::fflush(stderr);
        std::fputs(written.substr(50).c_str(), stderr);
        items = log.end();
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Room for 100 bytes too many, so that surplus output shows as a difference instead of being
    // cut off.
    std::string passed(written.size() + 100, '\0');
    // Reads from offset 0 whatever the descriptor's own position, which the writes have moved on.
    const ssize_t n = ::pread(file, passed.data(), passed.size(), 0);
    ::close(file);
    ::unlink(path);
    passed.resize(std::size_t(n > 0 ? n : 0));
    EXPECT_EQ(passed, written);
    // The wave was logged twice and is expected once; the INFO line gives no item.
    EXPECT_EQ(items, (std::vector<std::string>{"file:///gone.wav: could not be loaded",
                                               "wave \"idx://#0\" of the state: could not be loaded"}));
}

} // namespace
