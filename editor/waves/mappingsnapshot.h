#pragma once
// The users of waves: every region and wave-matrix cell of the bank that
// plays one of them, named by a handle that finds the live mapping again at
// every use, and the snapshot of those mappings that every wave, loop and
// slice command records before it changes anything. Restoring a mapping
// whose buffer differs stops the voices of its wave, since they may still
// read the buffer that went away. Main thread only.
#include <memory>
#include <unordered_set>
#include <variant>
#include <vector>

#include "editor/core/sloteditor.h"
#include "editor/core/undoactions.h"
#include "editor/core/wavesnapshots.h"
#include "sampler/model.h"

namespace QX::Ui {

using CellHandle = Indirect<WaveMatrix, KRLib::point<std::uint8_t>, Mapping>;

// A region's mapping or a cell's. A cell handle whose position lies outside
// a grid that shrank raises std::out_of_range; an empty handle
// std::bad_variant_access.
struct AnyMapping {
    std::variant<std::monostate, RegionRef, CellHandle> item;

    AnyMapping() = default;
    explicit AnyMapping(RegionRef region) : item(std::move(region)) {}
    explicit AnyMapping(CellHandle cell) : item(std::move(cell)) {}

    Mapping& value() const;
    Mapping& get() const { return value(); }
    void touch() const { value().touch(); }
};

// A cell handle of the matrix at (x, y).
CellHandle cell_handle(const KRLib::Ref<WaveMatrix>& matrix, KRLib::point<std::uint8_t> position);

// The mappings of the ranges before a change: exchanged with the live ones
// on undo and redo under the plug-in's lock.
class MappingSnapshot : public CopyItems<Mapping, AnyMapping> {
public:
    MappingSnapshot(Editor& editor, const CollectedMappings& users);
    // The users and further mappings the command changes.
    MappingSnapshot(Editor& editor, const CollectedMappings& users, const std::vector<AnyMapping>& extra);

    void notify(Editor& editor) const override;

protected:
    // Stops the voices of every live mapping whose buffer is not the saved
    // one, when it plays a real wave.
    void check(bool ending) override;

private:
    static std::vector<AnyMapping> handles(const Bank& bank, const CollectedMappings& users,
                                           const std::vector<AnyMapping>& extra = {});
};

// The wave-info snapshot of a set of waves, reporting for a state.
class InfoSnapshot : public CopyItems<ZEZuvu::Wave::Info, InfoHandle> {
public:
    InfoSnapshot(Editor& editor, Editor::State state, const std::vector<WaveRef>& waves);
};

// The distinct waves a set holds, by identity, in the order first met.
class WaveSet {
public:
    void insert(const WaveRef& wave);
    bool contains(const Wave* wave) const { return set_.count(wave) != 0; }
    const std::vector<WaveRef>& waves() const noexcept { return list_; }
    bool empty() const noexcept { return list_.empty(); }

private:
    std::unordered_set<const Wave*> set_;
    std::vector<WaveRef> list_;
};

// The selected waves of a slot editor, in ascending position; a position
// past the end of the bank's list raises std::out_of_range.
std::vector<WaveRef> selected_waves(const SlotEditor& editor);
// Whether the wave selection holds the wave: the first position of the list
// that holds that very object is selected.
bool wave_selected(const SlotEditor& editor, const Wave* wave);
// The users of the waves of a set: mappings that play one of them.
CollectedMappings users_of(const Editor& editor, std::shared_ptr<const WaveSet> waves);
// The users of one wave.
CollectedMappings users_of(const Editor& editor, const Wave* wave);
// The users of the selected waves of a slot editor.
CollectedMappings users_of_selection(const SlotEditor& editor);

// Adds the mapping snapshot of the users to the open transaction.
void snapshot_users(Editor& editor, const CollectedMappings& users);

} // namespace QX::Ui
