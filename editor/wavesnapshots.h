#pragma once
// Undo snapshots of waves: their data description (markers move the
// buffers of every mapping that plays the wave), their info, whole waves
// with their samples (restoring one stops its voices) and single loops of
// a wave's loop list. Also the walk over every mapping of the bank that
// wave, loop and slice commands share. Main thread only.
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <vector>

#include "editor/itempairs.h"
#include "sampler/model.h"

namespace QX::Ui {

using WaveRef = KRLib::Ref<Wave>;
using MappingCondition = std::function<bool(const Mapping&)>;

// The mappings of the bank that satisfy a condition: region mappings of
// every program and group in list order, then the cells of every wave
// matrix in storage order (row by row). The condition is tested while a
// range is walked; the bank's lists must stay as they are meanwhile.
class CollectedMappings {
public:
    CollectedMappings(const Bank& bank, MappingCondition condition);

    class RegionIterator {
    public:
        using value_type = Region;
        using difference_type = std::ptrdiff_t;
        RegionIterator() = default;
        RegionIterator(const CollectedMappings* owner, bool end);
        Region& operator*() const;
        RegionIterator& operator++();
        RegionIterator operator++(int) {
            RegionIterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const RegionIterator& o) const {
            return program_ == o.program_ && group_ == o.group_ && region_ == o.region_;
        }

    private:
        bool valid() const;
        void settle();
        const CollectedMappings* owner_ = nullptr;
        std::size_t program_ = 0, group_ = 0, region_ = 0;
    };

    class CellIterator {
    public:
        using value_type = Mapping;
        using difference_type = std::ptrdiff_t;
        CellIterator() = default;
        CellIterator(const CollectedMappings* owner, bool end);
        Mapping& operator*() const;
        CellIterator& operator++();
        CellIterator operator++(int) {
            CellIterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const CellIterator& o) const { return matrix_ == o.matrix_ && cell_ == o.cell_; }
        // The cell's column and row.
        KRLib::point<std::uint8_t> position() const;

    private:
        bool valid() const;
        void settle();
        const CollectedMappings* owner_ = nullptr;
        std::size_t matrix_ = 0, cell_ = 0;
    };

    template <class It>
    struct Range {
        It first, last;
        It begin() const { return first; }
        It end() const { return last; }
    };
    Range<RegionIterator> regions() const { return {RegionIterator(this, false), RegionIterator(this, true)}; }
    Range<CellIterator> cells() const { return {CellIterator(this, false), CellIterator(this, true)}; }

private:
    const Bank* bank_;
    MappingCondition condition_;
};

CollectedMappings collect_mappings(const Plugin& plugin, MappingCondition condition);
CollectedMappings collect_mappings(const Bank& bank, MappingCondition condition);

// The function on each collected region's mapping, then on each cell's.
void for_each(const CollectedMappings& ranges, const std::function<void(Mapping&)>& function);

// The loaded buffers of every mapping that plays the wave follow its
// markers when the saved description's start or end differ from the live
// one; nothing else of the description matters here.
void do_check(Plugin& plugin, const Wave& wave, const ZEZuvu::Wave::DataInfo& saved);

// The data description of a wave: its Info and its data fields. Pairs
// compare by the Info alone.
struct WaveDataKind {
    using Handle = WaveRef;
    using Item = ZEZuvu::Wave::DataInfo;
    static Item& live(const Handle& wave) { return wave->info(); }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { copy_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) {
        return static_cast<const ZEZuvu::Wave::Info&>(saved) == static_cast<const ZEZuvu::Wave::Info&>(live);
    }
    static void touch(Item&) {}
    template <class Pairs>
    static void check(Plugin& plugin, const Pairs& pairs) {
        for (const auto& [wave, saved] : pairs) do_check(plugin, *wave, saved);
    }
};

// The info of a wave: root, tuning, markers, rate fields and loops.
struct WaveInfoKind : NoCheck {
    using Handle = WaveRef;
    using Item = ZEZuvu::Wave::Info;
    static Item& live(const Handle& wave) { return wave->info(); }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { copy_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item&) {}
};

// Whole waves. The copy shares the file object and so keeps the samples
// the wave had alive while the snapshot lives.
struct WaveKind {
    using Handle = WaveRef;
    using Item = Wave;
    static Item& live(const Handle& wave) { return *wave; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { move_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item& live) { live.touch(); }
    template <class Pairs>
    static void check(Plugin& plugin, const Pairs& pairs) {
        std::vector<Plugin::VoiceItem> targets;
        targets.reserve(pairs.size());
        for (const auto& p : pairs) targets.emplace_back(static_cast<const Wave*>(p.first.get()));
        plugin.killVoices(std::span<const Plugin::VoiceItem>(targets));
    }
};

// One loop of a wave's loop list, found by its position at every use. The
// list is the wave's, which the wave-list snapshots keep alive.
struct LoopHandle {
    std::vector<ZEZuvu::Wave::Loop>* list = nullptr;
    std::size_t index = 0;
};

struct LoopKind {
    using Handle = LoopHandle;
    using Item = ZEZuvu::Wave::Loop;
    static Item& live(const Handle& h) { return h.list->at(h.index); }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { copy_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item&) {}
    // Every index must still be inside its list (std::out_of_range).
    template <class Pairs>
    static void check(Plugin&, const Pairs& pairs) {
        for (const auto& p : pairs) (void)live(p.first);
    }
};

// The waves of a wave list at the given positions, bounds-tested.
std::vector<WaveRef> waves_at(const std::vector<WaveRef>& list, const std::vector<std::size_t>& positions);
// Handles of the loops at the given positions of a wave's loop list.
std::vector<LoopHandle> loops_at(ZEZuvu::Wave::Info& info, const std::vector<std::size_t>& positions);
// Waves of a set, for the commands that bake root overrides.
std::vector<WaveRef> waves_of(const std::unordered_set<Wave*>& waves);

} // namespace QX::Ui
