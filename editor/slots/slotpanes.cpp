#include "editor/slots/slotpanes.h"

#include "editor/arpeggiator/arppanel.h"
#include "editor/slots/grouppanel.h"
#include "editor/slots/matrixpanel.h"
#include "editor/slots/regionpanel.h"
#include "editor/slots/soundpanel.h"
#include "editor/slots/wavepanel.h"

namespace QX::Ui {

KRLib::Ref<KRUi::Component> make_slot_pane(SlotEditor& slot, KRUi::Tag tag, Preview const* preview) {
    if (tag == four_cc("APAN")) return KRLib::make_ref<ArpPanel>(slot);
    if (tag == four_cc("GPAN")) return KRLib::make_ref<GroupPanel>(slot);
    if (tag == four_cc("RPAN")) return KRLib::make_ref<RegionPanel>(slot, preview);
    if (tag == four_cc("WAPA")) return KRLib::make_ref<WavePanel>(slot);
    if (tag == four_cc("MATP")) return KRLib::make_ref<MatrixPanel>(slot);
    if (tag == four_cc("SOED")) return KRLib::make_ref<SoundPanel>(slot);
    return {};
}

} // namespace QX::Ui
