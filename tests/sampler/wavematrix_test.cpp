// Wave matrices: thresholds and cells as columns and rows come and go, the
// cell chosen for axis values and round robins, widening, and change
// tracking through the cells.
#include <gtest/gtest.h>

#include "sampler/wavematrix.h"
#include "tests/sampler/modelfixture.h"

namespace {

using Thresholds = std::vector<std::int8_t>;

TEST(WaveMatrix, StartsWithOneCellAtThresholdZero) {
    QX::WaveMatrix m;
    EXPECT_EQ(m.columns(), 1);
    EXPECT_EQ(m.rows(), 1);
    // The list holds the column thresholds first and the row thresholds after them, so one column
    // and one row give two zeros.
    EXPECT_EQ(m.thresholds(), (Thresholds{0, 0}));
    EXPECT_FALSE(m.cell(0, 0).wave()->active());
    // at takes positions in that combined list, where rows count on after the columns. With one
    // column, position 1 is the first row, and as a column it is out of range.
    EXPECT_EQ(&m.at(0, 1), &m.cell(0, 0));
    EXPECT_THROW(m.at(1, 1), std::out_of_range);
}

TEST(WaveMatrix, InsertedColumnsCopyTheirLeftNeighbourAndEqualThresholdsGoAfter) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    auto w = modelfixture::memoryWave(*context);
    QX::WaveMatrix m;
    m.cell(0, 0).wave(w);
    EXPECT_EQ(m.xinsert(64), 1u);
    EXPECT_EQ(m.cell(1, 0).wave().get(), w.get());
    // Column 1 is cleared so that it differs from column 0. The next insert at 64 lands after it,
    // at position 2.
    m.cell(1, 0).wave(QX::Wave::none());
    EXPECT_EQ(m.xinsert(64), 2u);
    EXPECT_EQ(m.thresholds(), (Thresholds{0, 64, 64, 0}));
    // Both 64s are at most 70 and the last one wins, so column 2 is chosen over column 1.
    EXPECT_EQ(m.columnFor(70), 2);
    // With three columns the first row has position 3, so the new row is at 4.
    EXPECT_EQ(m.yinsert(30), 4u);
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.cell(0, 1).wave().get(), w.get()) << "the new row copies the row above";
    EXPECT_EQ(&m.at(0, 4), &m.cell(0, 1));
}

TEST(WaveMatrix, PositionPicksTheLastThresholdAtMostTheValue) {
    QX::WaveMatrix m;
    m.xinsert(64);
    m.yinsert(100);
    struct Case {
        int x, y;
        std::uint8_t column, row;
    };
    // A value below every threshold yields the count itself as the index: with two columns and two
    // rows, -1 gives column 2 and -5 gives row 2. Callers must check for this before they use the
    // index on a cell.
    for (const Case c : {Case{63, 0, 0, 0}, Case{64, 0, 1, 0}, Case{127, 100, 1, 1}, Case{-1, 99, 2, 0}, Case{0, -5, 0, 2}}) {
        const auto [column, row] = m.position(c.x, c.y);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.y;
    }
    // Unlike position, columnFor returns a usable column for any value.
    EXPECT_EQ(m.columnFor(-1), 0) << "below every threshold: the first";
}

TEST(WaveMatrix, UpdatesStayBetweenTheNeighboursWithoutWrapping) {
    QX::WaveMatrix m;
    m.xinsert(40);
    m.xinsert(80);
    struct Case {
        std::size_t position;
        int value, stored;
    };
    // The cases run on one matrix and build on each other. The first threshold stays 0. Others may
    // equal the right neighbour but must exceed the left one: 100 is cut to 80, 0 is raised to 1,
    // and in the last case 0 becomes 61 because column 1 is at 60 by then.
    for (const Case c : {Case{0, 50, 0}, Case{1, 100, 80}, Case{1, 0, 1}, Case{1, 60, 60}, Case{2, 127, 127},
                         Case{2, 0, 61}}) {
        EXPECT_EQ(m.xupdate(c.position, c.value), c.stored) << c.position << " <- " << c.value;
    }
    m.xupdate(2, 127);
    m.xinsert(127);
    // The left neighbour is 127, so the lower limit would be 128, which a signed byte stores as
    // -128. The threshold stays at 127 instead.
    EXPECT_EQ(m.xupdate(3, 0), 127) << "the lower limit 128 is no threshold";
    EXPECT_EQ(m.xthreshold(3), 127);
    // Values outside 0 to 127 throw and are not clamped, as is a position that does not exist.
    EXPECT_THROW(m.xupdate(1, 128), std::out_of_range);
    EXPECT_THROW(m.xupdate(1, -1), std::out_of_range);
    EXPECT_THROW(m.xinsert(-3), std::out_of_range);
    EXPECT_THROW(m.xupdate(9, 3), std::out_of_range);
    m.yinsert(20);
    // Four columns put the rows at positions 4 and 5, and the second row must stay above the first
    // one's 0.
    EXPECT_EQ(m.yupdate(5, 0), 1);
}

TEST(WaveMatrix, ColumnAndRowCountsAreLimitedTo128) {
    QX::WaveMatrix m;
    // The loop adds 127 columns to the first one. Equal thresholds are allowed, so all of them can
    // sit at 127, and the last one answers for that value.
    for (int i = 1; i < QX::WaveMatrix::MaxColumns; ++i) m.xinsert(127);
    EXPECT_EQ(m.columns(), 128);
    EXPECT_THROW(m.xinsert(127), std::length_error);
    EXPECT_EQ(m.columns(), 128);
    EXPECT_EQ(m.position(127, 0).first, 127);
    QX::WaveMatrix n;
    EXPECT_THROW(n.yensure(129), std::length_error);
    n.yensure(128);
    // The refused request for 129 rows leaves the matrix usable, and 128 is still accepted.
    EXPECT_EQ(n.rows(), 128);
}

TEST(WaveMatrix, ErasingTheFirstColumnMakesTheNextOneStartAtZero) {
    QX::WaveMatrix m;
    m.xinsert(40);
    m.xinsert(80);
    m.xerase(0);
    // Removing the column at 0 would leave 40 in front and the values below it without a column,
    // so the next column takes over at 0.
    EXPECT_EQ(m.thresholds(), (Thresholds{0, 80, 0}));
    m.xerase(1);
    // One column always remains; erasing the last one throws.
    EXPECT_THROW(m.xerase(0), std::logic_error);
    m.yinsert(50);
    m.yerase(1);
    EXPECT_EQ(m.thresholds(), (Thresholds{0, 0}));
}

TEST(WaveMatrix, WideningSpreadsThresholdsAndCopiesTheCoveringCells) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    auto a = modelfixture::memoryWave(*context), b = modelfixture::memoryWave(*context);
    QX::WaveMatrix m;
    m.cell(0, 0).wave(a);
    m.xinsert(64);
    m.cell(1, 0).wave(b);
    m.xensure(4);
    // Widening spreads the thresholds evenly, 127 * i / 4 rounded down: 31.75 gives 31, 63.5 gives
    // 63 and 95.25 gives 95. The old 64 is replaced. Each new column copies the cell that covered
    // its threshold before, so 63 still gets wave a and only 95 gets b.
    EXPECT_EQ(m.thresholds(), (Thresholds{0, 31, 63, 95, 0}));
    const QX::Wave* expected[] = {a.get(), a.get(), a.get(), b.get()};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(m.cell(x, 0).wave().get(), expected[x]) << x;

    QX::WaveMatrix one;
    one.xensure(1);
    EXPECT_EQ(one.columns(), 1);
    one.yensure(3);
    // Three rows follow the same rule: 127 / 3 gives 42 and 254 / 3 gives 84. The first zero
    // belongs to the single column.
    EXPECT_EQ(one.thresholds(), (Thresholds{0, 0, 42, 84}));
}

TEST(WaveMatrix, RoundRobinPlaysTheColumnsInTurn) {
    QX::WaveMatrix m;
    m.xinsert(40);
    m.xinsert(80);
    EXPECT_TRUE(m.xaxis.counts());
    std::vector<int> played;
    // nextNote returns the counter as it was before the step, so the first note plays column 0.
    // The remainder by the column count then turns 0 to 4 into 0, 1, 2, 0, 1.
    for (int note = 0; note < 5; ++note) played.push_back(QX::WaveMatrix::roundRobin(m.nextNote(), m.columns()));
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 0, 1}));
    m.xaxis.source = QX::Modulation::Source::Vel;
    EXPECT_FALSE(m.xaxis.counts());
    m.xaxis.source = QX::Modulation::Source::BpmR;
    EXPECT_TRUE(m.xaxis.counts());
    m.sequenceCounter = 255;
    EXPECT_EQ(QX::WaveMatrix::roundRobin(m.nextNote(), 3), 255 % 3) << "the counter wraps at 256";
}

TEST(WaveMatrix, CopiesShareItemsAndTheRecordAndCompareByValue) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    auto w = modelfixture::memoryWave(*context);
    QX::WaveMatrix m;
    m.cell(0, 0).wave(w);
    QX::WaveMatrix copy(m);
    EXPECT_TRUE(copy == m);
    EXPECT_TRUE(copy.shares(m));
    EXPECT_EQ(copy.cell(0, 0).wave().get(), w.get());
    // Playing notes moves the counter, so comparing it would make a matrix differ from its copy
    // just by being played. The axis settings below do take part.
    copy.sequenceCounter = 9;
    EXPECT_TRUE(copy == m) << "the counter is run-time state";
    copy.yaxis.roundRobinSource = QX::RRSource::Group;
    EXPECT_FALSE(copy == m);
}

TEST(WaveMatrix, ModifiedChecksCellsAgainstItsOwnRecord) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    qxtest::TempDir dir;
    auto w = modelfixture::fileWave(*context, dir / "cell.wav", modelfixture::Note{100, 1, 60});
    // The matrix is given an existing file as its saved origin, so that unsaved edits are all that
    // can make it modified.
    qxtest::writeFile(dir / "grid.qxmatrix", "saved");
    ZEZuvu::SoundItem saved;
    saved.update(KRLib::FS::Filename((dir / "grid.qxmatrix").string()), std::string("grid"));
    auto m = KRLib::make_ref<QX::WaveMatrix>(saved);
    m->cell(0, 0).wave(w);
    // The cell is reset after the wave is assigned, which leaves the wave's description as the
    // only thing under test.
    m->cell(0, 0).reset();
    w->info().root = 61;
    // The matrix acts as the mapper and records root 61, while the file says 60. The same wave is
    // therefore unmodified for the matrix and modified on its own.
    w->mapped_to(*m);
    EXPECT_FALSE(m->modified()) << "the wave matches what the matrix recorded";
    EXPECT_TRUE(w->modified()) << "but not its file";
    w->info().root = 62;
    EXPECT_TRUE(m->modified());
    // modified makes the matrix the current mapper only while it compares; leaving it set would
    // change the answers of later checks on other waves.
    EXPECT_EQ(QX::WaveMapper::current(), nullptr);
    EXPECT_FALSE(QX::WaveMatrix::none()->modified());
    EXPECT_EQ(QX::WaveMatrix::none()->name, "<none>");
    EXPECT_GT(m->usage(), sizeof(QX::Mapping));
}

// Saving a matrix marks it saved: an edited cell (its own counter moved)
// must not keep the matrix, and every program that maps it, modified.
TEST(WaveMatrix, ResetMarksEditedCellsSaved) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    qxtest::TempDir dir;
    auto w = modelfixture::fileWave(*context, dir / "cell.wav", modelfixture::Note{100, 1, 60});
    QX::WaveMatrix m;
    m.cell(0, 0).wave(w);
    m.xinsert(64);
    m.reset();
    m.cell(0, 0).reset();
    m.cell(1, 0).reset();
    // The baseline must be unmodified, or the edit below would prove nothing.
    ASSERT_FALSE(m.modified());
    m.cell(1, 0).attenuation = 0.5f;
    // The attenuation is written directly, so touch is called to move the cell's counter. The edit
    // is in the second column, so a reset that reached only the first cell would fail.
    m.cell(1, 0).touch();
    EXPECT_TRUE(m.modified());
    m.reset();
    EXPECT_FALSE(m.modified());
    EXPECT_FALSE(m.cell(1, 0).modified());
}

} // namespace
