// The library's own logger, named after the module file. It lives in a file
// of its own so that only modules that use it create it when they load.
#include "foundation/env.h"
#include "foundation/log.h"

namespace KRLib {

namespace {
std::string moduleFileName() {
    const std::string path = modulepath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

Logger& Logger::global() {
    // Created during single-threaded loading, hence without the registry lock.
    static Logger logger(moduleFileName(), false);
    return logger;
}

namespace {
[[maybe_unused]] Logger& loadTimeGlobal = Logger::global();
}

} // namespace KRLib
