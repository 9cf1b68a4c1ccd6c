#pragma once
// Named loggers. Records go to the logger's listeners; every logger starts
// with one that writes "[" name "] " level " " message to standard error.
// "LOG_LEVELS" (pattern=LEVEL rules, first match wins) is read once, when the
// first logger is created.
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>

#include "foundation/notifications.h"

namespace KRLib {

class Logger {
public:
    enum Level : int { NONE = 0, ERROR = 1, WARN = 2, INFO = 3, DEBUG = 4, TRACE = 5 };

    // Valid only during the listener's call.
    struct Record {
        const Logger& logger;
        Level level;
        const std::string& message;
    };

    // One formatting argument.
    struct _Str {
        virtual ~_Str() = default;
        virtual void output(std::ostream& out) const = 0;
    };
    template <class T>
    struct _StrT final : _Str {
        explicit _StrT(const T& v) : value(v) {}
        void output(std::ostream& out) const override { out << value; }
        const T& value;
    };

    explicit Logger(std::string name, bool lock = true);
    // Named after the type's unqualified class name.
    explicit Logger(const std::type_info& type);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    Level level() const noexcept { return level_; }
    void level(Level l) noexcept { level_ = l; }
    bool enabled(Level l) const noexcept { return level_ >= l; }
    const std::string& name() const noexcept { return name_; }
    static const std::string& name(Level level);

    // Formats "{}" placeholders and notifies the listeners. Does not test
    // the level: callers check it before formatting.
    template <class... Args>
    void _Print0(Level level, std::string_view format, const Args&... args) const {
        _Print(level, format, {static_cast<const _Str*>(&static_cast<const _Str&>(_StrT<Args>(args)))...});
    }
    void _Print(Level level, std::string_view format, std::initializer_list<const _Str*> args) const;

    // Level-checked printing.
    template <class... Args>
    void print(Level l, std::string_view format, const Args&... args) const {
        if (enabled(l)) _Print0(l, format, args...);
    }
    template <class... Args> void error(std::string_view f, const Args&... a) const { print(ERROR, f, a...); }
    template <class... Args> void warn(std::string_view f, const Args&... a) const { print(WARN, f, a...); }
    template <class... Args> void info(std::string_view f, const Args&... a) const { print(INFO, f, a...); }
    template <class... Args> void debug(std::string_view f, const Args&... a) const { print(DEBUG, f, a...); }
    template <class... Args> void trace(std::string_view f, const Args&... a) const { print(TRACE, f, a...); }

    // Listeners may be added while other threads print, so the list is kept
    // under its own lock; listeners guard their own state.
    template <class F>
    notification_key addListener(F&& listener) {
        std::lock_guard<std::recursive_mutex> hold(listeners_.lock);
        return {&listeners_, listeners_.list.add(std::forward<F>(listener)).second};
    }

    static void consoleOut(const Record& record);
    static void registerLogger(Logger& logger, bool adding, bool lock);

    // The logger named after the module file, made when the library loads.
    static Logger& global();

private:
    struct Listeners final : notification_removable {
        Notifications<const Record&> list;
        std::recursive_mutex lock;
        void remove(std::uint64_t key) override;
        void put(std::uint64_t key, notification_registration* handle) override;
    };

    Level level_ = INFO;
    std::string name_;
    mutable Listeners listeners_;
    bool lock_;
};

} // namespace KRLib
