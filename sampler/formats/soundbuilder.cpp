// One "soundshape" of a program document: the set's own attributes, its
// envelopes, LFOs, sequencers, filters, insert and sends, the modulation
// matrix and the velocity curve.
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "plugin/dsp/biquad.h"
#include "plugin/dsp/svf.h"
#include "sampler/formats/builder.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

namespace soundbuilder_detail {

using Tag = Builder::Tag;

// A part written whole (`all`), or where any of its values reads back
// other than a new sound's: `fill` gives its attributes, first to a tag
// that only looks for a difference, so a part that holds what a new sound
// holds, as most of a state's do, costs no texts.
template <class Fill>
void writePart(Builder::Writer& writer, std::string_view name, bool all, Fill&& fill) {
    if (!all) {
        Tag probe(writer, name, Tag::Probe{});
        fill(probe);
        if (!probe.changed()) return;
    }
    Tag tag(writer, name);
    fill(tag);
    tag.open();
}

// Each of its attributes sets the sound's own envelope, so a state leaves
// out those that read back as what a new sound's (`blank`) holds, and the
// element when all of them do.
void writeAeg(Builder::Writer& writer, const ZEZuvu::Modulation::Env::AmpParams& e,
              const ZEZuvu::Modulation::Env::AmpParams& blank, bool all) {
    writePart(writer, "aeg", all, [&](Tag& tag) {
        static const char* const stages[] = {"attack", "decay1", "decay2", "release"};
        static const char* const shapes[] = {"attack-shape", "decay1-shape", "decay2-shape", "release-shape"};
        for (std::size_t i = 0; i < 4; ++i) {
            tag.unlessBlank<Forms::Time>(all, stages[i], e.times[i], blank.times[i]);
            tag.unlessBlankExact<Forms::Bipolar>(all, shapes[i], e.shapes[i], blank.shapes[i]);
        }
        const std::pair<const char*, std::size_t> levels[] = {{"level1", 1}, {"level2", 2}, {"sustain", 3}};
        for (const auto& [name, i] : levels) tag.unlessBlank<Forms::Level>(all, name, e.levels[i], blank.levels[i]);
    });
}

// The reader gathers an envelope in a record that starts as a new sound's
// envelope, so a state leaves out what reads back the same, and the element
// when all of it does; but levels 1 and 2 of an element are always written:
// the amplitude envelope's attributes of those names reach the record too.
void writeEnv(Builder::Writer& writer, int number, const ZEZuvu::Modulation::Env::ModParams& e,
              const ZEZuvu::Modulation::Env::ModParams& blank, bool all) {
    writePart(writer, "env" + std::to_string(number), all, [&](Tag& tag) {
        static const char* const levels[] = {"level0", "level1", "level2", "level3"};
        static const char* const times[] = {"time1", "time2", "time3"};
        static const char* const shapes[] = {"shape1", "shape2", "shape3"};
        tag.unlessBlank<Forms::Level>(all, "amp", e.amplitude, blank.amplitude);
        for (std::size_t i = 0; i < 4; ++i)
            tag.unlessBlankExact<Forms::Bipolar>(all || i == 1 || i == 2, levels[i], e.levels[i], blank.levels[i]);
        for (std::size_t i = 0; i < 3; ++i) tag.unlessBlank<Forms::Time>(all, times[i], e.times[i], blank.times[i]);
        for (std::size_t i = 0; i < 3; ++i)
            tag.unlessBlankExact<Forms::Bipolar>(all, shapes[i], e.shapes[i], blank.shapes[i]);
    });
}

// A start phase is a point of the cycle, which a deep pitch modulation
// makes heard to far less than a percent.
std::string phaseText(float pos) { return exactText<Forms::UnitOne>(pos); }

// What LFOs and sequencers share, beside what a new sound's (`blank`)
// holds: all of it when `always`, else what reads back otherwise. The beat
// is written when it is not the blank's, so a tempo-synchronised modulator
// keeps its length.
template <class P>
void writeSyncable(Tag& tag, const Syncable<P>& p, const Syncable<P>& blank, bool always) {
    const ZEZuvu::EnumTable& modes = ZEZuvu::Modulation::LFO::mode_table();
    tag.unlessBlank<Forms::Rate>(always, "rate", p.rate, blank.rate);
    tag.unlessBlank(always, "sync", text_enum(sync_table(), p.sync), text_enum(sync_table(), blank.sync));
    tag.unlessBlank(always, "mode", text_enum(modes, p.mode.value()), text_enum(modes, blank.mode.value()));
    tag.unlessBlank<Forms::Time>(always, "fade-in", p.fadeIn, blank.fadeIn);
    tag.unlessBlank(always, "pos", phaseText(p.pos), phaseText(blank.pos));
    tag.unlessBlank(false, "beat", text_beat(p.beat), text_beat(blank.beat));
}

// An LFO is gathered in a record that starts as a new sound's LFO: a state
// leaves out what reads back the same, and the element when all of it does.
void writeLfo(Builder::Writer& writer, int number, const Syncable<ZEZuvu::Modulation::LFO::VoiceParams>& l,
              const Syncable<ZEZuvu::Modulation::LFO::VoiceParams>& blank, bool all) {
    const ZEZuvu::EnumTable& types = ZEZuvu::Modulation::LFO::type_table();
    writePart(writer, "lfo" + std::to_string(number), all, [&](Tag& tag) {
        writeSyncable(tag, l, blank, all);
        tag.unlessBlankExact<Forms::Bipolar>(all, "amp", l.amp, blank.amp);
        tag.unlessBlank(all, "type", text_enum(types, l.type.value()), text_enum(types, blank.type.value()));
    });
}

// A sequencer and a filter are written whole, where any of them reads back
// other than a new sound's.
void writeSeq(Builder::Writer& writer, int number, const Syncable<ZEZuvu::Modulation::Seq::Params>& s,
              const Syncable<ZEZuvu::Modulation::Seq::Params>& blank, bool all) {
    using namespace ZEZuvu::Modulation::Seq;
    writePart(writer, "seq" + std::to_string(number), all, [&](Tag& tag) {
        writeSyncable(tag, s, blank, true);
        tag.unlessBlankExact<Forms::Bipolar>(true, "amp", s.amp, blank.amp);
        tag.unlessBlank(true, "length", std::to_string(s.steps.size()), std::to_string(blank.steps.size()));
        tag.unlessBlank(true, "values", text_bytes(s.steps), text_bytes(blank.steps));
        tag.unlessBlank(true, "step-interpolation", text_enum(interpolation_table(), s.interpolation.value()),
                        text_enum(interpolation_table(), blank.interpolation.value()));
        tag.unlessBlank(true, "sync-mode", text_enum(sync_mode_table(), s.syncMode.value()),
                        text_enum(sync_mode_table(), blank.syncMode.value()));
    });
}

template <class Params>
void writeFilter(Builder::Writer& writer, std::string_view element, const Params& f, const Params& blank,
                 const ZEZuvu::EnumTable& types, const ZEZuvu::EnumTable& slopes, int slope, int blankSlope, bool all) {
    writePart(writer, element, all, [&](Tag& tag) {
        tag.unlessBlank(true, "type", text_enum(types, f.type.value()), text_enum(types, blank.type.value()));
        tag.unlessBlank<Forms::Cutoff>(true, "cutoff", f.cutoff, blank.cutoff);
        tag.unlessBlankExact<Forms::Unit>(true, "resonance", f.resonance, blank.resonance);
        tag.unlessBlankExact<Forms::Bipolar>(true, "drive", f.drive, blank.drive);
        tag.unlessBlank(true, "slope", text_enum(slopes, slope), text_enum(slopes, blankSlope));
    });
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

// The text of an amount of zero, which every entry's amounts are compared
// with: made once for each destination (a state has tens of thousands of
// entries), and for the amounts that are zero themselves.
const std::string& zeroAmountText(Modulation::Dest dest) {
    static const auto texts = [] {
        std::array<std::string, std::size_t(Modulation::DestCount)> t;
        for (std::size_t d = 0; d < t.size(); ++d) t[d] = amountText(Modulation::Dest(d), 0);
        return t;
    }();
    if (const auto d = std::size_t(dest); d < texts.size()) return texts[d];
    static const std::string none = amountText(Modulation::Dest(Modulation::DestCount), 0);
    return none;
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
    tag.unlessBlankExact<Forms::Bipolar>(all, "pan", s.pan, blank.pan);
    tag.unlessBlank<Forms::Gain>(all, "volume", s.volume, blank.volume);
    tag.unlessBlank<Forms::Time>(all, "glide", s.glide, blank.glide);
    if (all || s.glideMode != blank.glideMode) tag("glide-mode", text_enum(glide_mode_table(), s.glideMode));
    tag.unlessBlank<Forms::Time>(all, "start", s.start, blank.start);
    tag.unlessBlank<Forms::Time>(all, "delay", s.delay, blank.delay);
    tag.unlessBlankExact<Forms::Bipolar>(all, "velocity", s.velocity, blank.velocity);
    if (all || s.velocityOffset != blank.velocityOffset)
        tag("velocity-offset", text<Forms::Velocity>(s.velocityOffset));
    // Left out when neutral, so documents of sets that never changed it
    // stay as they were.
    if (s.velocityMode != VelMode::VelOnly) tag("velocity-mode", text_enum(vel_mode_table(), s.velocityMode));
    tag.open();

    writeAeg(writer, s.aeg, blank.aeg, all);
    for (std::size_t i = 0; i < s.env.size(); ++i) writeEnv(writer, int(i + 1), s.env[i], blank.env[i], all);
    for (std::size_t i = 0; i < s.lfo.size(); ++i) writeLfo(writer, int(i + 1), s.lfo[i], blank.lfo[i], all);
    for (std::size_t i = 0; i < s.seq.size(); ++i) writeSeq(writer, int(i + 1), s.seq[i], blank.seq[i], all);
    writeFilter(writer, "filter1", s.filter1, blank.filter1, ZEZuvu::Filters::Biquad::type_table(),
                ZEZuvu::Filters::Biquad::poles_table(), s.filter1.poles.value(), blank.filter1.poles.value(), all);
    writeFilter(writer, "filter2", s.filter2, blank.filter2, ZEZuvu::Filters::SvfLTP::type_table(),
                ZEZuvu::Filters::SvfLTP::slope_table(), s.filter2.slope.value(), blank.filter2.slope.value(), all);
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
        if (send.dest != Send::None) st("dest", text<Forms::Bus>(send.dest));
        if (send.preFader) st("pre-fader", "1");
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
        const auto amount = [&](std::string_view attribute, float value) {
            if (!destination) return;
            const std::string& zero = zeroAmountText(e.destination);
            const bool isZero = std::bit_cast<std::uint32_t>(value) == 0u;
            et.unlessBlank(!state(), attribute, isZero ? zero : amountText(e.destination, value), zero);
        };
        amount("amount", e.amount);
        if (e.via != Modulation::Source::None) {
            et("via", text_source(e.via));
            amount("amount_via", e.amount_via);
        }
        if (!e.enabled) et("enabled", "false");
        if (e.frozen) et("frozen", "true");
        et.open();
        if (written(e.src_curve)) store(writer, "src-curve", *e.src_curve);
        if (written(e.via_curve)) store(writer, "via-curve", *e.via_curve);
    }
}

} // namespace QX
