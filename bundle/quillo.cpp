// The product's plug-in record: the registry's factory makes a sampler
// instance for every instance a host opens.
#include "plugin/registry.h"
#include "sampler/quillo.h"

ZEZuvu::PluginInfo const& GetPluginInfo() {
    static const ZEZuvu::PluginInfo info{1, &QX::Quillo::product_info(), [] {
        return KRLib::Ref<ZEZuvu::AudioPlugin>(KRLib::make_ref<QX::Quillo>());
    }};
    return info;
}
