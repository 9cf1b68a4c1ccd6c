#include "editor/views/wavelist.h"

#include "editor/core/editing.h"
#include "editor/views/wavetable.h"
#include "editor/waves/slicemidifile.h"
#include "editor/waves/waveactions.h"
#include "sampler/settings.h"
#include "ui/dialogs.h"

#include <algorithm>

namespace QX::Ui {

namespace {

KRLib::Logger wavelistLogger("Wave List");

using ReplaceAnswer = int;
constexpr ReplaceAnswer AskToReplace = 0, AlwaysReplace = 1, NeverReplace = 2;

KRLib::Ref<KRUi::Table> wavelistTable(SlotEditor& editor) {
    auto model = std::make_shared<WaveList::WaveModel>(editor);
    auto table = make_list_table(model, editor.waves, KRLib::make_fourcc("WLST"), true);
    table->transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(std::vector<KRLib::Ref<KRUi::TransferHandler>>{
        KRLib::make_ref<WaveList::WaveListTransferHandler>(editor), KRUi::Table::table_transfer_handler}));
    table->addAction(KRUi::KeyCode{KRUi::VKDelete, 0, 0}, [&editor](KRUi::Component&) { deleteWave(editor); });
    return table;
}

} // namespace

KRLib::Logger& WaveList::logger() { return wavelistLogger; }

WaveList::WaveList(SlotEditor& editor) : KRUi::ScrollPane(wavelistTable(editor), VerticalFlag) {}

WaveList::~WaveList() = default;

KRUi::Table& WaveList::table() const { return static_cast<KRUi::Table&>(*component()); }

WaveList::WaveModel& WaveList::model() const { return static_cast<WaveModel&>(*table().model()); }

WaveList::WaveListTransferHandler::WaveListTransferHandler(SlotEditor& editor)
    : Base(editor, editor.waves), slot_(editor), loader_(editor) {}

// Waves of the editor's lists are the base's to take or refuse (a row
// dropped onto itself is refused, not loaded again).
bool WaveList::WaveListTransferHandler::items(KRUi::TransferSupport const& d) {
    return d.transferable && wave_flavour.is_supported(*d.transferable);
}

KRUi::Transfer WaveList::WaveListTransferHandler::supports(KRUi::TransferSupport& d) const {
    forget();
    if (items(d)) return Base::update(d);
    pending_ = loader_.begin(d, nullptr);
    return pending_.empty() ? KRUi::Transfer::None : KRUi::Transfer::Copy;
}

KRUi::Transfer WaveList::WaveListTransferHandler::update(KRUi::TransferSupport& d) const {
    if (items(d)) return Base::update(d);
    return pending_.empty() ? KRUi::Transfer::None : KRUi::Transfer::Copy;
}

KRUi::Transfer WaveList::WaveListTransferHandler::import(KRUi::TransferSupport& d) const {
    if (items(d)) return Base::import(d);
    QX::MapSources sources = std::exchange(pending_, {});
    if (sources.empty()) sources = loader_.begin(d, nullptr);
    if (sources.empty()) return KRUi::Transfer::None;
    // The row is read before the load: the loaded waves join the list and,
    // in a sorted table, may come before the row the drop landed on.
    std::uint64_t const at = index(d, true);
    KRLib::Ref<QX::Wave> const target = at < list().size() ? list()[std::size_t(at)] : KRLib::Ref<QX::Wave>();

    Editing edit(slot_, Editor::State::Structure);
    std::vector<RegionRef> const loaded = loader_.load(d, sources);
    if (loaded.empty()) return KRUi::Transfer::None;
    if (target) replace(target, loaded.front());
    return KRUi::Transfer::Copy;
}

void WaveList::WaveListTransferHandler::replace(KRLib::Ref<QX::Wave> const& target, RegionRef const& loaded) const {
    KRLib::Ref<QX::Wave> const wave = loaded->wave();
    std::vector<KRLib::Ref<QX::Wave>> const& waves = list();
    // A wave that is not in the bank cannot stand in for the target, and a
    // wave never stands in for itself: either way the target stays.
    if (!wave || wave.get() == target.get() ||
        std::none_of(waves.begin(), waves.end(), [&](auto const& w) { return w.get() == wave.get(); }))
        return;

    auto& setting = slot_.settings().dragReplaceWaveToSampleList;
    ReplaceAnswer const answer = setting.value();
    if (answer == NeverReplace) return;
    if (answer == AskToReplace) {
        bool remember = false;
        bool const ok = KRUi::Dialogs::okCancel(
            "Replace wave?", "Replace " + target->name + " with " + loaded->name() + "?", &remember);
        if (remember) setting.value(ok ? AlwaysReplace : NeverReplace);
        if (!ok) return;
    }

    SlotEditor::WaveSelection& selection = slot_.waves;
    selection.insert(target, true);
    selection.insert(wave, false);
    Editing swap(slot_, Editor::State::Structure);
    replaceWaves(slot_);
    selection.insert(target, true);
    deleteWave(slot_);
    selection.insert(wave, true);
}

void WaveList::WaveListTransferHandler::cut(Items const& gone) const {
    selectCut(gone);
    deleteWave(slot_);
}

void WaveList::WaveListTransferHandler::imported(KRUi::TransferSupport& d, KRUi::Transfer action) const {
    Base::imported(d, action);
    forget();
}

void WaveList::WaveListTransferHandler::forget() const {
    pending_.clear();
    loader_.clear();
}

std::unique_ptr<KRUi::Transferable> WaveList::WaveListTransferHandler::create(KRUi::Component* c) const {
    forget();
    std::unique_ptr<KRUi::Transferable> items = Base::create(c);
    std::vector<SliceMidiFile> notes;
    for (auto const& [position, wave] : slot_.waves.indexed())
        if (wave->info().hasSlices()) notes.emplace_back(slot_, wave, GroupRef(), slot_.slot()->channel);
    if (notes.empty()) return items;
    // The slice notes go first: where the selection also offers its wave
    // files, a drop outside the editor takes the MIDI files.
    return KRUi::make_proxy_transferable(std::make_unique<SliceMidiSelection>(std::move(notes)), std::move(items));
}

} // namespace QX::Ui
