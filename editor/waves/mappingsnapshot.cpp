/*
 * Turns the regions and matrix cells that play given waves into handles, and builds from them the
 * snapshots that edits add to the editor before changing those mappings. The users_of functions
 * select the mappings, snapshot_users wraps them in a MappingSnapshot, and its check later
 * compares the live mappings with their copies. Selected waves are found by their position in the
 * bank's list, while mappings are matched to waves by address.
 */
#include "editor/waves/mappingsnapshot.h"

#include <span>
#include <stdexcept>

namespace QX::Ui {

namespace {

Mapping& cell_at(WaveMatrix& matrix, const KRLib::point<std::uint8_t>& position) { return matrix.cells().at(position); }

} // namespace

// Index 1 is dereferenced directly and index 2 goes through the handle's get. An item that holds
// neither, index 0 or a valueless variant, throws.
Mapping& AnyMapping::value() const {
    switch (item.index()) {
    case 1:
        return *std::get<1>(item);
    case 2:
        return std::get<2>(item).get();
    default:
        throw std::bad_variant_access();
    }
}

// The handle keeps the matrix and a position, not the address of a cell; cell_at finds the cell
// from the two.
CellHandle cell_handle(const KRLib::Ref<WaveMatrix>& matrix, KRLib::point<std::uint8_t> position) {
    return CellHandle{matrix, position, &cell_at};
}

std::vector<AnyMapping> MappingSnapshot::handles(const Bank& bank, const CollectedMappings& users,
                                                 const std::vector<AnyMapping>& extra) {
    std::vector<AnyMapping> result;
    for (Region& region : users.regions()) result.emplace_back(RegionRef(&region));
    const auto cells = users.cells();
    // The iterator gives a cell's position but not its matrix, so each matrix is tried until the
    // one whose cell at that position has the same address. A cell found in none gets no handle.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const Mapping* cell = &*it;
        for (const KRLib::Ref<WaveMatrix>& m : bank.matrices) {
            const auto& grid = m->cells();
            // The bounds come first because matrices can differ in size and the position may lie
            // outside this one.
            if (it.position().x < grid.width() && it.position().y < grid.height() && &grid.at(it.position()) == cell) {
                result.emplace_back(cell_handle(m, it.position()));
                break;
            }
        }
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

MappingSnapshot::MappingSnapshot(Editor& editor, const CollectedMappings& users)
    : CopyItems(editor, Editor::State::Region, handles(editor.bank(), users)) {}

MappingSnapshot::MappingSnapshot(Editor& editor, const CollectedMappings& users, const std::vector<AnyMapping>& extra)
    : CopyItems(editor, Editor::State::Region, handles(editor.bank(), users, extra)) {}

void MappingSnapshot::notify(Editor& editor) const {
    // Both kinds are announced, since the users can be regions as well as cells.
    editor.notify(Editor::State::Region, Editor::EditChange);
    editor.notify(Editor::State::MatrixCell, Editor::EditChange);
}

void MappingSnapshot::check(bool) {
    std::vector<Plugin::VoiceItem> targets;
    for (const Pair& p : pairs_) {
        const Mapping& live = p.first.value();
        if (live.type() != Mapping::WaveType || !live.wave() || !live.wave()->active()) continue;
        // Voices are stopped only for waves whose mapping now has another buffer than its copy; a
        // changed loop index alone stops nothing.
        if (p.second.buffer().get() != live.buffer().get()) targets.emplace_back(static_cast<const Wave*>(live.wave().get()));
    }
    if (!targets.empty()) plugin_.killVoices(std::span<const Plugin::VoiceItem>(targets));
}

namespace {

std::vector<InfoHandle> info_handles(const std::vector<WaveRef>& waves) {
    std::vector<InfoHandle> handles;
    for (const WaveRef& w : waves) handles.push_back(InfoHandle{w});
    return handles;
}

} // namespace

InfoSnapshot::InfoSnapshot(Editor& editor, Editor::State state, const std::vector<WaveRef>& waves)
    : CopyItems(editor, state, info_handles(waves)) {}

void WaveSet::insert(const WaveRef& wave) {
    // The set refuses repeats and the list keeps first-insertion order: A, B, A leaves A, B.
    if (set_.insert(wave.get()).second) list_.push_back(wave);
}

std::vector<WaveRef> selected_waves(const SlotEditor& editor) {
    std::vector<WaveRef> result;
    const auto& list = editor.bank().waves;
    for (const auto& [position, item] : editor.waves.indexed()) result.push_back(list.at(std::size_t(position)));
    return result;
}

bool wave_selected(const SlotEditor& editor, const Wave* wave) {
    const auto& list = editor.bank().waves;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == wave) return editor.waves.set().selection().contains(i);
    return false;
}

CollectedMappings users_of(const Editor& editor, std::shared_ptr<const WaveSet> waves) {
    // The predicate holds its own reference to the set, keeping it alive as long as the predicate
    // exists.
    return collect_mappings(editor.bank(), [waves](const Mapping& m) {
        return m.type() == Mapping::WaveType && m.wave()->active() && waves->contains(m.wave().get());
    });
}

CollectedMappings users_of(const Editor& editor, const Wave* wave) {
    return collect_mappings(editor.bank(), [wave](const Mapping& m) {
        return m.type() == Mapping::WaveType && m.wave()->active() && m.wave().get() == wave;
    });
}

CollectedMappings users_of_selection(const SlotEditor& editor) {
    auto set = std::make_shared<WaveSet>();
    for (const WaveRef& w : selected_waves(editor)) set->insert(w);
    return users_of(editor, std::shared_ptr<const WaveSet>(std::move(set)));
}

void snapshot_users(Editor& editor, const CollectedMappings& users) {
    editor.add(std::make_unique<MappingSnapshot>(editor, users));
}

} // namespace QX::Ui
