// The performance document: its program slots with their mix values,
// sends, arpeggiator patterns and the MIDI learn of their sounds, the send
// effects, then the MIDI learn and automation of the performance. The assignments of a slot's
// own values ride on the elements of those values.
#include <algorithm>
#include <tuple>

#include "sampler/automationtargets.h"
#include "sampler/formats/builder.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/mappednames.h"
#include "sampler/formats/valuetext.h"

namespace QX {

namespace performancebuilder_detail {

using Arp = ZEZuvu::FX::Arpeggiator;
using Tag = Builder::Tag;

const Arp::Params DefaultPattern{};
const Arp::Step DefaultStep{};

// Assignments in a fixed order, so that a document read and written again
// is the same document whatever order the tables hold them in.
template <class Table>
std::vector<const typename Table::value_type*> ordered(const Table& table) {
    std::vector<const typename Table::value_type*> entries;
    for (const auto& entry : table) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) {
        const mapping_key& ka = std::get<0>(a->second);
        const mapping_key& kb = std::get<0>(b->second);
        return std::make_tuple(a->first, ka.owner.bytes(), ka.param) < std::make_tuple(b->first, kb.owner.bytes(), kb.param);
    });
    return entries;
}

void mappingAttributes(Tag& tag, const Performance& p, const mapping_key& key) {
    if (auto it = p.controllers.byKey.find(key); it != p.controllers.byKey.end()) tag("midi-control", text_cc(it->second));
    if (auto it = p.automation.byKey.find(key); it != p.automation.byKey.end())
        tag("automation", std::to_string(it->second));
}

void writeValue(Builder::Writer& writer, const Performance& p, const ProgramSlot& slot, std::string_view element,
                const std::string& value, std::uint32_t pin) {
    Tag tag(writer, element);
    tag("value", value);
    mappingAttributes(tag, p, mapping_key{slot.uuid, pin});
    tag.open();
}

// Only assignments of sound sets are written as elements of their own; slot
// values and effect parameters carry theirs on their own elements. A
// binding whose sound set the performance no longer holds is left out.
bool soundAssignment(const Performance& p, const mapping_key& key) {
    const std::optional<AutomationHolder> holder = find_holder(p, key);
    return holder && std::holds_alternative<SoundParams*>(*holder);
}

// The program a slot's controller waits for. One its readers cannot find
// again (a state holds only its bank's) is no program the slot can play
// once they have read it: the placeholder, for which the controller rests.
std::string filterPath(const Builder& builder, const Program& program) {
    return builder.lists(program) ? builder.path_for(program) : std::string("<none>");
}

void writeAssignment(const Builder& builder, Builder::Writer& writer, std::string_view element, const mapping_key& key,
                     const std::string& source, const Program* program = nullptr) {
    Tag tag(writer, element);
    tag("target", text_uuid(key.owner))("pin", text_mapped(key.param))("source", source);
    if (program) tag("program", filterPath(builder, *program));
    tag.open();
}

void writePattern(Builder::Writer& writer, std::size_t number, const Arp::Params& pattern) {
    Tag tag(writer, "pattern");
    tag("number", std::to_string(number))("size", std::to_string(int(pattern.size.value())));
    tag("rate", text_beat(pattern.rate))("mode", text_enum(Arp::mode_table(), pattern.mode.value()));
    tag.when(pattern.octave.value() != 0, "octave", std::to_string(pattern.octave.value()));
    tag.when(!(pattern.length == DefaultPattern.length), "length", exactText<Forms::Unit>(pattern.length.value()));
    tag.when(pattern.shuffle.value() != 0, "shuffle", exactText<Forms::Unit>(pattern.shuffle.value()));
    tag.when(!(pattern.strum == DefaultPattern.strum), "strum", exactText<Forms::Unit>(pattern.strum.value()));
    tag.when(pattern.loop.value() != 0, "loop", std::to_string(int(pattern.loop.value())));
    tag.open();
    const std::size_t size = std::min<std::size_t>(pattern.size.value(), pattern.steps.size());
    for (std::size_t i = 0; i < size; ++i) {
        const Arp::Step& s = pattern.steps[i];
        Tag step(writer, "step");
        step.when(s.velocity != DefaultStep.velocity, "velocity", std::to_string(int(s.velocity)));
        step.when(!s.on, "on", "false");
        step.when(s.length != DefaultStep.length, "length", std::to_string(int(s.length)));
        step.when(s.octave != 0, "octave", std::to_string(int(s.octave)));
        step.when(s.semi != 0, "semi", std::to_string(int(s.semi)));
        step.open();
    }
}

// The pattern as its document reads back: its levels as their texts give
// them and no steps past its size, which are not written. A pattern that
// differs from the default only where the document cannot tell reads back
// as the default, so it is written as the default is: not at all.
Arp::Params asRead(const Arp::Params& pattern) {
    Arp::Params kept = pattern;
    auto keep = [](auto& level) { level = read<Forms::Unit>(exactText<Forms::Unit>(level.value())); };
    keep(kept.length);
    keep(kept.shuffle);
    keep(kept.strum);
    const std::size_t size = std::min<std::size_t>(kept.size.value(), kept.steps.size());
    std::fill(kept.steps.begin() + std::ptrdiff_t(size), kept.steps.end(), DefaultStep);
    return kept;
}

void writeArpeggiator(Builder::Writer& writer, const ProgramSlot::Arps& arps) {
    auto kept = arps.patterns;
    for (Arp::Params& p : kept) p = asRead(p);
    const bool patterns =
        std::any_of(kept.begin(), kept.end(), [](const Arp::Params& p) { return !(p == DefaultPattern); });
    if (!arps.on && !patterns) return;
    Tag tag(writer, "arpeggiator");
    if (arps.on) tag("enabled", "true")("pattern", std::to_string(int(arps.pattern)));
    tag.open();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!(kept[i] == DefaultPattern)) writePattern(writer, i, kept[i]);
}

// A send effect by its bus, with every parameter by name and position; the
// assignments of a parameter ride on its "param" element.
void writeEffect(Builder::Writer& writer, const Performance& p, std::size_t bus) {
    const Effect& effect = p.effects[bus];
    if (effect.empty()) return;
    Tag tag(writer, "fx");
    tag("bus", text<Forms::FxBus>(int(bus)))("type", text_enum(Effect::types(), effect.type()));
    tag("output", text<Forms::Bus>(effect.output));
    tag.when(effect.bypass, "bypass", "1");
    tag.when(effect.mute, "mute", "1");
    tag.open();
    std::uint32_t position = 0;
    for (const ZEZuvu::VParam& param : effect) {
        Tag pt(writer, "param");
        pt("name", param.name())("value", text_param(param));
        mappingAttributes(pt, p, mapping_key{effect.uuid, position++});
        pt.open();
    }
}

bool slotFiltered(const ControllerFilter& filter, const KRLib::UUID& slot) {
    const SlotFilter* f = std::get_if<SlotFilter>(&filter);
    return f && f->slot == slot;
}

// The program a slot filter names when it is not the slot's own.
const Program* otherProgram(const ControllerFilter& filter, const ProgramSlot& slot) {
    const SlotFilter* f = std::get_if<SlotFilter>(&filter);
    return f && f->program && f->program.get() != slot.program.get() ? f->program.get() : nullptr;
}

// The slot's values whose elements carry their assignments: the mix values
// and the sends' levels.
bool onValueElement(std::uint32_t pin) {
    return pin == MappedPin::Volume || pin == MappedPin::Pan || pin == MappedPin::Transpose ||
           pin == MappedPin::Detune || pin == MappedPin::sendLevel(0) || pin == MappedPin::sendLevel(1) ||
           pin == MappedPin::sendLevel(2);
}

// An assignment of one of the slot's other values (the sends' pre-fader
// switches, the arpeggiator's controls): an element inside the slot without
// a target, which names the slot itself.
bool ownValueAssignment(const ProgramSlot& slot, const mapping_key& key) {
    return key.owner == slot.uuid && key.param >= MappedPin::FirstSlotValue && key.param < MappedPin::Count &&
           !onValueElement(key.param);
}

void writeOwnAssignment(const Builder& builder, Builder::Writer& writer, std::string_view element, const mapping_key& key,
                        const std::string& source, const Program* program = nullptr) {
    Tag tag(writer, element);
    tag("pin", text_mapped(key.param))("source", source);
    if (program) tag("program", filterPath(builder, *program));
    tag.open();
}

void writeSlot(const Builder& builder, Builder::Writer& writer, const Performance& p, const ProgramSlot& slot) {
    Tag tag(writer, "slot");
    tag("name", slot.name)("program", builder.path_for(*slot.program))("output", text<Forms::Bus>(slot.output));
    tag("channel", text_enum(ZEZuvu::tables::midi_channel(), int(slot.channel)))("color", text_color(slot.color));
    tag.when(slot.quality != Quality::Default, "quality", text_enum(quality_table(), slot.quality));
    tag.when(slot.poly != 0, "poly", std::to_string(slot.poly));
    tag.when(slot.muted != Soloable::Muted::False, "mute", text_muted(slot.muted));
    tag.when(slot.solo, "solo", "true");
    tag.open();

    if (slot.velocityCurve) builder.store(writer, "velocity-curve", *slot.velocityCurve);
    writeValue(writer, p, slot, "volume", text<Forms::Gain>(slot.volume), MappedPin::Volume);
    writeValue(writer, p, slot, "pan", exactText<Forms::Bipolar>(slot.pan), MappedPin::Pan);
    writeValue(writer, p, slot, "transpose", text<Forms::Semitones>(slot.transpose), MappedPin::Transpose);
    writeValue(writer, p, slot, "detune", text<Forms::Fine>(slot.detune), MappedPin::Detune);
    for (std::size_t i = 0; i < slot.sends.size(); ++i) {
        const Send& send = slot.sends[i];
        Tag st(writer, "send");
        st.when(send.dest != Send::None, "dest", text<Forms::Bus>(send.dest));
        st.when(send.preFader, "pre-fader", "1");
        st.open();
        writeValue(writer, p, slot, "level", text<Forms::Gain>(send.level), MappedPin::sendLevel(i));
    }
    writeArpeggiator(writer, slot.arps);
    for (const auto* entry : ordered(p.controllers.byControl)) {
        const auto& [key, parameter, filter] = entry->second;
        if (slotFiltered(filter, slot.uuid) && soundAssignment(p, key))
            writeAssignment(builder, writer, "midi-control", key, text_cc(entry->first), otherProgram(filter, slot));
    }
    for (const auto* entry : ordered(p.controllers.byControl)) {
        const auto& [key, parameter, filter] = entry->second;
        if (ownValueAssignment(slot, key))
            writeOwnAssignment(builder, writer, "midi-control", key, text_cc(entry->first), otherProgram(filter, slot));
    }
    for (const auto* entry : ordered(p.automation.byControl)) {
        const mapping_key& key = std::get<0>(entry->second);
        if (ownValueAssignment(slot, key)) writeOwnAssignment(builder, writer, "automation", key, std::to_string(entry->first));
    }
}

} // namespace performancebuilder_detail

void Builder::store(KRLib::IO::OutStream& out, const Performance& performance) const {
    using namespace performancebuilder_detail;
    Writer writer(out, Kind::performance, {{"name", performance.name}}, layout());
    for (const ProgramSlotRef& slot : performance.slots) writeSlot(*this, writer, performance, *slot);
    for (std::size_t bus = 0; bus < Performance::EffectCount; ++bus) writeEffect(writer, performance, bus);
    for (const auto* entry : ordered(performance.controllers.byControl)) {
        const auto& [key, parameter, filter] = entry->second;
        const bool everySlot = std::holds_alternative<ZEZuvu::Midi::Channel>(filter) || slotFiltered(filter, NoSlot);
        if (everySlot && soundAssignment(performance, key))
            writeAssignment(*this, writer, "midi-control", key, text_cc(entry->first));
    }
    for (const auto* entry : ordered(performance.automation.byControl)) {
        const mapping_key& key = std::get<0>(entry->second);
        if (soundAssignment(performance, key)) writeAssignment(*this, writer, "automation", key, std::to_string(entry->first));
    }
}

} // namespace QX
