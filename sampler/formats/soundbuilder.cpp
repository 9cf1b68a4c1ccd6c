// One "soundshape" of a program document: the set's own attributes, its
// envelopes, LFOs, sequencers, filters, insert and sends, the modulation
// matrix and the velocity curve.
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/svf.h"
#include "sampler/formats/builder.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

namespace soundbuilder_detail {

using Tag = Builder::Tag;
const ZEZuvu::Beat DefaultBeat(1, 16, ZEZuvu::BeatTraits::Straight);

// Each of its attributes sets the sound's own envelope, so a state leaves
// out those that hold what a new sound's (`blank`) holds.
void writeAeg(Builder::Writer& writer, const ZEZuvu::Modulation::Env::AmpParams& e,
              const ZEZuvu::Modulation::Env::AmpParams& blank, bool all) {
    Tag tag(writer, "aeg");
    const char* stages[] = {"attack", "decay1", "decay2", "release"};
    for (std::size_t i = 0; i < 4; ++i) {
        tag.when(all || !(e.times[i] == blank.times[i]), stages[i], text<Forms::Time>(e.times[i]));
        tag.when(all || !(e.shapes[i] == blank.shapes[i]), std::string(stages[i]) + "-shape",
                 text<Forms::Bipolar>(e.shapes[i]));
    }
    const std::pair<const char*, std::size_t> levels[] = {{"level1", 1}, {"level2", 2}, {"sustain", 3}};
    for (const auto& [name, i] : levels)
        tag.when(all || !(e.levels[i] == blank.levels[i]), name, text<Forms::Level>(e.levels[i]));
    tag.open();
}

// The reader gathers an envelope in a record that starts as a new sound's
// envelope, so a state leaves out what holds the same; but levels 1 and 2
// are always written: the amplitude envelope's attributes of those names
// reach the record too.
void writeEnv(Builder::Writer& writer, int number, const ZEZuvu::Modulation::Env::ModParams& e,
              const ZEZuvu::Modulation::Env::ModParams& blank, bool all) {
    Tag tag(writer, "env" + std::to_string(number));
    tag.when(all || !(e.amplitude == blank.amplitude), "amp", text<Forms::Level>(e.amplitude));
    for (std::size_t i = 0; i < 4; ++i)
        tag.when(all || i == 1 || i == 2 || !(e.levels[i] == blank.levels[i]), "level" + std::to_string(i),
                 text<Forms::Bipolar>(e.levels[i]));
    for (std::size_t i = 0; i < 3; ++i)
        tag.when(all || !(e.times[i] == blank.times[i]), "time" + std::to_string(i + 1), text<Forms::Time>(e.times[i]));
    for (std::size_t i = 0; i < 3; ++i)
        tag.when(all || !(e.shapes[i] == blank.shapes[i]), "shape" + std::to_string(i + 1),
                 text<Forms::Bipolar>(e.shapes[i]));
    tag.open();
}

// What LFOs and sequencers share. The beat is written when it is not the
// default, so a tempo-synchronised modulator keeps its length.
void writeSyncable(Tag& tag, const ZEZuvu::Modulation::LFO::ParamsBase& p, Sync sync) {
    tag("rate", text<Forms::Rate>(p.rate))("sync", text_enum(sync_table(), sync));
    tag("mode", text_enum(ZEZuvu::Modulation::LFO::mode_table(), p.mode.value()));
    tag("fade-in", text<Forms::Time>(p.fadeIn))("pos", text<Forms::UnitOne>(p.pos));
    tag.when(!(p.beat == DefaultBeat), "beat", text_beat(p.beat));
}

// An LFO is gathered in a record that starts as a new sound's LFO: a state
// leaves out what holds the same.
void writeLfo(Builder::Writer& writer, int number, const Syncable<ZEZuvu::Modulation::LFO::VoiceParams>& l,
              const Syncable<ZEZuvu::Modulation::LFO::VoiceParams>& blank, bool all) {
    Tag tag(writer, "lfo" + std::to_string(number));
    if (all) {
        writeSyncable(tag, l, l.sync);
    } else {
        tag.when(!(l.rate == blank.rate), "rate", text<Forms::Rate>(l.rate));
        tag.when(l.sync != blank.sync, "sync", text_enum(sync_table(), l.sync));
        tag.when(l.mode.value() != blank.mode.value(), "mode",
                 text_enum(ZEZuvu::Modulation::LFO::mode_table(), l.mode.value()));
        tag.when(!(l.fadeIn == blank.fadeIn), "fade-in", text<Forms::Time>(l.fadeIn));
        tag.when(!(l.pos == blank.pos), "pos", text<Forms::UnitOne>(l.pos));
        tag.when(!(l.beat == blank.beat), "beat", text_beat(l.beat));
    }
    tag.when(all || !(l.amp == blank.amp), "amp", text<Forms::Bipolar>(l.amp));
    tag.when(all || l.type.value() != blank.type.value(), "type",
             text_enum(ZEZuvu::Modulation::LFO::type_table(), l.type.value()));
    tag.open();
}

void writeSeq(Builder::Writer& writer, int number, const Syncable<ZEZuvu::Modulation::Seq::Params>& s) {
    Tag tag(writer, "seq" + std::to_string(number));
    writeSyncable(tag, s, s.sync);
    tag("amp", text<Forms::Bipolar>(s.amp))("length", std::to_string(s.steps.size()))("values", text_bytes(s.steps));
    tag("step-interpolation", text_enum(ZEZuvu::Modulation::Seq::interpolation_table(), s.interpolation.value()));
    tag("sync-mode", text_enum(ZEZuvu::Modulation::Seq::sync_mode_table(), s.syncMode.value()));
    tag.open();
}

template <class Params>
void writeFilter(Builder::Writer& writer, std::string_view element, const Params& f, const ZEZuvu::EnumTable& types,
                 const ZEZuvu::EnumTable& slopes, int slope) {
    Tag tag(writer, element);
    tag("type", text_enum(types, f.type.value()))("cutoff", text<Forms::Cutoff>(f.cutoff));
    tag("resonance", text<Forms::Unit>(f.resonance))("drive", text<Forms::Bipolar>(f.drive));
    tag("slope", text_enum(slopes, slope));
    tag.open();
}

// Both modulatable parameters, by the names the unit gives them; a type
// with one writes the shared placeholder second.
void writeInsert(Builder::Writer& writer, const Insert& insert) {
    if (insert.empty()) return;
    Tag tag(writer, "insert");
    tag("type", text_enum(Insert::types(), insert.type()));
    tag.open();
    for (std::uint64_t n = 0; n < Insert::MaxParams; ++n) {
        const ZEZuvu::VParam& param = insert.param(n);
        Tag pt(writer, "param");
        pt("name", param.name())("value", text_param(param));
        pt.open();
    }
}

std::string amountText(Modulation::Dest dest, float amount) {
    return KRLib::lexical_cast<std::string>(Modulation::ModulationValue(dest, amount));
}

// What the reader starts every sound from.
const SoundParams& blankSound() {
    static const SoundParams blank{std::string()};
    return blank;
}

} // namespace soundbuilder_detail

void Builder::storeSound(Writer& writer, const SoundParams& s) const {
    using namespace soundbuilder_detail;
    // A state leaves out the settings and parts that hold what a new sound
    // holds: the reader starts every sound as a new one and keeps them so.
    const SoundParams& blank = blankSound();
    const bool all = !state();
    Tag tag(writer, "soundshape");
    tag("id", text_uuid(s.uuid))("name", s.name);
    tag.when(all || s.pan != blank.pan, "pan", text<Forms::Bipolar>(s.pan));
    tag.when(all || s.volume != blank.volume, "volume", text<Forms::Gain>(s.volume));
    tag.when(all || s.glide != blank.glide, "glide", text<Forms::Time>(s.glide));
    tag.when(all || s.glideMode != blank.glideMode, "glide-mode", text_enum(glide_mode_table(), s.glideMode));
    tag.when(all || s.start != blank.start, "start", text<Forms::Time>(s.start));
    tag.when(all || s.delay != blank.delay, "delay", text<Forms::Time>(s.delay));
    tag.when(all || s.velocity != blank.velocity, "velocity", text<Forms::Bipolar>(s.velocity));
    tag.when(all || s.velocityOffset != blank.velocityOffset, "velocity-offset", text<Forms::Velocity>(s.velocityOffset));
    // Left out when neutral, so documents of sets that never changed it
    // stay as they were.
    tag.when(s.velocityMode != VelMode::VelOnly, "velocity-mode", text_enum(vel_mode_table(), s.velocityMode));
    tag.open();

    if (all || !(s.aeg == blank.aeg)) writeAeg(writer, s.aeg, blank.aeg, all);
    for (std::size_t i = 0; i < s.env.size(); ++i)
        if (all || !(s.env[i] == blank.env[i])) writeEnv(writer, int(i + 1), s.env[i], blank.env[i], all);
    for (std::size_t i = 0; i < s.lfo.size(); ++i)
        if (all || !(s.lfo[i] == blank.lfo[i])) writeLfo(writer, int(i + 1), s.lfo[i], blank.lfo[i], all);
    for (std::size_t i = 0; i < s.seq.size(); ++i)
        if (all || !(s.seq[i] == blank.seq[i])) writeSeq(writer, int(i + 1), s.seq[i]);
    if (all || !(s.filter1 == blank.filter1))
        writeFilter(writer, "filter1", s.filter1, ZEZuvu::Filters::Biquad::type_table(),
                    ZEZuvu::Filters::Biquad::poles_table(), s.filter1.poles.value());
    if (all || !(s.filter2 == blank.filter2))
        writeFilter(writer, "filter2", s.filter2, ZEZuvu::Filters::SvfLTP::type_table(),
                    ZEZuvu::Filters::SvfLTP::slope_table(), s.filter2.slope.value());
    writeInsert(writer, s.insert);
    // Sends are read by position: only those after the last one in use
    // can be left out.
    std::size_t sends = s.sends.size();
    if (!all)
        while (sends > 0 && s.sends[sends - 1] == blank.sends[sends - 1]) --sends;
    for (std::size_t i = 0; i < sends; ++i) {
        const Send& send = s.sends[i];
        Tag st(writer, "send");
        st("level", text<Forms::Gain>(send.level));
        st.when(send.dest != Send::None, "dest", text<Forms::Bus>(send.dest));
        st.when(send.preFader, "pre-fader", "1");
        st.open();
    }
    storeModulation(writer, s);
    if (s.velocityCurve) store(writer, "velocity-curve", *s.velocityCurve);
}

// Entries up to the last one in use; the unused ones before it keep the
// positions of those after them. A state leaves out what an entry starts
// with: amounts of zero and the shared linear curves.
void Builder::storeModulation(Writer& writer, const SoundParams& s) const {
    using namespace soundbuilder_detail;
    using ZEZuvu::Modulation::Curve::ModMapping;
    Tag tag(writer, "modulation");
    tag.open();
    std::size_t used = s.entries.size();
    while (used > 0 && s.entries[used - 1].off()) --used;
    const Modulation::Entry::CurveRef linear(ModMapping::linear());
    auto written = [&](const Modulation::Entry::CurveRef& curve) {
        return curve && (!state() || !ZEZuvu::Modulation::Curve::same_curve(curve, linear));
    };
    for (std::size_t i = 0; i < used; ++i) {
        const Modulation::Entry& e = s.entries[i];
        const bool destination = e.destination != Modulation::Dest::None;
        Tag et(writer, "entry");
        et("source", text_source(e.source))("destination", text_enum(Modulation::dest_table(), e.destination));
        // An entry's amounts start at zero.
        et.when(destination && (!state() || e.amount != 0), "amount", destination ? amountText(e.destination, e.amount) : "");
        if (e.via != Modulation::Source::None) {
            et("via", text_source(e.via));
            et.when(destination && (!state() || e.amount_via != 0), "amount_via",
                    destination ? amountText(e.destination, e.amount_via) : "");
        }
        et.when(!e.enabled, "enabled", "false");
        et.when(e.frozen, "frozen", "true");
        et.open();
        if (written(e.src_curve)) store(writer, "src-curve", *e.src_curve);
        if (written(e.via_curve)) store(writer, "via-curve", *e.via_curve);
    }
}

} // namespace QX
