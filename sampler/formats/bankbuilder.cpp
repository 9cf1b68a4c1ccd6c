// The bank document: bank-wide settings, external controllers, automation
// offsets and outputs, and the items of the bank by reference.
#include <cmath>

#include "sampler/formats/builder.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

namespace bankbuilder_detail {

template <class Item>
void writeReferences(Builder::Writer& writer, const Builder& builder, std::string_view element,
                     const std::vector<KRLib::Ref<Item>>& items) {
    for (const KRLib::Ref<Item>& item : items) {
        Builder::Tag tag(writer, element);
        tag("path", builder.path_for(*item));
        tag.open();
    }
}

} // namespace bankbuilder_detail

// Attributes go to a Tag before its open(), and the Tag's scope ends the element, so each block
// here closes its element before the next begins.
void Builder::store(KRLib::IO::OutStream& out, const Bank& bank) const {
    using namespace bankbuilder_detail;
    // The Writer's constructor writes the root's start tag, so the quality has to be passed in
    // here; it cannot be added later.
    Writer writer(out, Kind::bank, {{"quality", text_enum(quality_table(), bank.quality)}}, layout());
    for (const XControl& x : bank.xctrl) {
        Tag tag(writer, "xctrl");
        tag("ctrl", text_enum(ZEZuvu::tables::midi_ctrl(), int(x.ctrl)))("offset", std::to_string(int(x.offset)));
        tag.open();
    }
    {
        Tag tag(writer, "midi");
        tag("program-change-mode", text_enum(prog_change_mode_table(), bank.programChangeMode));
        tag("use-bank-select", bank.useBankSelect ? "1" : "0");
        tag.open();
    }
    // The index is the parameter's number, which the element names, so zero offsets can be left
    // out without moving the others.
    for (std::size_t k = 0; k < bank.automationOffsets.size(); ++k) {
        const float offset = bank.automationOffsets[k];
        if (offset == 0) continue;
        // The parameter by its source name ("Param 05"), the form readers
        // have always taken.
        Tag tag(writer, "automation");
        // NaN is not equal to 0, so it gets past the skip above and is written as 0.
        tag("offset", text<Forms::Unit>(std::isnan(offset) ? 0.f : offset));
        tag("param", text_source(Modulation::param(int(k))));
        tag.open();
    }
    // Mono outputs are written too, just without "stereo": the reader sizes its list by the
    // highest output named.
    for (std::size_t i = 0; i < bank.outputs.size(); ++i) {
        Tag tag(writer, "output");
        tag("name", text<Forms::Bus>(int(i)))("enabled", "true");
        tag.when(bank.outputs[i] == ZEZuvu::BusMode::Stereo, "stereo", "true");
        tag.open();
    }
    writeReferences(writer, *this, "wave", bank.waves);
    writeReferences(writer, *this, "wavematrix", bank.matrices);
    writeReferences(writer, *this, "program", bank.programs);
    for (const PerformanceRef& p : bank.performances) {
        Tag tag(writer, "performance");
        tag("path", path_for(*p));
        // Compared by identity, so an equal copy is not marked. With no performance marked, the
        // reader falls back to the first.
        tag.when(p.get() == bank.current.get() && p->active(), "active", "true");
        tag.open();
    }
}

} // namespace QX
