#pragma once
// What a restore left out, as the instance's log tells it. The instance
// writes its log to standard error; while it restores a state the host
// reads that output on its way (every byte goes on to standard error as it
// was) and keeps the lines that name what could not be loaded, so that it
// can say so itself once the restore is over, as "qxbank info" says what a
// load left out: a state whose files are gone otherwise plays silence
// without a word from the host.
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qxhost {

class LeftOutLog {
public:
    // Watches from now on; without a pipe to watch through, sees nothing.
    LeftOutLog();
    ~LeftOutLog();
    LeftOutLog(LeftOutLog const&) = delete;
    LeftOutLog& operator=(LeftOutLog const&) = delete;

    // Ends the watch: what the log named as left out ("wave "idx://#0" of
    // the state: could not be loaded"), each once, in the order named.
    std::vector<std::string> end();

    // What a line of the instance's log names as left out, when it names
    // something.
    static std::optional<std::string> leftOut(std::string_view line);

private:
    int saved_ = -1, read_ = -1;
    std::vector<std::string> items_;
    std::thread reader_;
};

} // namespace qxhost
