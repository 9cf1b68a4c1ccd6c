// The wave-matrix document: axes, breakpoints and cells written and read
// back, and the limits of what a document may declare.
#include <gtest/gtest.h>

#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"

namespace {

using formatsfixture::TableLoader;

// Waves made here and documents parsed here meet in the loader: a wave is registered under its
// URL, and a cell that names this URL gets the same object back.
struct WaveMatrixDocument : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    TableLoader loader;

    // The URL is both the wave's own address and its key in the loader, so a second call with the
    // same URL replaces the entry that later reads will find.
    KRLib::Ref<QX::Wave> wave(const std::string& url, modelfixture::Note note = {}) {
        auto w = modelfixture::memoryWave(*context, note, url);
        loader.items[url] = w;
        return w;
    }
    KRLib::Ref<QX::WaveMatrix> read(const std::string& doc) {
        return formatsfixture::parse<QX::WaveMatrix>(loader, QX::Bank::Item::WaveMatrix, doc);
    }
    // Wraps hand-written rows, columns or axes in a root element, for input that the writer itself
    // would not produce.
    static std::string document(const std::string& body) {
        return "<qx:wavematrix xmlns:qx=\"http://quillo.audio/schemas/3.0/wavematrix\" qx:created-by=\"30007\">" +
               body + "</qx:wavematrix>";
    }
};

} // namespace

TEST_F(WaveMatrixDocument, SurvivesWriteReadWriteByteForByte) {
    QX::WaveMatrix m;
    m.name = "Dynamics";
    m.xaxis.source = QX::Modulation::Source::Vel;
    m.yaxis.source = QX::Modulation::ext_ctrl(3);
    m.yaxis.roundRobinSource = QX::RRSource::Group;
    m.xaxis.curve = ZEZuvu::Modulation::Curve::ModMapping::curve(ZEZuvu::Modulation::Curve::InverseLogarithmic2);
    m.yaxis.curve = ZEZuvu::Modulation::Curve::ModMapping::curve(ZEZuvu::Modulation::Curve::User);
    const std::vector<std::int8_t> steps{-127, 0, 64, 127};
    // The steps go into the curve that the User shape created above, so that assignment has to
    // come first.
    m.yaxis.curve->load_steps(std::span<const std::int8_t>(steps));
    // Thresholds split an axis: two on x make three columns, one on y makes two rows. They must be
    // in place before cell(2, 1) is addressed below.
    m.xinsert(40);
    m.xinsert(90);
    m.yinsert(64);
    auto a = wave("file:///docs/a.wav", modelfixture::Note{1000, 1, 60, 0, {ZEZuvu::Wave::Loop("l", 10, 900, 1)}});
    auto b = wave("file:///docs/b.wav");
    m.cell(0, 0).wave(a);
    m.cell(1, 0).wave(b);
    m.cell(2, 1).wave(a);
    m.cell(2, 1).loop(0);
    m.cell(2, 1).root(72);
    m.cell(1, 1).pan = -0.5f;
    m.cell(1, 1).mode(QX::Mapping::Mode::Slice);
    // A root of its own that its wave's root came to match since.
    m.cell(1, 0).root(67);
    // Set after the cell's root. The cell chose 67 while the wave had another root, and only now
    // do the two agree. The loader holds this same wave, so the reader sees 67 as well.
    b->info().root = 67;

    const std::string first = formatsfixture::store(m);
    auto back = read(first);
    // Equal bytes show that reader and writer agree, but a field the writer left out would go
    // unnoticed; the checks that follow compare the model itself.
    EXPECT_EQ(formatsfixture::store(*back), first);
    EXPECT_EQ(back->name, "Dynamics");
    EXPECT_EQ(back->columns(), 3);
    EXPECT_EQ(back->rows(), 2);
    EXPECT_EQ(back->thresholds(), m.thresholds());
    // Inside the loop the name read stands for an axis and hides the fixture's method. The curves
    // are compared by content, as each matrix has curve objects of its own.
    for (auto [read, made] : {std::pair(&back->xaxis, &m.xaxis), std::pair(&back->yaxis, &m.yaxis)}) {
        EXPECT_EQ(read->source, made->source);
        EXPECT_EQ(read->roundRobinSource, made->roundRobinSource);
        EXPECT_TRUE(*read->curve == *made->curve);
    }
    EXPECT_EQ(back->cell(0, 0).wave().get(), a.get());
    EXPECT_EQ(back->cell(2, 1).wave().get(), a.get());
    // A cell that was never given a wave reads back as the one shared none object, not as null.
    EXPECT_EQ(back->cell(0, 1).wave().get(), QX::Wave::none().get());
    EXPECT_EQ(back->cell(2, 1).root(), 72);
    EXPECT_EQ(back->cell(1, 1).mode(), QX::Mapping::Mode::Slice);

    std::size_t waves = 0;
    // The blank at the end of the searched text keeps the root element <qx:wavematrix from being
    // counted.
    for (std::size_t at = first.find("<qx:wave "); at != std::string::npos; at = first.find("<qx:wave ", at + 1)) ++waves;
    EXPECT_EQ(waves, 2u) << "a wave used by two cells is written once";
    EXPECT_EQ(first.find("round-robin-source=\"Default\""), std::string::npos);
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(first, QX::Kind::wavematrix, &lint), 0) << lint << first;
}

TEST_F(WaveMatrixDocument, OneEmptyCell) {
    const std::string doc = formatsfixture::store(QX::WaveMatrix());
    EXPECT_EQ(doc.find("<qx:column"), std::string::npos);
    EXPECT_EQ(doc.find("<qx:wave "), std::string::npos);
    EXPECT_NE(doc.find("<qx:row qx:value=\"0\">\n      <qx:cell qx:wave=\"&lt;none>\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("xsi:schemaLocation=\"http://quillo.audio/schemas/3.0/ wavematrix\""), std::string::npos);
    auto back = read(doc);
    EXPECT_EQ(back->columns(), 1);
    EXPECT_EQ(back->rows(), 1);
}

TEST_F(WaveMatrixDocument, TheFirstRowsValueIsNotRead) {
    // The lowest row starts at 0 whatever its element says, so the 50 is dropped.
    auto m = read(document("<qx:row qx:value=\"50\"><qx:cell/></qx:row>"));
    EXPECT_EQ(m->ythreshold(0), 0);
}

TEST_F(WaveMatrixDocument, SurplusCellsAreIgnoredAndGridsBeyondTheModelRefused) {
    // Without a column element the grid has one column, so the second cell has no place. The pan
    // must stay at 0.5, not be overwritten by the surplus -50%.
    auto m = read(document("<qx:row qx:value=\"0\"><qx:cell qx:pan=\"50%\"/><qx:cell qx:pan=\"-50%\"/></qx:row>"));
    EXPECT_EQ(m->columns(), 1);
    EXPECT_FLOAT_EQ(m->cell(0, 0).pan, 0.5f);

    std::string columns;
    // i % 128 keeps each threshold within 0..127, so that only the number of columns, 200, can
    // cause the refusal. The single column with value 200 below tests the opposite case.
    for (int i = 0; i < 200; ++i) columns += "<qx:column qx:value=\"" + std::to_string(i % 128) + "\"/>";
    const std::string what = formatsfixture::failure([&] { read(document(columns)); });
    EXPECT_NE(what.find("A wave matrix holds at most 128 columns"), std::string::npos) << what;
    const std::string bad = formatsfixture::failure([&] { read(document("<qx:column qx:value=\"200\"/>")); });
    EXPECT_NE(bad.find("Matrix threshold outside 0..127: 200"), std::string::npos) << bad;
}

// Older axes were straight or inverted; the curve element then reshapes
// that curve, and nothing of one axis reaches the next.
TEST_F(WaveMatrixDocument, OlderInvertedAxesAndAxesWithoutACurve) {
    namespace Curve = ZEZuvu::Modulation::Curve;
    // Inversion takes effect only together with a curve element: x has one and becomes Inverse, y
    // has none and stays Linear although it is marked inverted.
    auto m = read(document("<qx:xaxis qx:source=\"Vel\" qx:invert=\"true\"><qx:curve qx:smooth=\"true\"/></qx:xaxis>"
                           "<qx:yaxis qx:source=\"Vel\" qx:invert=\"1\"/>"
                           "<qx:row qx:value=\"0\"><qx:cell/></qx:row>"));
    EXPECT_EQ(m->xaxis.curve->shape, Curve::Inverse);
    EXPECT_EQ(m->yaxis.curve->shape, Curve::Linear) << "an axis without a curve element keeps the straight curve";
    auto straight = read(document("<qx:xaxis qx:invert=\"false\"><qx:curve qx:smooth=\"true\"/></qx:xaxis>"
                                  "<qx:row qx:value=\"0\"><qx:cell/></qx:row>"));
    EXPECT_EQ(straight->xaxis.curve->shape, Curve::Linear);
}

// A cell's pan, set by a fine drag between whole percents, reads back as
// set; a whole percent keeps its percent text.
TEST_F(WaveMatrixDocument, ACellPanFinerThanAWholePercentReadsBackAsSet) {
    struct Case {
        float pan;
        const char* written;
    } const cases[] = {{0.3732f, "qx:pan=\"0.3732\""}, {-0.004f, "qx:pan=\"-0.004\""}, {-0.37f, "qx:pan=\"-37%\""}};
    // As whole percents 0.3732 would shrink to 37% and -0.004 to 0%, so both are written as plain
    // fractions; -0.37 loses nothing as -37%.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        QX::WaveMatrix m;
        m.name = "Pan";
        m.cell(0, 0).wave(wave("file:///docs/a.wav"));
        m.cell(0, 0).pan = c.pan;
        const std::string doc = formatsfixture::store(m);
        EXPECT_NE(doc.find(c.written), std::string::npos) << doc;
        auto back = read(doc);
        // Compared with ==, not within a tolerance: the text must lead back to the very same
        // float.
        EXPECT_EQ(back->cell(0, 0).pan, c.pan) << doc;
        EXPECT_EQ(formatsfixture::store(*back), doc);
    }
}
