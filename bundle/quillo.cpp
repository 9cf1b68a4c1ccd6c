// The product's plug-in record: the registry's factory makes a sampler
// instance for every instance a host opens.
#include "editor/ui.h"
#include "plugin/registry.h"
#include "sampler/formats/quillostate.h"
#include "sampler/quillo.h"

ZEZuvu::PluginInfo const& GetPluginInfo() {
    static const ZEZuvu::PluginInfo info{1, &QX::Quillo::product_info(), [] {
        static const bool stateInstalled = (QX::install_quillo_state(), QX::Ui::install_editor(), true);
        (void)stateInstalled;
        return KRLib::Ref<ZEZuvu::AudioPlugin>(KRLib::make_ref<QX::Quillo>());
    }};
    return info;
}
