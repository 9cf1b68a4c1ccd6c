#include "sampler/formats/builder.h"

#include <cmath>

#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

const std::string& versioned_base() {
    static const std::string base = std::string(schema_base_uri) + std::string(bank_version) + "/";
    return base;
}

std::string document_namespace(std::string_view base, std::string_view version, std::string_view kind) {
    std::string ns(base);
    if (!version.empty()) ns += std::string(version) + "/";
    return ns + std::string(kind);
}

Builder::Writer::Writer(KRLib::IO::OutStream& out, std::string_view kind, const Pairs& rootAttributes, Layout layout)
    : KRLib::XML::XMLWriter(out, true, layout), document_(*this),
      qx_(*this, "qx", document_namespace(schema_base_uri, bank_version, kind)), xsi_(*this, "xsi", xsi_uri),
      rootAttributes_(*this) {
    for (const auto& [name, value] : rootAttributes) rootAttributes_.add(qx_, name, value);
    rootAttributes_.add(qx_, "created-by", std::to_string(writer_version));
    rootAttributes_.add(xsi_, "schemaLocation", versioned_base() + " " + std::string(kind));
    root_.emplace(*this, qx_, kind, rootAttributes_);
}

Builder::Writer::~Writer() { root_.reset(); }

KRLib::XML::XMLWriter::Attributes& Builder::Writer::takeAttributes() {
    if (spare_.empty()) {
        attributeLists_.push_back(std::make_unique<Attributes>(*this));
        // Every list can come back without the spares growing.
        spare_.reserve(attributeLists_.size());
        return *attributeLists_.back();
    }
    Attributes& attributes = *spare_.back();
    spare_.pop_back();
    attributes.clear();
    return attributes;
}

const ZEZuvu::Wave::DataInfo* PathInfo::found_for(const Wave& wave) const { return &wave.waveFile().info(); }

std::string Builder::path_for(const Wave& wave) const {
    return wave.active() ? info_.path_for(wave) : std::string("<none>");
}
std::string Builder::path_for(const WaveMatrix& matrix) const {
    return matrix.active() ? info_.path_for(matrix) : std::string("<none>");
}
std::string Builder::path_for(const Program& program) const {
    return program.active() ? info_.path_for(program) : std::string("<none>");
}
std::string Builder::path_for(const Performance& performance) const {
    return performance.active() ? info_.path_for(performance) : std::string("<none>");
}

bool Builder::writesRoot(const Mapping& mapping) {
    const std::optional<ZEZuvu::Wave::RootInfo>& own = mapping.rootOverride();
    if (!own || mapping.type() != Mapping::WaveType) return own.has_value();
    const ZEZuvu::Wave::Info& wave = mapping.wave()->info();
    return own->root != wave.root || own->fine != wave.fine;
}

void Builder::store(Writer& writer, const Wave& wave, unsigned id) const {
    const ZEZuvu::Wave::DataInfo& info = wave.info();
    // The reader applies what the element says over what it finds of the
    // wave (its file's): a value taken back to its neutral one is written
    // too where the file has another, or the file's would come back. The
    // reader also takes the element for what the item holds of the wave, so
    // a state's document says it as well, though the state's wave chunk
    // brings the value back: an item whose element left it out would read
    // as changed through the wave once restored.
    const ZEZuvu::Wave::DataInfo* found = info_.found_for(wave);
    Tag tag(writer, "wave");
    tag("id", std::to_string(id))("path", path_for(wave));
    if (!found || info.fine != 0 || found->fine != 0) tag("fine", text<Forms::Fine>(info.fine));
    if (!found || info.root != -1 || found->root != -1) tag("root", text<Forms::RootKey>(info.root));
    if (!found || info.start != 0 || found->start != 0) tag("start", text<Forms::Frame>(info.start));
    if (!found || info.end != info.frames || found->end != info.end) tag("end", text<Forms::Frame>(info.end));
    if (writable_tempo(info.tempo) &&
        (!found || info.tempo != 0 || (found->tempo != 0 && writable_tempo(found->tempo))))
        tag("tempo", text<Forms::Tempo>(info.tempo));
    if (info.loops.empty() && (!found || !found->loops.empty())) tag("no-loops", text<Forms::Flag>(true));
    tag.open();
    for (const ZEZuvu::Wave::Loop& loop : info.loops) {
        Tag l(writer, "loop");
        l("name", loop.name)("mode", text_enum(loop_mode_table(), int(loop.mode)));
        l("start", text<Forms::Frame>(loop.start))("end", text<Forms::Frame>(loop.end));
        // The loops of the element replace the file's, their crossfades and
        // repeat counts included.
        if (loop.xfade != 0) l("xfade", text<Forms::Frame>(loop.xfade));
        if (loop.repeat != 0) l("repeat", text<Forms::Frame>(loop.repeat));
        l.open();
    }
}

template <typename T, std::size_t N, int Lo, int Hi>
void Builder::store(Writer& writer, std::string_view element,
                    const ZEZuvu::Modulation::Curve::Mapping<T, N, Lo, Hi>& curve) const {
    using ZEZuvu::Modulation::Curve::User;
    if (curve.shape < 0) return;
    Tag tag(writer, element);
    tag("smooth", text<Forms::Flag>(curve.table.smooth));
    if (curve.shape == User) {
        std::vector<std::int8_t> steps;
        const std::size_t step = curve.table.step == 0 ? 1 : curve.table.step;
        for (std::size_t i = 0; i < N; i += step) steps.push_back(std::int8_t(curve.table.points[i]));
        tag("steps", text_bytes(steps));
    } else {
        tag("shape", text_curve_shape(curve.shape));
    }
    tag.open();
}

template void Builder::store(Writer&, std::string_view, const ZEZuvu::Modulation::Curve::ModMapping&) const;
template void Builder::store(Writer&, std::string_view, const ZEZuvu::Modulation::Curve::VelMapping&) const;

} // namespace QX
