/*
 * Keeps a grid of mappings in step with one flat list of thresholds: the first columns() entries
 * belong to the columns, the rest to the rows. Lookups take their offsets from the grid's size, so
 * inserting, erasing and growing must change both together. An axis value becomes a cell index
 * through the last threshold at or below it, which needs the thresholds in rising order with the
 * first at 0.
 */
#include "sampler/wavematrix.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sampler/storeditem.h"

namespace QX {

// One cell, with one threshold for its column and one for its row, is the smallest matrix; the
// erase methods refuse to go below it.
WaveMatrix::WaveMatrix() : grid_(Grid::size_type(1, 1)), thresholds_{0, 0} {}

WaveMatrix::WaveMatrix(const ZEZuvu::SoundItem& item) : ZEZuvu::SoundItem(item), grid_(Grid::size_type(1, 1)), thresholds_{0, 0} {}

WaveMatrix::WaveMatrix(const WaveMatrix& o) = default;
WaveMatrix& WaveMatrix::operator=(const WaveMatrix& o) = default;
WaveMatrix::~WaveMatrix() = default;

// sequenceCounter is left out, so matrices that differ only in the notes counted so far are equal.
bool WaveMatrix::operator==(const WaveMatrix& o) const {
    return ZEZuvu::SoundItem::operator==(o) && grid_ == o.grid_ && xaxis == o.xaxis && yaxis == o.yaxis &&
           thresholds_ == o.thresholds_;
}

const KRLib::Ref<WaveMatrix>& WaveMatrix::none() {
    // The reference lives on the heap and is not deleted here, so the placeholder stays usable
    // while other statics are destroyed.
    static const KRLib::Ref<WaveMatrix>* matrix = [] {
        auto* m = new KRLib::Ref<WaveMatrix>(KRLib::make_ref<WaveMatrix>());
        (*m)->name = "<none>";
        (*m)->reset();
        adopt(m->get());
        return m;
    }();
    return *matrix;
}

Mapping& WaveMatrix::at(std::size_t columnPosition, std::size_t rowPosition) {
    const std::size_t c = std::size_t(columns());
    // Row positions start after the columns: with 3 columns, rowPosition 4 is row 1. A position
    // below c would wrap in the subtraction.
    if (columnPosition >= c || rowPosition < c) throw std::out_of_range("Invalid matrix cell");
    return grid_.at(std::uint8_t(columnPosition), std::uint8_t(rowPosition - c));
}

const Mapping& WaveMatrix::at(std::size_t columnPosition, std::size_t rowPosition) const {
    return const_cast<WaveMatrix*>(this)->at(columnPosition, rowPosition);
}

// Returns an index relative to first, or count when no threshold is low enough. Among equal
// thresholds the last wins: with 0, 40, 40, 90 the value 50 gives 2, and -1 gives 4.
int WaveMatrix::lastAtMost(std::size_t first, std::size_t count, int v) const {
    int found = int(count);
    for (std::size_t i = 0; i < count; ++i)
        if (thresholds_[first + i] <= v) found = int(i);
    return found;
}

std::pair<std::uint8_t, std::uint8_t> WaveMatrix::position(int x, int y) const {
    const std::size_t c = std::size_t(columns()), r = std::size_t(rows());
    return {std::uint8_t(lastAtMost(0, c, x)), std::uint8_t(lastAtMost(c, r, y))};
}

// Must run before a value is narrowed to int8_t, which holds nothing above 127.
int WaveMatrix::checkedThreshold(int v) {
    if (v < MinThreshold || v > MaxThreshold)
        throw std::out_of_range("Matrix threshold outside 0..127: " + std::to_string(v));
    return v;
}

std::size_t WaveMatrix::xinsert(int v) {
    checkedThreshold(v);
    if (columns() >= MaxColumns) throw std::length_error("A wave matrix holds at most 128 columns");
    const std::size_t c = std::size_t(columns());
    const auto begin = thresholds_.begin();
    // upper_bound places the new column after equal thresholds: with 0 and 64, inserting 64 gives
    // index 2, and the new column copies column 1.
    const std::size_t index = std::size_t(std::upper_bound(begin, begin + std::ptrdiff_t(c), std::int8_t(v)) - begin);
    grid_.insertCols(std::uint8_t(index), 1);
    thresholds_.insert(begin + std::ptrdiff_t(index), std::int8_t(v));
    if (index > 0)
        for (int y = 0; y < rows(); ++y) cell(int(index), y) = cell(int(index) - 1, y);
    return index;
}

std::size_t WaveMatrix::yinsert(int v) {
    checkedThreshold(v);
    if (rows() >= MaxRows) throw std::length_error("A wave matrix holds at most 128 rows");
    const std::size_t c = std::size_t(columns()), r = std::size_t(rows());
    const auto begin = thresholds_.begin() + std::ptrdiff_t(c);
    // The search covers the row part only, so index is a row number; the column count is added
    // back for the returned position.
    const std::size_t index = std::size_t(std::upper_bound(begin, begin + std::ptrdiff_t(r), std::int8_t(v)) - begin);
    grid_.insertRows(std::uint8_t(index), 1);
    thresholds_.insert(begin + std::ptrdiff_t(index), std::int8_t(v));
    if (index > 0)
        for (int x = 0; x < columns(); ++x) cell(x, int(index)) = cell(x, int(index) - 1);
    return c + index;
}

// Limits are worked out in int: the neighbour above 127 or below 0 must
// not wrap. Between two equal neighbours the value takes the upper one, so
// the thresholds stay in order.
int WaveMatrix::update(std::size_t first, std::size_t count, std::size_t index, int v) {
    if (index >= count) throw std::out_of_range("Invalid matrix threshold position");
    checkedThreshold(v);
    if (index == 0) return 0;
    const int high = index + 1 < count ? thresholds_[first + index + 1] : MaxThreshold;
    // The value may equal the upper neighbour but otherwise stays above the lower one. With 0, 40,
    // 50, moving index 1 to 90 stores 50, while moving index 2 to 10 stores 41.
    const int low = std::min(thresholds_[first + index - 1] + 1, high);
    const int stored = std::clamp(v, low, high);
    thresholds_[first + index] = std::int8_t(stored);
    return stored;
}

int WaveMatrix::xupdate(std::size_t p, int v) { return update(0, std::size_t(columns()), p, v); }

int WaveMatrix::yupdate(std::size_t p, int v) {
    const std::size_t c = std::size_t(columns());
    // Checked before the subtraction below, which would wrap for a column's position.
    if (p < c) throw std::out_of_range("Invalid matrix threshold position");
    return update(c, std::size_t(rows()), p - c, v);
}

void WaveMatrix::xerase(std::size_t p) {
    if (p >= std::size_t(columns())) throw std::out_of_range("Invalid matrix threshold position");
    if (columns() < 2) throw std::logic_error("A wave matrix keeps at least one column");
    thresholds_.erase(thresholds_.begin() + std::ptrdiff_t(p));
    grid_.removeCols(std::uint8_t(p), 1);
    // When the first column goes, its successor takes over the low end: erasing position 0 from 0,
    // 64 leaves 64, which must become 0 or lower values would match no column.
    thresholds_[0] = 0;
}

void WaveMatrix::yerase(std::size_t p) {
    const std::size_t c = std::size_t(columns());
    if (p < c || p - c >= std::size_t(rows())) throw std::out_of_range("Invalid matrix threshold position");
    if (rows() < 2) throw std::logic_error("A wave matrix keeps at least one row");
    thresholds_.erase(thresholds_.begin() + std::ptrdiff_t(p));
    grid_.removeRows(std::uint8_t(p - c), 1);
    // The column count has not changed, so c still marks the first row's threshold.
    thresholds_[c] = 0;
}

// The thresholds are spread evenly over 0..127 and every new column (row)
// takes the cells of the old one whose range holds its threshold.
void WaveMatrix::ensure(bool alongX, int n) {
    const int have = alongX ? columns() : rows();
    if (n <= have) return;
    const int limit = alongX ? MaxColumns : MaxRows;
    if (n > limit) throw std::length_error("A wave matrix holds at most " + std::to_string(limit) + (alongX ? " columns" : " rows"));
    const std::size_t c = std::size_t(columns()), r = std::size_t(rows());
    const std::size_t first = alongX ? 0 : c;
    // Growing to 4 gives a step of 31.75 and the thresholds 0, 31, 63, 95. If the old ones were 0
    // and 64, the new columns copy the old columns 0, 0, 0 and 1.
    const double step = 127.0 / n;
    std::vector<std::int8_t> spread(static_cast<std::size_t>(n));
    std::vector<int> from(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        spread[std::size_t(i)] = std::int8_t(int(i * step));
        const int old = lastAtMost(first, std::size_t(have), spread[std::size_t(i)]);
        from[std::size_t(i)] = old == have ? 0 : old;
    }
    const int w = alongX ? n : int(c), h = alongX ? int(r) : n;
    Grid next{Grid::size_type(static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            next.at(std::uint8_t(x), std::uint8_t(y)) =
                alongX ? cell(from[std::size_t(x)], y) : cell(x, from[std::size_t(y)]);
    std::vector<std::int8_t> thresholds;
    thresholds.reserve(std::size_t(w + h));
    if (alongX) {
        thresholds = spread;
        thresholds.insert(thresholds.end(), thresholds_.begin() + std::ptrdiff_t(c), thresholds_.end());
    } else {
        thresholds.assign(thresholds_.begin(), thresholds_.begin() + std::ptrdiff_t(c));
        thresholds.insert(thresholds.end(), spread.begin(), spread.end());
    }
    // The new grid and list are complete before either member is replaced: the copying above reads
    // the old cells, and an exception there leaves the matrix as it was.
    grid_ = std::move(next);
    thresholds_ = std::move(thresholds);
}

void WaveMatrix::xensure(int n) { ensure(true, n); }
void WaveMatrix::yensure(int n) { ensure(false, n); }

int WaveMatrix::columnFor(int value) const {
    const int c = lastAtMost(0, std::size_t(columns()), value);
    return c == columns() ? 0 : c;
}

int WaveMatrix::rowFor(int value) const {
    const int r = lastAtMost(std::size_t(columns()), std::size_t(rows()), value);
    return r == rows() ? 0 : r;
}

int WaveMatrix::roundRobin(std::uint8_t counter, int count) noexcept {
    // The cast keeps the index from going negative once the 8-bit counter wraps to 0: with 3
    // columns, counter 4 gives 3 % 3 = 0 and counter 0 gives 255 % 3 = 0. A count of 0 must not
    // reach the division.
    return count > 0 ? std::uint8_t(counter - 1) % count : 0;
}

// The first cell speaks for the whole matrix; it exists because a matrix keeps at least one column
// and one row.
const ZEZuvu::Wave::Info& WaveMatrix::waveInfo() const { return grid_.at(0, 0).waveInfo(); }

void WaveMatrix::initializeBuffers() {
    for (Mapping& m : grid_) m.initBuffer();
}

std::size_t WaveMatrix::usage() const {
    // Cells count with their own size only, without the sample buffers behind them.
    return ZEZuvu::SoundItem::usage() + sizeof(WaveMatrix) + grid_.cells().size() * sizeof(Mapping) +
           thresholds_.size();
}

bool WaveMatrix::modified() const {
    if (!active()) return false;
    if (changedSinceStored(*this)) return true;
    // Makes this matrix the thread's current mapper while its cells are asked, so that
    // WaveMapper::mapped_info() answers from its record. The previous mapper returns on either
    // exit.
    WaveMapper::Current current(this);
    for (const Mapping& m : grid_)
        if (m.modified()) return true;
    return false;
}

void WaveMatrix::reset() {
    ZEZuvu::SoundItem::reset();
    for (Mapping& m : grid_) m.reset();
}

} // namespace QX
