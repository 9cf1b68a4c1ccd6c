/*
 * Feeds the region table's drop-downs and writes the picked row back to the active region. Each
 * list model is paired with a selection model, and both must keep one row layout: row 0 is the
 * empty choice, so the items start at row 1. A pick ends in onSelect even when it changes nothing,
 * and a region is changed only under the plugin's process lock.
 */
#include "editor/mapping/regionchoices.h"

#include "sampler/model.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <mutex>

namespace QX::Ui {

namespace {

using State = Editor::State;
using RegionModel = RegionList::RegionModel;

// The position of an item in a bank list, or none.
template <class T>
std::optional<std::size_t> position_in(std::vector<KRLib::Ref<T>> const& list, T const* item) {
    // Compares by identity, so two items with equal contents are still told apart.
    auto const it = std::find_if(list.begin(), list.end(), [&](KRLib::Ref<T> const& r) { return r.get() == item; });
    if (it == list.end()) return std::nullopt;
    return std::size_t(it - list.begin());
}

// The lists whose edits may add, remove or rename waves and wave matrices.
bool lists_items(State s) {
    switch (s) {
    case State::WaveList:
    case State::MatrixList:
    case State::ProgramList:
    case State::Wave:
    case State::Matrix:
    case State::Bank:
    case State::Structure:
        return true;
    // Edits in other states, such as State::Region, leave the list of sounds as it was.
    default:
        return false;
    }
}

} // namespace

// Callers do no range check: they pass npos, or an index past the loops, and rely on loop() to
// answer with the empty loop.
ZEZuvu::Wave::Loop const& named_loop(QX::Mapping const& m, std::size_t index) {
    return m.wave()->info().loop(index);
}

RegionModel::SoundItemModel::SoundItemModel(SlotEditor& editor) : editor_(editor) {
    registration_ = editor.events().add([this](Editor::Event const& e) {
        if ((e.code == Editor::EditEnd || e.code == Editor::EditChange) && lists_items(e.state)) structureChanged();
    });
}

// The handler captures this, so it must be gone before the model is.
RegionModel::SoundItemModel::~SoundItemModel() { registration_.release(); }

KRUi::Value RegionModel::SoundItemModel::value(KRUi::Row row) const {
    QX::Bank const& bank = editor_.bank();
    // With 2 matrices and 3 waves, row 2 is matrices[1], row 3 is waves[0] and row 5 is waves[2].
    // A row past that makes at() throw.
    std::size_t const m = bank.matrices.size();
    if (row == 0) return KRUi::Value(SoundItemCell{QX::Wave::none().get()});
    if (row <= m) return KRUi::Value(SoundItemCell{bank.matrices.at(std::size_t(row - 1)).get()});
    return KRUi::Value(SoundItemCell{bank.waves.at(std::size_t(row - 1 - m)).get()});
}

KRUi::Row RegionModel::SoundItemModel::rows() const {
    QX::Bank const& bank = editor_.bank();
    return KRUi::Row(bank.matrices.size() + bank.waves.size() + 1);
}

KRUi::Row RegionModel::SoundItemSelection::lastSelected() const {
    QX::Region const& r = *editor_.region();
    if (!r.activeMapping()) return 0;
    QX::Bank const& bank = editor_.bank();
    if (r.type() == QX::Mapping::MatrixType) {
        if (auto const at = position_in(bank.matrices, r.matrix().get())) return KRUi::Row(1 + *at);
    } else if (auto const at = position_in(bank.waves, r.wave().get())) {
        return KRUi::Row(1 + bank.matrices.size() + *at);
    }
    // Also reached when the region's sound is no longer in the bank's list.
    return 0;
}

bool RegionModel::SoundItemSelection::isSelected(KRUi::Row row) const { return row == lastSelected(); }

void RegionModel::SoundItemSelection::select(KRUi::Row row, Select) {
    RegionRef const region = editor_.region();
    // Picking the row already shown must not map the sound anew.
    if (row == KRUi::NoRow || !region->active() || row == lastSelected()) return onSelect();
    QX::Bank const& bank = editor_.bank();
    std::size_t const m = bank.matrices.size();
    {
        // Held for the mapping alone; the selections below and onSelect run after it is released.
        std::lock_guard lock(editor_.plugin().processLock);
        if (row >= 1 && row <= m)
            region->matrix(bank.matrices[std::size_t(row - 1)]);
        else if (row > m && row - m - 1 < bank.waves.size())
            region->wave(bank.waves[std::size_t(row - m - 1)]);
        else
            region->wave(QX::Wave::none());
    }
    // Row 0 and rows past the last wave leave both lists' selections alone.
    if (row >= 1 && row <= m)
        editor_.matrices.insert_at(row - 1, true);
    else if (row > m && row - m - 1 < bank.waves.size())
        editor_.waves.insert_at(row - m - 1, true);
    onSelect();
}

KRUi::Value RegionModel::LoopModel::value(KRUi::Row row) const {
    QX::Region const& r = *editor_.region();
    // Row 0, and any row past the loops, is the empty loop.
    std::size_t const index = row == 0 ? QX::Mapping::npos : std::size_t(row - 1);
    return KRUi::Value(LoopCell{named_loop(r, index)});
}

KRUi::Row RegionModel::LoopModel::rows() const { return KRUi::Row(editor_.region()->wave()->info().loops.size() + 1); }

KRUi::Row RegionModel::LoopSelection::lastSelected() const {
    QX::Region const& r = *editor_.region();
    // Goes from the stored index to the loop and back to an index. If loops 0 and 2 are equal and
    // 2 is stored, loop_index gives 0 and row 1 is shown.
    int const at = r.wave()->info().loop_index(named_loop(r, (r.*getter_)()));
    return at < 0 ? 0 : KRUi::Row(at) + 1;
}

void RegionModel::LoopSelection::select(KRUi::Row row, Select) {
    RegionRef const region = editor_.region();
    if (row == KRUi::NoRow || !region->active()) return onSelect();
    // The inverse of the row layout in LoopModel: row 3 stores index 2, row 0 stores npos.
    std::size_t const index = row == 0 ? QX::Mapping::npos : std::size_t(row - 1);
    // Compares the stored index, not the row shown, so the index of an equal loop at another place
    // is still written.
    if (((*region).*getter_)() != index) {
        std::lock_guard lock(editor_.plugin().processLock);
        ((*region).*setter_)(index);
    }
    onSelect();
}

} // namespace QX::Ui
