/*
 * Turns option text into range-checked numbers, walks the argument list and wraps a tool's body so
 * that its outcome becomes an exit status. The parsers and Args refuse input by throwing
 * UsageError, which run answers with the message and the usage text. An Args starts before its
 * first argument, so next must have returned true before the current argument is asked for.
 */
#include "tools/cli/options.h"

#include "tools/cli/output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <system_error>

namespace QXCli {

namespace {

// With no precision given, to_chars writes the shortest digits that read back as the same double,
// so a limit of 1.0 shows as "1" and 0.5 as "0.5".
std::string text(double v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

[[noreturn]] void bad(std::string const& option, std::string const& value, std::string const& range) {
    throw UsageError("Bad value for " + option + ": '" + value + "' (" + range + ")");
}

// The message of a failure with the failures nested in it, one a line.
void print(std::ostream& out, std::exception const& e, int depth) {
    out << std::string(std::size_t(depth) * 2, ' ') << e.what() << "\n";
    try {
        // Does nothing when e carries no nested exception, which ends the recursion.
        std::rethrow_if_nested(e);
    } catch (std::exception const& inner) {
        print(out, inner, depth + 1);
    } catch (...) {
    }
}

} // namespace

double number(std::string const& option, std::string const& value, double lo, double hi) {
    double x = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), x);
    // Parsing stops at the first character that fits no number, so "0.5x" gives 0.5 and is refused
    // by the end test alone. The negated range test also refuses "nan", for which both comparisons
    // are false.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || !(x >= lo && x <= hi))
        bad(option, value, text(lo) + " to " + text(hi));
    return x;
}

std::int64_t whole(std::string const& option, std::string const& value, std::int64_t lo, std::int64_t hi) {
    std::int64_t x = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), x);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || x < lo || x > hi)
        bad(option, value, "a whole number " + std::to_string(lo) + " to " + std::to_string(hi));
    return x;
}

double unit(std::string const& option, std::string const& value) { return number(option, value, 0, 1); }

bool Args::next() {
    // The index starts at the largest size_t, so the first call wraps it to 0.
    ++at_;
    return at_ < args_.size();
}

std::string const& Args::value() {
    // An empty value (a shell variable left unset) is none: taken as given,
    // the option would be left out without a word.
    if (at_ + 1 >= args_.size() || args_[at_ + 1].empty()) throw UsageError("Option " + current() + " needs a value");
    // Steps onto the value, so the following next() passes to the argument after it.
    return args_[++at_];
}

bool Args::word() const { return current().empty() || current()[0] != '-' || current() == "-"; }

void Args::unknown() const {
    if (word()) throw UsageError("Unexpected argument '" + current() + "'");
    throw UsageError("Unknown option " + current());
}

bool wantsHelp(std::vector<std::string> const& args) {
    for (std::string const& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

int run(int argc, char** argv, const char* tool, const char* usage,
        std::function<int(std::vector<std::string> const&)> const& body) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    removeStagedOnSignals();
    if (wantsHelp(args)) {
        std::cout << usage << std::flush;
        return 0;
    }
    try {
        return body(args);
    } catch (UsageError const& e) {
        // UsageError is itself a std::exception, so its handler must stand ahead of the general
        // one.
        std::cerr << tool << ": " << e.what() << "\n" << usage;
        return ExitUsage;
    } catch (std::exception const& e) {
        std::cerr << tool << ": ";
        print(std::cerr, e, 0);
        return ExitFailure;
    } catch (...) {
        std::cerr << tool << ": unknown failure\n";
        return ExitFailure;
    }
}

} // namespace QXCli
