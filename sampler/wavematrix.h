#pragma once
// A sound item mapped like a wave that picks, for every note, one of the
// cell mappings of a grid. Each axis is driven by a modulation source taken
// at note start, or by a round-robin counter when it has none; thresholds
// divide the axis values into the columns' and rows' ranges.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/containers.h"
#include "plugin/dsp/curve.h"
#include "plugin/sounditem.h"
#include "sampler/mapping.h"
#include "sampler/modsource.h"
#include "sampler/rrsource.h"
#include "sampler/sharedplaceholder.h"
#include "sampler/wavemapper.h"

namespace QX {

class WaveMatrix : public ZEZuvu::SoundItem, public WaveMapper, public SharedPlaceholder<WaveMatrix, ZEZuvu::SoundItem> {
public:
    // none() is counted by no one (see sharedplaceholder.h).
    using SharedPlaceholder<WaveMatrix, ZEZuvu::SoundItem>::_use;
    using SharedPlaceholder<WaveMatrix, ZEZuvu::SoundItem>::_drop;

    using Grid = KRLib::matrix<std::uint8_t, Mapping>;

    struct Axis {
        // Shapes the source value; copies share computed curves and copy
        // user curves.
        ZEZuvu::Modulation::Curve::ModCurveRef curve =
            ZEZuvu::Modulation::Curve::ModMapping::curve(ZEZuvu::Modulation::Curve::Linear);
        Modulation::Source source = Modulation::Source::None;
        RRSource roundRobinSource = RRSource::Default;

        // Without a source (or with the tempo source) the axis counts notes.
        bool counts() const noexcept {
            return source == Modulation::Source::None || source == Modulation::Source::BpmR;
        }
        bool operator==(const Axis& o) const {
            return curve.get() == o.curve.get() && source == o.source && roundRobinSource == o.roundRobinSource;
        }
    };

    // Thresholds are axis values 0..127, and every column and row needs one.
    static constexpr int MinThreshold = 0;
    static constexpr int MaxThreshold = 127;
    static constexpr int MaxColumns = 128;
    static constexpr int MaxRows = 128;

    WaveMatrix();
    explicit WaveMatrix(const ZEZuvu::SoundItem& item);
    WaveMatrix(const WaveMatrix& o);
    WaveMatrix& operator=(const WaveMatrix& o);
    ~WaveMatrix() override;

    bool operator==(const WaveMatrix& o) const;

    static const KRLib::Ref<WaveMatrix>& none();
    bool active() const noexcept { return this != none().get(); }

    int columns() const noexcept { return grid_.width(); }
    int rows() const noexcept { return grid_.height(); }
    const Grid& cells() const noexcept { return grid_; }
    Grid& cells() noexcept { return grid_; }
    const std::vector<std::int8_t>& thresholds() const noexcept { return thresholds_; }
    std::int8_t xthreshold(int column) const { return thresholds_.at(std::size_t(column)); }
    std::int8_t ythreshold(int row) const { return thresholds_.at(std::size_t(columns() + row)); }

    // Both positions index the thresholds: columns first, then rows.
    Mapping& at(std::size_t columnPosition, std::size_t rowPosition);
    const Mapping& at(std::size_t columnPosition, std::size_t rowPosition) const;
    Mapping& cell(int column, int row) { return grid_.at(std::uint8_t(column), std::uint8_t(row)); }
    const Mapping& cell(int column, int row) const { return grid_.at(std::uint8_t(column), std::uint8_t(row)); }

    // The last column (row) whose threshold is at most the value; the column
    // (row) count when the value is below every threshold.
    std::pair<std::uint8_t, std::uint8_t> position(int x, int y) const;

    // Adds a column (row) after those whose threshold is at most v, as a copy
    // of its left (upper) neighbour; returns the new threshold's position.
    std::size_t xinsert(int v);
    std::size_t yinsert(int v);
    // Moves a threshold between its neighbours; the first stays 0.
    int xupdate(std::size_t position, int v);
    int yupdate(std::size_t position, int v);
    void xerase(std::size_t position);
    void yerase(std::size_t position);
    void xensure(int count);
    void yensure(int count);

    // The cell a note plays: by the axis' value in threshold units (below
    // every threshold: the first), or by its round-robin counter.
    int columnFor(int value) const;
    int rowFor(int value) const;
    static int roundRobin(std::uint8_t counter, int count) noexcept;
    // Counts one more note; the first note counts 1, which picks index 0.
    std::uint8_t nextNote() noexcept { return ++sequenceCounter; }

    const ZEZuvu::Wave::Info& waveInfo() const;
    void initializeBuffers();
    std::size_t usage() const override;
    bool modified() const override;
    // Marks the matrix and its cells saved: an edited cell keeps its own
    // count, which would otherwise read as modified after every save.
    void reset() override;

    Axis xaxis;
    Axis yaxis;
    std::uint8_t sequenceCounter = 0; // run-time state, never stored

private:
    static int checkedThreshold(int v);
    int lastAtMost(std::size_t first, std::size_t count, int v) const;
    int update(std::size_t first, std::size_t count, std::size_t index, int v);
    void ensure(bool columns, int count);

    Grid grid_;
    std::vector<std::int8_t> thresholds_;
};

} // namespace QX
