/*
 * Passes messages on at warning level to one logger, built on first use, which later calls share.
 */
#include "foundation/xmllog.h"

#include "foundation/log.h"

namespace KRLib::XML::xmllog {

namespace {
Logger& logger() {
    static Logger log("XML");
    return log;
}
} // namespace

void warn(const std::string& message) {
    Logger& log = logger();
    if (log.enabled(Logger::WARN)) log._Print0(Logger::WARN, "{}", message);
}

} // namespace KRLib::XML::xmllog
