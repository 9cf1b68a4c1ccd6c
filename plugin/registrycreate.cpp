#include "plugin/registry.h"

#include "plugin/audioplugin.h"

// On its own, and outside the batched sources: only programs that create a
// plug-in link this, and they supply the module's GetPluginInfo.
KRLib::Ref<ZEZuvu::AudioPlugin> ZEZuvu::PluginRegistry::create() { return GetPluginInfo().create(); }
