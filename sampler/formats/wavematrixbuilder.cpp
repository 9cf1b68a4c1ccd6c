// The wave-matrix document: the waves its cells play, its two axes, its
// breakpoints and its cells row by row.
#include <unordered_map>

#include "sampler/formats/builder.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

namespace wavematrixbuilder_detail {

// The axis's own attributes must go out before the tag is opened, and the optional curve is then
// stored inside it as a child element.
void writeAxis(const Builder& builder, Builder::Writer& writer, std::string_view element, const WaveMatrix::Axis& axis) {
    Builder::Tag tag(writer, element);
    tag("source", text_source(axis.source));
    tag.when(axis.roundRobinSource != RRSource::Default, "round-robin-source",
             text_enum(rr_source_table(), axis.roundRobinSource));
    tag.open();
    if (axis.curve) builder.store(writer, "curve", *axis.curve);
}

} // namespace wavematrixbuilder_detail

void Builder::store(KRLib::IO::OutStream& out, const WaveMatrix& matrix) const {
    using namespace wavematrixbuilder_detail;
    Writer writer(out, Kind::wavematrix, {{"name", matrix.name}}, layout());

    // Keyed by the wave's address, so cells that play the same wave share one number and the wave
    // is stored once. Cells playing A, B, A give A number 1 and B number 2.
    std::unordered_map<const Wave*, unsigned> numbers;
    for (int r = 0; r < matrix.rows(); ++r)
        for (int c = 0; c < matrix.columns(); ++c) {
            const KRLib::Ref<Wave>& wave = matrix.cell(c, r).wave();
            if (!wave->active() || numbers.count(wave.get())) continue;
            const unsigned number = unsigned(numbers.size() + 1);
            numbers.emplace(wave.get(), number);
            store(writer, *wave, number);
        }

    writeAxis(*this, writer, "xaxis", matrix.xaxis);
    writeAxis(*this, writer, "yaxis", matrix.yaxis);
    // Starts at 1 because the reader adds a column for each of these elements and needs none for
    // the first: three columns give two elements.
    for (int c = 1; c < matrix.columns(); ++c) {
        Tag tag(writer, "column");
        tag("value", std::to_string(int(matrix.xthreshold(c))));
        tag.open();
    }
    // Rows start at 0, unlike columns, since each holds its cells; the reader ignores the first
    // row's value.
    for (int r = 0; r < matrix.rows(); ++r) {
        Tag row(writer, "row");
        row("value", std::to_string(int(matrix.ythreshold(r))));
        row.open();
        for (int c = 0; c < matrix.columns(); ++c) {
            const Mapping& m = matrix.cell(c, r);
            const auto number = numbers.find(m.wave().get());
            // A cell carries no position and the reader places it by counting, so even a cell
            // without a wave has to be written.
            Tag cell(writer, "cell");
            cell("wave", number == numbers.end() ? std::string("<none>") : std::to_string(number->second));
            cell("mode", text_enum(Mapping::mode_table(), m.mode()));
            cell("attenuation", text<Forms::Attenuation>(m.attenuation))("pan", exactText<Forms::Bipolar>(m.pan));
            cell.when(m.loop() != Mapping::npos, "loop", std::to_string(m.loop()));
            cell.when(m.release() != Mapping::npos, "release", std::to_string(m.release()));
            if (writesRoot(m))
                cell("root", text<Forms::RootKey>(std::int8_t(m.root())))("fine", text<Forms::Fine>(std::int8_t(m.fine())));
            cell.open();
        }
    }
}

} // namespace QX
