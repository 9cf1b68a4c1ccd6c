#pragma once
// The beat slicer: cuts the active wave into slices, by even division or at
// detected onsets, remaps the mappings that referred to the old loops and
// keeps every group that plays the wave's slices laid out with one region
// per slice. One slicer holds one edit open from its making to its end, so
// a whole gesture on a slice control is one undo step. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/core/editing.h"
#include "editor/core/sloteditor.h"
#include "plugin/wave/analysis.h"

namespace QX::Ui {

// Maps the loop and release indices of a wave's mappings from the old loop
// list onto the new one: an index of an old loop becomes the index of the
// first equal loop of the new list, or none; an index that named no loop
// stays.
struct LoopRemap {
    const Wave* wave;
    const std::vector<ZEZuvu::Wave::Loop>* loops;
    std::vector<ZEZuvu::Wave::Loop> old;
    void operator()(Mapping& mapping) const;
};

// The same by the old indices that the new list keeps, in its order, for
// edits that move the loops they keep (a cut or trim of the wave): an index
// of an old loop becomes its place among them, or none when it went.
struct KeptLoopRemap {
    const Wave* wave;
    std::size_t count; // loops of the old list
    std::vector<std::size_t> kept;
    void operator()(Mapping& mapping) const;
};

// The loop selection of a wave, held while its loop list is replaced, and
// given back at the places the loops take in the new list: positions kept
// as they were would name other loops, or none past the end of the list.
struct HeldLoops {
    const Wave* wave = nullptr;
    std::vector<std::size_t> positions; // the anchor last
    // The slot editor's loop selection when the wave is its active wave.
    static HeldLoops of(const SlotEditor& editor, const Wave* wave);
    // Selects the loops again where `to` puts them in the wave's new list;
    // those it puts nowhere (none) are no longer selected.
    void follow(SlotEditor& editor, const std::function<std::size_t(std::size_t)>& to) const;
};

struct SliceParams : ZEZuvu::Wave::Analysis::OnsetParams {
    std::uint32_t count = 0;
    bool operator==(const SliceParams& o) const noexcept {
        return count == o.count && threshold == o.threshold && minimum == o.minimum && frequency == o.frequency &&
               adaptation == o.adaptation;
    }
};

class Slicer {
public:
    enum class Scheme : std::uint8_t { Even = 0, Beat = 1 };
    using Layouts = std::unordered_map<GroupRef, std::vector<RegionRef>>;

    Slicer(SlotEditor& editor, Scheme scheme);
    Slicer(const Slicer&) = delete;
    Slicer& operator=(const Slicer&) = delete;
    ~Slicer();

    void update(const SliceParams& params);

    static Layouts find_mappings(const SlotEditor& editor, const KRLib::Ref<Wave>& wave);
    static std::vector<RegionRef> find_layout(const KRLib::Ref<Wave>& wave, const GroupRef& group);
    // One region per slice loop of the list, placed from the bounds (or from
    // a key that leaves room for every slice) `keys` keys wide each.
    static std::vector<RegionRef> layout(const KRLib::Ref<Wave>& wave, const std::vector<ZEZuvu::Wave::Loop>& loops,
                                         std::optional<ZEZuvu::Midi::Bounds> bounds, std::int8_t keys);

    const Layouts& layouts() const noexcept { return layouts_; }

private:
    void run(const SliceParams& params);

    SlotEditor& editor_;
    KRLib::Ref<Wave> wave_;
    Layouts layouts_;
    std::optional<ZEZuvu::Wave::Analysis::Onsets> onsets_;
    std::optional<Editing> edit_;
    bool first_ = true;
    // The groups whose region lists the gesture has recorded for undo.
    std::unordered_set<const Group*> recorded_;
    // The slice regions this slicer last laid out in each group.
    std::unordered_map<const Group*, std::vector<RegionRef>> laid_;
    Scheme scheme_;
};

} // namespace QX::Ui
