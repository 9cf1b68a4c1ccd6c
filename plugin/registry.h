#pragma once
// The one place where the host adapter obtains a new plug-in object, and the
// last stop of exceptions that reach the top of an editor action or of a
// plug-in operation that reports them.
#include "foundation/ref.h"

#include <functional>
#include <string>

namespace KRLib {
class ProductInfo;
}

namespace ZEZuvu {

class AudioPlugin;

struct PluginInfo {
    int version;
    KRLib::ProductInfo const* product;
    std::function<KRLib::Ref<AudioPlugin>()> create;
};

struct PluginRegistry {
    // A slot for a provider of the record; nothing fills it.
    struct Provider {
        virtual ~Provider() = default;
        virtual PluginInfo const& info() = 0;
    };
    static Provider* provider;
    static KRLib::Ref<AudioPlugin> create();
};

using ExceptionHandler = void (*)(std::string const& title, std::string const& message);
void setExceptionHandler(ExceptionHandler handler);

// Reports the exception being handled: call only inside a catch block.
void onException(std::string const& title, std::string const& prefix);
void onException();

// The current exception as text: the messages of a standard exception and of
// those nested in it, or "Unknown exception".
std::string current_exception_text();

} // namespace ZEZuvu

// The product's plug-in record (built on first use).
ZEZuvu::PluginInfo const& GetPluginInfo();
