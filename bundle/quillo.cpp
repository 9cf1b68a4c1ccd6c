// The product's plug-in record: the registry's factory makes a sampler
// instance for every instance a host opens.
#include "bundle/skinnededitor.h"
#include "plugin/registry.h"
#include "sampler/formats/quillostate.h"
#include "sampler/quillo.h"

ZEZuvu::PluginInfo const& GetPluginInfo() {
    static const ZEZuvu::PluginInfo info{1, &QX::Quillo::product_info(), [] {
        static const bool stateInstalled = (QX::install_quillo_state(), true);
        static const bool editorInstalled = (QX::installSkinnedEditor(), true);
        (void)stateInstalled;
        (void)editorInstalled;
        return KRLib::Ref<ZEZuvu::AudioPlugin>(KRLib::make_ref<QX::Quillo>());
    }};
    return info;
}
