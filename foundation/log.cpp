#include "foundation/log.h"

#include <array>
#include <locale>
#include <sstream>
#include <vector>

#include "foundation/env.h"
#include "foundation/logrules.h"

namespace KRLib {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<Logger*> loggers; // in creation order
    std::vector<LogRule> rules;
    bool parsed = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string unqualified(const std::string& name) {
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

} // namespace

Logger::Logger(std::string name, bool lock) : name_(std::move(name)), lock_(lock) {
    listeners_.list.add(&Logger::consoleOut);
    registerLogger(*this, true, lock_);
}

Logger::Logger(const std::type_info& type) : Logger(unqualified(Demangle(type).str()), true) {}

Logger::~Logger() { registerLogger(*this, false, lock_); }

const std::string& Logger::name(Level level) {
    static const std::array<std::string, 6> names{"NONE", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
    const int i = int(level);
    return names.at(std::size_t(i < 0 ? 0 : i));
}

void Logger::_Print(Level level, std::string_view format, std::initializer_list<const _Str*> args) const {
    std::ostringstream out;
    out.imbue(std::locale::classic()); // numbers never follow the process locale
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}' && next != args.end()) {
            (*next++)->output(out);
            ++i;
        } else {
            out.put(format[i]);
        }
    }
    const std::string message = out.str();
    const Record record{*this, level, message};
    std::lock_guard<std::recursive_mutex> hold(listeners_.lock);
    listeners_.list.notify(record);
}

void Logger::consoleOut(const Record& record) {
    std::string line;
    line.reserve(record.logger.name().size() + record.message.size() + 10);
    line += '[';
    line += record.logger.name();
    line += "] ";
    line += name(record.level);
    line += ' ';
    line += record.message;
    line += '\n';
    DebugOuts(line);
}

void Logger::registerLogger(Logger& logger, bool adding, bool lock) {
    Registry& r = registry();
    if (lock) {
        std::lock_guard<std::mutex> hold(r.lock);
        registerLogger(logger, adding, false);
        return;
    }
    if (!adding) {
        std::erase(r.loggers, &logger);
        return;
    }
    r.loggers.push_back(&logger);
    if (!r.parsed) {
        r.rules = parseLogRules(EnvVar("LOG_LEVELS").value());
        r.parsed = true;
    }
    for (const auto& rule : r.rules) {
        if (matchLogPattern(rule.pattern, logger.name())) {
            logger.level_ = rule.level;
            break;
        }
    }
}

void Logger::Listeners::remove(std::uint64_t key) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    list.remove(key);
}

void Logger::Listeners::put(std::uint64_t key, notification_registration* handle) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    list.put(key, handle);
}

} // namespace KRLib
