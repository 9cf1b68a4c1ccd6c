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

#include "editor/core/undoactions.h"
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

using DataInfoHandle = InfoWrapper<ZEZuvu::Wave::DataInfo>;
using InfoHandle = InfoWrapper<ZEZuvu::Wave::Info>;
using LoopHandle = Indirect<Wave, std::size_t, ZEZuvu::Wave::Loop>;

// The data descriptions of waves: their Info and data fields. Pairs
// compare by the Info alone; markers that moved move the buffers.
class WaveDataSnapshot : public CopyItems<ZEZuvu::Wave::DataInfo, DataInfoHandle> {
public:
    WaveDataSnapshot(Editor& editor, const std::vector<WaveRef>& waves);

protected:
    bool same(const ZEZuvu::Wave::DataInfo& saved, const ZEZuvu::Wave::DataInfo& live) const override;
    void check(bool ending) override;
};

// The infos of waves: root, tuning, markers, rate fields and loops.
class WaveInfoSnapshot : public CopyItems<ZEZuvu::Wave::Info, InfoHandle> {
public:
    WaveInfoSnapshot(Editor& editor, const std::vector<WaveRef>& waves);
};

// Whole waves. The copy shares the file object and so keeps the samples
// the wave had alive while the snapshot lives; a restore stops the voices
// of every wave left in the snapshot.
class WaveSnapshot : public CopyItems<Wave, WaveRef> {
public:
    WaveSnapshot(Editor& editor, const std::vector<WaveRef>& waves);

protected:
    void check(bool ending) override;
};

// Loops of a wave's loop list, found again by position at every use; a
// position past the end of the list raises std::out_of_range.
class LoopSnapshot : public CopyItems<ZEZuvu::Wave::Loop, LoopHandle> {
public:
    LoopSnapshot(Editor& editor, const WaveRef& wave, const std::vector<std::size_t>& positions);

protected:
    void check(bool ending) override;
};

// The waves of a wave list at the given positions, bounds-tested.
std::vector<WaveRef> waves_at(const std::vector<WaveRef>& list, const std::vector<std::size_t>& positions);
// Waves of a set, for the commands that bake root overrides.
std::vector<WaveRef> waves_of(const std::unordered_set<Wave*>& waves);

} // namespace QX::Ui
