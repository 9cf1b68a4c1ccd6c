#include "sampler/programslot.h"

#include <charconv>
#include <cstdio>
#include <istream>
#include <ostream>

#include "foundation/ustring.h"
#include "sampler/model.h"

namespace QX {

namespace programslot_detail {

std::string nameFor(ZEZuvu::Midi::Channel channel) {
    char text[8];
    std::snprintf(text, sizeof text, "Ch%02d", int(channel) + 1);
    return text;
}

} // namespace programslot_detail

void ProgramSlot::poly_traits::write(std::ostream& out, std::uint32_t v) {
    if (v == 0) out << '-';
    else out << v;
}

void ProgramSlot::poly_traits::read(std::istream& in, std::uint32_t& v) {
    std::string word;
    in >> word;
    if (word == "-" || word == "unlimited") {
        v = 0;
        return;
    }
    std::uint32_t n = 0;
    const char* first = word.data();
    const auto [end, ec] = std::from_chars(first, first + word.size(), n);
    if (word.empty() || ec != std::errc() || end != first + word.size()) throw KRLib::bad_lexical_cast(word);
    v = n;
}

ProgramSlot::ProgramSlot() : ProgramSlot(0, Program::none(), 0) {}

ProgramSlot::ProgramSlot(ZEZuvu::Midi::Channel c, ProgramRef p, int out)
    : channel(c), output(out), name(programslot_detail::nameFor(c)), program(std::move(p)),
      arpRuntime(std::make_shared<SlotArpRuntime>()) {}

// A shared run-time state would let one slot's arpeggiator consume the
// other's notes.
ProgramSlot::ProgramSlot(const ProgramSlot& o)
    : KRLib::RefCounted(), KRLib::ModCounted(), Soloable(o), KRLib::MemUsage(), SendBase(o), channel(o.channel),
      output(o.output), volume(o.volume), pan(o.pan), transpose(o.transpose), detune(o.detune), quality(o.quality),
      velocityCurve(o.velocityCurve), name(o.name), poly(o.poly), program(o.program), arps(o.arps), uuid(o.uuid), color(o.color), meters(o.meters),
      arpRuntime(std::make_shared<SlotArpRuntime>()) {
    setCounts(o.modcount(), 0);
}

ProgramSlot::ProgramSlot(ProgramSlot&& o) noexcept
    : KRLib::RefCounted(), KRLib::ModCounted(), Soloable(o), KRLib::MemUsage(), SendBase(o), channel(o.channel),
      output(o.output), volume(o.volume), pan(o.pan), transpose(o.transpose), detune(o.detune), quality(o.quality),
      velocityCurve(std::move(o.velocityCurve)), name(std::move(o.name)), poly(o.poly), program(std::move(o.program)), arps(o.arps), uuid(o.uuid),
      color(o.color), meters(o.meters), arpRuntime(o.arpRuntime) {
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
}

ProgramSlot& ProgramSlot::operator=(ProgramSlot&& o) noexcept {
    if (this == &o) return *this;
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
    static_cast<Soloable&>(*this) = o;
    static_cast<SendBase&>(*this) = o;
    channel = o.channel;
    output = o.output;
    volume = o.volume;
    pan = o.pan;
    transpose = o.transpose;
    detune = o.detune;
    quality = o.quality;
    velocityCurve = std::move(o.velocityCurve);
    name = std::move(o.name);
    poly = o.poly;
    program = std::move(o.program);
    arps = o.arps;
    uuid = o.uuid;
    color = o.color;
    meters = o.meters;
    // The running arpeggiator belongs to the slot object, not to its
    // settings: an undo that exchanges a slot with its snapshot (three
    // moves) must leave the live slot the state its views and voices
    // hold. The source of a move keeps a share of it for that reason.
    if (!arpRuntime) arpRuntime = o.arpRuntime;
    return *this;
}

ProgramSlot::~ProgramSlot() = default;

namespace programslot_detail {
bool sameCurve(const ZEZuvu::Modulation::Curve::VelCurveRef& a, const ZEZuvu::Modulation::Curve::VelCurveRef& b) {
    if (a.get() == b.get()) return true;
    return a && b && *a == *b;
}
} // namespace programslot_detail

// The arpeggiator's patterns are settings the user edits: an undo or a
// "modified" test that skipped them would miss those edits.
bool ProgramSlot::operator==(const ProgramSlot& o) const {
    return Soloable::operator==(o) && channel == o.channel && output == o.output && volume == o.volume &&
           pan == o.pan && program == o.program && transpose == o.transpose && detune == o.detune &&
           quality == o.quality && name == o.name && programslot_detail::sameCurve(velocityCurve, o.velocityCurve) &&
           SendBase::operator==(o) && arps.pattern == o.arps.pattern && arps.on == o.arps.on &&
           arps.patterns == o.arps.patterns && uuid == o.uuid && color == o.color && poly == o.poly;
}

const KRLib::Ref<ProgramSlot>& ProgramSlot::none() {
    static const KRLib::Ref<ProgramSlot>* slot = new KRLib::Ref<ProgramSlot>(KRLib::make_ref<ProgramSlot>());
    return *slot;
}

bool ProgramSlot::modified() const {
    if (!active()) return false;
    if (KRLib::ModCounted::modified()) return true;
    return program && program->modified();
}

} // namespace QX
