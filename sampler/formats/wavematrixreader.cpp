// The wave-matrix document reader: axes, breakpoints and cells.
#include "sampler/formats/curveentry.h"
#include "sampler/formats/mappingcontainer.h"
#include "sampler/formats/readers.h"

namespace QX {

namespace wavematrixreader_detail {

class WaveMatrixReader final : public MappingContainer<WaveMatrix, Mapping> {
public:
    WaveMatrixReader() : MappingContainer("qx:wavematrix", "qx:cell") {
        mapNamespaces(Kind::wavematrix, {"2.0", "3.0"});
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.attribute("/qx:wavematrix/@qx:name", [this](const std::string& t) { item_.name = t; });
        h.attribute("*/@qx:source", [this](const std::string& t) { axis_.source = read_source(t); });
        h.attribute("*/@qx:round-robin-source", [this](const std::string& t) { axis_.roundRobinSource = read_rr_source(t); });
        // Older documents had only an inverted or a straight axis; the
        // curve element that follows is read into that shape.
        h.attribute("*/@qx:invert", [this](const std::string& t) {
            curve_.preset(read<Forms::Flag>(t) ? ZEZuvu::Modulation::Curve::Inverse : ZEZuvu::Modulation::Curve::Linear);
        });
        curve_.init(h, {"*/qx:curve"});
        h.endElement("*/qx:curve", [this] { axis_.curve = curve_.curve(true); });
        h.endElement("qx:xaxis", [this] { endAxis(item_.xaxis); });
        h.endElement("qx:yaxis", [this] { endAxis(item_.yaxis); });
        h.startElement("qx:wavematrix", [this](const KRLib::XML::Attributes&) {
            cursor_ = 0;
            row_ = 0;
        });
        // Each column and row is added on its own, so a document can never
        // make the grid larger than the model holds (the model refuses the
        // 129th column or row).
        h.startElement("qx:column", [this](const KRLib::XML::Attributes& a) {
            item_.xinsert(read_number<int>(a.value("qx:value")));
        });
        h.startElement("qx:row", [this](const KRLib::XML::Attributes& a) {
            if (row_ > 0) item_.yinsert(read_number<int>(a.value("qx:value")));
            cursor_ = std::size_t(row_) * std::size_t(item_.columns());
            ++row_;
        });
        h.endElement("qx:wavematrix", [this] { item_.initializeBuffers(); });
    }

    // Cells beyond the grid are ignored.
    void add_mapping(Mapping mapping) override {
        const std::size_t columns = std::size_t(item_.columns());
        if (columns == 0 || cursor_ >= columns * std::size_t(item_.rows())) return;
        item_.cell(int(cursor_ % columns), int(cursor_ / columns)) = std::move(mapping);
        ++cursor_;
    }

    void cleanup() override {
        MappingContainer::cleanup();
        axis_ = WaveMatrix::Axis();
        curve_.reset();
        cursor_ = 0;
        row_ = 0;
    }

private:
    void endAxis(WaveMatrix::Axis& axis) {
        axis = axis_;
        axis_ = WaveMatrix::Axis();
        curve_.reset();
    }

    WaveMatrix::Axis axis_;
    CurveEntry<ZEZuvu::Modulation::Curve::ModMapping> curve_;
    std::size_t cursor_ = 0;
    int row_ = 0;
};

} // namespace wavematrixreader_detail

std::unique_ptr<Parser::Base> make_wavematrix_reader() {
    return std::make_unique<wavematrixreader_detail::WaveMatrixReader>();
}

} // namespace QX
