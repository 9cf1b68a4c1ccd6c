/*
 * Registers XML handlers that parse attribute texts and fill one SoundParams as the document is
 * read. Envelope, LFO, sequencer, filter, send and matrix values collect in scratch records, which
 * the end-tag handlers move into the set, while the amplitude envelope, the filter types and the
 * insert are written to it directly. The records are shared by sibling elements, so what an end
 * tag leaves in them is what the next element starts from. reset() restores the records, finish()
 * then completes a set once its elements are read, and endSound() readies the send count for the
 * next one.
 */
#include "sampler/formats/soundreader.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/svf.h"

namespace QX {

namespace soundreader_detail {

using Text = KRLib::XML::HandlerImpl::TextCallback;

template <class Form, class T>
Text setter(T& target) {
    // The handler keeps a reference, so the target must stay at its address as long as the handler
    // can run. The form clamps the value before it is cast to the target's type.
    return [&target](const std::string& t) { target = T(read<Form>(t)); };
}

template <class Form, class T>
Text versioned(const Parser::Base& reader, T& target, float lo, float hi) {
    // The reader is held by reference and asked when a text arrives, not when the handler is
    // bound.
    return [&reader, &target, lo, hi](const std::string& t) { target = T(reader.readVersioned<Form>(t, lo, hi)); };
}

template <auto Table, class P>
Text enumSetter(P& target) {
    // Table is a pointer to a function that returns the name table; it is called for each text.
    return [&target](const std::string& t) { target.value(read_enum(Table(), t)); };
}

std::string alternatives(std::initializer_list<const char*> elements, const char* attribute) {
    std::string s;
    for (const char* e : elements) s += (s.empty() ? "" : "|") + std::string("*/qx:") + e + "/@qx:" + attribute;
    return s;
}

float clampTime(double t) { return float(std::clamp(t, 0.0, double(SoundParamsBase::MaxTime))); }

} // namespace soundreader_detail

using namespace soundreader_detail;

// The handlers capture this object, its records and the sound by address, so neither the reader
// nor the sound may move or be destroyed while the handlers are in use.
SoundReader::SoundReader(const Parser::Base& reader, KRLib::XML::HandlerImpl& handlers, SoundParams& sound)
    : reader_(reader), sound_(sound) {
    bindEnvelopes(handlers);
    bindModulators(handlers);
    bindFilters(handlers);
    bindInsert(handlers);
    bindSends(handlers);
    bindModulation(handlers);
}

// Assigns to the records in place because the handlers refer to them. The set itself, the insert's
// last name and value and the look-up caches are left as they are.
void SoundReader::reset() {
    env_ = ZEZuvu::Modulation::Env::modulation_envelope();
    lfo_ = LfoRecord();
    seq_ = SeqRecord();
    filter_ = FilterRecord();
    send_ = Send();
    sendCount_ = 0;
    entry_ = Modulation::Entry();
    amount_.clear();
    amountVia_.clear();
    entryCount_ = 0;
    entryCurve_.reset();
    velocityCurve_.reset();
}

void SoundReader::bindEnvelopes(KRLib::XML::HandlerImpl& h) {
    // The order gives the index in both times and shapes; convertOlder() relies on 1 being decay1,
    // 2 decay2 and 3 release.
    const char* stages[] = {"attack", "decay1", "decay2", "release"};
    for (std::size_t i = 0; i < 4; ++i) {
        h.attribute(std::string("qx:aeg/@qx:") + stages[i], setter<Forms::Time>(sound_.aeg.times[i]));
        h.attribute(std::string("qx:aeg/@qx:") + stages[i] + "-shape", setter<Forms::Bipolar>(sound_.aeg.shapes[i]));
    }
    // Levels 1 to 3 are set here, with sustain as the last; level 0 is bound to no attribute.
    h.attribute("qx:aeg/@qx:level1", versioned<Forms::Level>(reader_, sound_.aeg.levels[1], 0.f, 1.f));
    h.attribute("qx:aeg/@qx:level2", versioned<Forms::Level>(reader_, sound_.aeg.levels[2], 0.f, 1.f));
    h.attribute("qx:aeg/@qx:sustain", versioned<Forms::Level>(reader_, sound_.aeg.levels[3], 0.f, 1.f));

    h.attribute("*/qx:env1/@qx:amp|*/qx:env2/@qx:amp", versioned<Forms::Level>(reader_, env_.amplitude, -1.f, 1.f));
    // Only the envelopes' own: the amplitude envelope's "level1" and
    // "level2" are levels in decibels, and its silence, "-inf dB", is no
    // bipolar text.
    for (std::size_t i = 0; i < 4; ++i)
        h.attribute(alternatives({"env1", "env2"}, ("level" + std::to_string(i)).c_str()),
                    versioned<Forms::Bipolar>(reader_, env_.levels[i], -1.f, 1.f));
    // Times and shapes are numbered from 1 in the document but from 0 in the record, so "time1"
    // goes to times[0], while "level0" above already matches levels[0].
    for (std::size_t i = 0; i < 3; ++i) {
        h.attribute("*/@qx:time" + std::to_string(i + 1), setter<Forms::Time>(env_.times[i]));
        h.attribute("*/@qx:shape" + std::to_string(i + 1), setter<Forms::Bipolar>(env_.shapes[i]));
    }
    // The record takes the envelope's values in exchange, so a second
    // element of the same envelope starts from the first one's.
    for (std::size_t i = 0; i < 2; ++i)
        h.endElement("*/qx:env" + std::to_string(i + 1), [this, i] { std::swap(env_, sound_.env[i]); });
}

void SoundReader::bindModulators(KRLib::XML::HandlerImpl& h) {
    // The rate, sync, fade-in and position patterns name no element, so LFOs and sequencers both
    // fill them into lfo_.
    h.attribute("*/@qx:rate", setter<Forms::Rate>(lfo_.rate));
    h.attribute("*/@qx:sync", [this](const std::string& t) { lfo_.sync = read_enum_as<Sync>(sync_table(), t); });
    h.attribute("*/@qx:fadein|*/@qx:fade-in", setter<Forms::Time>(lfo_.fadeIn));
    h.attribute("*/@qx:pos", setter<Forms::UnitOne>(lfo_.pos));
    h.attribute(alternatives({"lfo1", "lfo2", "seq1", "seq2", "seq3"}, "mode"),
                enumSetter<&ZEZuvu::Modulation::LFO::mode_table>(lfo_.mode));
    h.attribute(alternatives({"lfo1", "lfo2", "seq1", "seq2", "seq3"}, "beat"),
                [this](const std::string& t) { lfo_.beat = read_beat(t); });
    // Only the LFOs' amount belongs in this record; a sequencer's goes to seq_ below.
    h.attribute(alternatives({"lfo1", "lfo2"}, "amp"), versioned<Forms::Bipolar>(reader_, lfo_.amp, -1.f, 1.f));
    h.attribute(alternatives({"lfo1", "lfo2"}, "type"), enumSetter<&ZEZuvu::Modulation::LFO::type_table>(lfo_.type));
    h.attribute("*/@qx:sync-mode", enumSetter<&ZEZuvu::Modulation::Seq::sync_mode_table>(seq_.syncMode));
    h.attribute("*/@qx:step-interpolation", enumSetter<&ZEZuvu::Modulation::Seq::interpolation_table>(seq_.interpolation));
    h.attribute(alternatives({"seq1", "seq2", "seq3"}, "values"), [this](const std::string& t) { seq_.steps = read_bytes(t); });
    h.attribute(alternatives({"seq1", "seq2", "seq3"}, "amp"), setter<Forms::Bipolar>(seq_.amp));
    // After the swap lfo_ holds what the set had for this LFO, and the next LFO or sequencer
    // element starts from that.
    for (std::size_t i = 0; i < 2; ++i)
        h.endElement("*/qx:lfo" + std::to_string(i + 1), [this, i] { std::swap(lfo_, sound_.lfo[i]); });
    // A sequencer's values are spread over two records, so its end tag merges them instead of
    // swapping one.
    for (std::size_t i = 0; i < 3; ++i) h.endElement("*/qx:seq" + std::to_string(i + 1), [this, i] { endSequencer(i); });
}

// A sequencer's oscillator settings are gathered in the LFO record.
void SoundReader::endSequencer(std::size_t index) {
    SeqRecord& s = sound_.seq[index];
    // The whole record is copied first, since it has fields of the same names as those taken from
    // lfo_ next; copied later, it would overwrite them with its own.
    s = seq_;
    s.mode = lfo_.mode;
    s.rate = lfo_.rate;
    s.beat = lfo_.beat;
    s.fadeIn = lfo_.fadeIn;
    s.pos = lfo_.pos;
    s.sync = lfo_.sync;
    // Both records go back to defaults, so steps and oscillator settings do not carry over into
    // the next element.
    seq_ = SeqRecord();
    lfo_ = LfoRecord();
}

void SoundReader::bindFilters(KRLib::XML::HandlerImpl& h) {
    // The two filters have different type tables, so the type is written straight to its filter;
    // the other attributes share filter_. An element without a type leaves the set's type as it
    // was.
    h.attribute("*/qx:filter/@qx:type|*/qx:filter1/@qx:type",
                enumSetter<&ZEZuvu::Filters::Biquad::type_table>(sound_.filter1.type));
    h.attribute("*/qx:filter2/@qx:type", enumSetter<&ZEZuvu::Filters::SvfLTP::type_table>(sound_.filter2.type));
    h.attribute("*/@qx:freq|*/@qx:cutoff", setter<Forms::Cutoff>(filter_.cutoff));
    h.attribute("*/@qx:res|*/@qx:resonance", setter<Forms::Unit>(filter_.resonance));
    h.attribute("*/@qx:drive", versioned<Forms::Bipolar>(reader_, filter_.drive, -1.f, 1.f));
    h.attribute("*/@qx:slope", [this](const std::string& t) {
        filter_.slope = ZEZuvu::Filters::Biquad::Poles(read_enum(ZEZuvu::Filters::Biquad::poles_table(), t));
    });
    h.endElement("*/qx:filter|*/qx:filter1", [this] {
        // All four fields are written whether or not the element named them: a filter without a
        // cutoff gets the record's 20000, and one without a slope gets 24 dB.
        ZEZuvu::Filters::Biquad::Params& f = sound_.filter1;
        f.cutoff = filter_.cutoff;
        f.resonance = filter_.resonance;
        f.drive = filter_.drive;
        f.poles.value(filter_.slope);
        filter_ = FilterRecord();
    });
    // The state-variable filter's slope of the same name as the record's.
    h.endElement("*/qx:filter2", [this] {
        ZEZuvu::Filters::SvfLTP::Params& f = sound_.filter2;
        f.cutoff = filter_.cutoff;
        f.resonance = filter_.resonance;
        f.drive = filter_.drive;
        // The slope is carried over by its name, so the two enumerations need not number their
        // slopes alike.
        f.slope.value(read_enum(ZEZuvu::Filters::SvfLTP::slope_table(),
                                text_enum(ZEZuvu::Filters::Biquad::poles_table(), filter_.slope)));
        // Without this, the next filter would inherit this one's cutoff, resonance, drive and
        // slope.
        filter_ = FilterRecord();
    });
}

// The type comes first: it makes the unit whose parameters the "param"
// children then set by name.
void SoundReader::bindInsert(KRLib::XML::HandlerImpl& h) {
    h.attribute("*/qx:insert/@qx:type",
                [this](const std::string& t) { sound_.insert = read_enum_as<Insert::Type>(Insert::types(), t); });
    // Name and value are only kept as text here and applied at the end tag, so the order of the
    // two attributes does not matter.
    h.attribute("*/qx:insert/qx:param/@qx:name", [this](const std::string& t) { insertName_ = t; });
    h.attribute("*/qx:insert/qx:param/@qx:value", [this](const std::string& t) { insertValue_ = t; });
    h.endElement("*/qx:insert/qx:param", [this] { endInsertParam(); });
}

// Only the insert's own two parameters are set, never the placeholder a
// type without a second one answers with; other names are ignored.
void SoundReader::endInsertParam() {
    Insert& insert = sound_.insert;
    // Without a unit there are no parameters to set, so the element is dropped.
    if (insert.empty()) return;
    std::string name = insertName_;
    // Documents up to version 29999 name two Bassline parameters differently. These old names must
    // match exactly, whereas the search below ignores case.
    if (reader_.version() <= 29999 && insert.type() == Insert::Type::Bassline) {
        if (name == "freq") name = "Cutoff";
        if (name == "res") name = "Resonance";
    }
    // The first parameter with a matching name takes the value. A text it cannot read makes
    // read_param() throw, which ends the reading of this element.
    for (std::uint64_t n = 0; n < insert.num_params(); ++n) {
        ZEZuvu::VParam& param = insert.param(n);
        if (same_param_name(param.name(), name)) {
            read_param(param, insertValue_);
            return;
        }
    }
}

void SoundReader::bindSends(KRLib::XML::HandlerImpl& h) {
    h.attribute("*/qx:send/@qx:dest", [this](const std::string& t) { send_.dest = read<Forms::Bus>(t); });
    h.attribute("*/qx:send/@qx:level",
                [this](const std::string& t) { send_.level = reader_.readVersioned<Forms::Gain>(t, 0.f, 1.f); });
    h.attribute("*/qx:send/@qx:pre-fader", [this](const std::string& t) { send_.preFader = read<Forms::Flag>(t); });
    // The set holds three sends; further "send" elements are ignored.
    h.endElement("*/qx:send", [this] {
        // The count runs on past the last slot, so extra sends are dropped instead of overwriting
        // earlier ones. endSound() or reset() sets it back.
        if (sendCount_ < sound_.sends.size()) sound_.sends[sendCount_] = send_;
        ++sendCount_;
        send_ = Send();
    });
}

Modulation::Source SoundReader::source(const std::string& text) {
    // "source" and "via" texts share one cache, so a name met in either is parsed once while it
    // stays among the last 16.
    return sources_.get(text, [&] { return read_source(text); });
}

float SoundReader::amount(Modulation::Dest dest, const std::string& text) {
    // The destination is part of the key because it takes part in reading the amount; the same
    // text under another destination is a separate entry.
    return amounts_.get({dest, text}, [&] { return Modulation::ModulationValue(dest, text).value; });
}

void SoundReader::bindModulation(KRLib::XML::HandlerImpl& h) {
    h.attribute("*/qx:entry/@qx:source", [this](const std::string& t) { entry_.source = source(t); });
    h.attribute("*/qx:entry/@qx:via", [this](const std::string& t) { entry_.via = source(t); });
    h.attribute("*/qx:entry/@qx:destination", [this](const std::string& t) {
        entry_.destination = destinations_.get(t, [&] { return Modulation::parse_dest(t); });
    });
    // The amount cannot be read before the destination is known, and the attributes may come in
    // either order, so its text waits for endEntry().
    h.attribute("*/qx:entry/@qx:amount", [this](const std::string& t) { amount_ = t; });
    h.attribute("*/qx:entry/@qx:amount_via|*/qx:entry/@qx:amount-via", [this](const std::string& t) { amountVia_ = t; });
    h.attribute("*/qx:entry/@qx:enabled", [this](const std::string& t) { entry_.enabled = read<Forms::Flag>(t); });
    h.attribute("*/qx:entry/@qx:frozen", [this](const std::string& t) { entry_.frozen = read<Forms::Flag>(t); });
    // endEntry() leaves these texts in place; clearing them here keeps an entry without amounts
    // from taking those of the entry before.
    h.startElement("*/qx:entry", [this](const KRLib::XML::Attributes&) {
        amount_.clear();
        amountVia_.clear();
    });
    // One gatherer serves both curves, so each end tag stores its result in the entry at once.
    entryCurve_.init(h, {"*/qx:src-curve", "*/qx:via-curve"});
    h.endElement("*/qx:src-curve", [this] { entry_.src_curve = entryCurve_.curve(false); });
    h.endElement("*/qx:via-curve", [this] { entry_.via_curve = entryCurve_.curve(false); });
    h.endElement("*/qx:entry", [this] { endEntry(); });
    // The next matrix fills from the first slot again.
    h.endElement("*/qx:modulation", [this] { entryCount_ = 0; });
    velocityCurve_.init(h, {"*/qx:velocity-curve"});
    h.attribute("*/@qx:velocitycurve", [this](const std::string& t) { velocityCurve_.shape(t); });
}

// The matrix holds 16 entries; further "entry" elements are ignored.
void SoundReader::endEntry() {
    // With no destination the amount texts are not read and the entry keeps its default amounts.
    // It still takes a slot, so later entries keep their positions.
    if (entry_.destination != Modulation::Dest::None) {
        if (!amount_.empty()) entry_.amount = amount(entry_.destination, amount_);
        if (!amountVia_.empty()) entry_.amount_via = amount(entry_.destination, amountVia_);
    }
    if (entryCount_ < sound_.entries.size()) sound_.entries[entryCount_] = entry_;
    ++entryCount_;
    entry_ = Modulation::Entry();
}

// Run this once for each set: the conversions change values in place, and a second pass would
// scale the decay times again.
void SoundReader::finish(const Group& group) {
    convertOlder(group);
    sound_.velocityCurve = velocityCurve_.curve(true);
}

void SoundReader::endSound() { sendCount_ = 0; }

// Older versions stored some values on other scales, by version number.
void SoundReader::convertOlder(const Group& group) {
    // The limits are inclusive and independent, so one old document can pass through several
    // steps, and later steps see what earlier ones changed.
    const int v = reader_.version();
    ZEZuvu::Modulation::Env::AmpParams& aeg = sound_.aeg;
    // Zero is left alone because the formula gives a small positive number for it, which the glide
    // test further down would take as a glide in use.
    if (v <= 19999 && sound_.glide != 0) {
        const float g = sound_.glide;
        const float converted = std::pow(2.0f, -14.0f * (0.4f * g + 0.55f)) * 12.0f * 0.01f / 44.1f;
        sound_.glide = std::min(100000.0f, converted);
    }
    if (v <= 20099) {
        const double level1 = aeg.levels[1], level2 = aeg.levels[2];
        // The old time is scaled by the distance the stage covers. With levels 0.8 and 0.5 and
        // both times 1000, decay1 becomes 200 and decay2 300. A second level above the first gives
        // decay2 a time of 0.
        aeg.times[1] = clampTime((1 - level1) * aeg.times[1]);
        aeg.times[2] = clampTime(std::clamp(level1 - level2, 0.0, 1.0) * aeg.times[2]);
    }
    // This must follow the scaling above, as the release is added to the scaled time: 300 with a
    // release of 400 gives 700.
    if (v <= 20199 && group.playMode != GroupParams::PlayMode::Normal)
        aeg.times[2] = clampTime(double(aeg.times[3]) + aeg.times[2]);
    if (v <= 29999 && group.polyMode == GroupParams::PolyMode::Poly && sound_.glide > 0)
        sound_.glideMode = GlideMode::All;
    using ZEZuvu::Filters::Biquad::Type;
    const int type = sound_.filter1.type.value();
    if (v <= 20099 && type == Type::AllPass) sound_.filter1.type.value(Type::Off);
    // Replaces whatever resonance the document gave, including the default of an element that
    // named none.
    if (v <= 20399 && (type == Type::LowShelf || type == Type::HighShelf)) sound_.filter1.resonance = 1.f;
}

} // namespace QX
