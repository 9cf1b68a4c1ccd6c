#pragma once
// The options of a command-line tool, read the same way by every tool:
// "--help" prints the full usage on standard output and succeeds; an
// unknown option, a missing value or a value out of range is a usage
// error (exit status 2) whose message names the option and its range;
// any other failure exits with status 1.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace QXCli {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// A request the tool cannot take as given.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Number values of options. Each throws UsageError naming the option, the
// text and the range it must lie in.
double number(std::string const& option, std::string const& text, double lo, double hi);
// A whole number: "512.5" and "1e3" are refused.
std::int64_t whole(std::string const& option, std::string const& text, std::int64_t lo, std::int64_t hi);
// A normalised parameter value, 0 to 1.
double unit(std::string const& option, std::string const& text);

// Walks the arguments of a command: options with their values, and the
// words that are no options (file names).
class Args {
public:
    explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}

    // Moves to the next argument; false at the end.
    bool next();
    std::string const& current() const { return args_[at_]; }
    bool is(const char* option) const { return current() == option; }
    // The value that follows the current option; an empty one is missing.
    std::string const& value();
    // A word that is no option ("-" alone counts as a word).
    bool word() const;
    // The current argument is an option the command does not know.
    [[noreturn]] void unknown() const;

private:
    std::vector<std::string> args_;
    std::size_t at_ = std::size_t(-1);
};

// True when the arguments ask for help.
bool wantsHelp(std::vector<std::string> const& args);

// The main function of a tool: help, usage errors and failures answered
// alike. `body` gets the arguments after the program name.
int run(int argc, char** argv, const char* tool, const char* usage,
        std::function<int(std::vector<std::string> const&)> const& body);

} // namespace QXCli
