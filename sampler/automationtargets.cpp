/*
 * Turns a key, an owner's identity with a number, into a host parameter over the live field, and
 * keeps a performance's binding tables in step with the owners it holds. find_holder looks up the
 * owner and key_to_parameter makes the parameter; prune and rebind run both steps for the bindings
 * of the automation and controller tables. retarget_effects instead repoints existing parameters
 * by address after a move. The number in a key is a place in the 121-name table for sounds and
 * slots, but a parameter index for an effect.
 */
#include "sampler/automationtargets.h"

#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "sampler/automationparams.h"
#include "sampler/performance.h"

namespace QX {

namespace automationtargets_detail {

// The position of a name is its target number, so the order of the pushes must match Mapped. The
// list stands at 7 names after the plain values, 17 after the filters, 28 after AEG, 50 after Env,
// 66 after Lfo, 93 after Seq, 101 after the first round below, 111 after the second and 121 after
// Arp.
std::vector<std::string> makeNames() {
    std::vector<std::string> n = {"Volume", "Pan", "Glide", "Velocity", "VelocityOffset", "Start", "Delay"};
    for (const char* f : {"Filter 1", "Filter 2"})
        for (const char* p : {" Cutoff", " Resonance", " Drive", " Type", " Slope"}) n.push_back(std::string(f) + p);
    for (const char* p : {"AEG Amp", "AEG Attack", "AEG Attack Curve", "AEG Decay 1", "AEG Decay 1 Curve", "AEG Level 1",
                          "AEG Decay 2", "AEG Decay 2 Curve", "AEG Sustain", "AEG Release", "AEG Release Curve"})
        n.push_back(p);
    for (const char* e : {"Env 1", "Env 2"})
        for (const char* p : {" Amp", " Level 0", " Level 1", " Time 1", " Curve 1", " Level 2", " Time 2", " Curve 2",
                              " Level 3", " Time 3", " Curve 3"})
            n.push_back(std::string(e) + p);
    for (const char* l : {"Lfo 1", "Lfo 2"})
        for (const char* p : {" Mode", " Rate", " Beat", " Fade In", " Pos", " Sync", " Type", " Amp"})
            n.push_back(std::string(l) + p);
    for (const char* s : {"Seq 1", "Seq 2", "Seq 3"})
        for (const char* p : {" Mode", " Rate", " Beat", " Fade In", " Pos", " Sync", " Sync Mode", " Step Interpolation",
                              " Amp"})
            n.push_back(std::string(s) + p);
    // The sends appear twice: round 0 gives the sound's 93 to 98 and then the inserts 99 and 100,
    // round 1 gives the slot's values 101 to 104 before its sends 105 to 110.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            for (const char* p : {"Transpose", "Detune", "Volume", "Pan"}) n.push_back(p);
        for (int send = 1; send <= 3; ++send) {
            n.push_back("Send Pre Fader " + std::to_string(send));
            n.push_back("Send Level " + std::to_string(send));
        }
        if (round == 0)
            for (const char* p : {"Insert Param 1", "Insert Param 2"}) n.push_back(p);
    }
    for (const char* p : {"ArpOn", "ArpHold", "ArpPattern", "ArpRate", "ArpSize", "ArpMode", "ArpOctave", "ArpLength",
                          "ArpShuffle", "ArpStrum"})
        n.push_back(p);
    // Catches a name added or lost, but not two names swapped.
    if (n.size() != MappedCount) throw std::logic_error("automation target names");
    return n;
}

// Members are initialised in declaration order and build on those above them: views points into
// the strings of names, and table takes values and views. A copied Names would hold views into the
// strings of its source.
struct Names {
    std::vector<std::string> names = makeNames();
    std::vector<std::string_view> views{names.begin(), names.end()};
    std::vector<int> values = [this] {
        std::vector<int> v(names.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = int(i);
        return v;
    }();
    ZEZuvu::EnumTable table{values, views, "Could not match input: "};
};

// Built in place on the first call; a local static is initialised once even when threads arrive
// together.
const Names& names() {
    static const Names n;
    return n;
}

// Gives every binding whose owner the performance holds a parameter over
// that owner; with `drop` the others go.
template <class Table>
bool rebindTable(Performance& p, Table& table, bool drop) {
    bool dropped = false;
    for (auto it = table.byControl.begin(); it != table.byControl.end();) {
        // Taken now because erasing the entry invalidates its iterator.
        auto next = std::next(it);
        auto& binding = it->second;
        // A copy, since byKey.erase still needs the key after byControl.erase has destroyed the
        // binding it came from.
        const mapping_key key = std::get<0>(binding);
        const std::optional<AutomationHolder> holder = find_holder(p, key);
        KRLib::Ref<ZEZuvu::Parameter> parameter;
        // Either exception leaves the parameter null, so a key that its owner cannot serve is
        // treated like one whose owner is gone: erased with `drop`, otherwise kept with its old
        // parameter.
        if (holder) try {
                parameter = key_to_parameter(*holder, key);
            } catch (const std::invalid_argument&) {
            } catch (const std::bad_variant_access&) {
            }
        if (parameter) {
            std::get<1>(binding) = std::move(parameter);
        } else if (drop) {
            table.byControl.erase(it);
            table.byKey.erase(key);
            dropped = true;
        }
        it = next;
    }
    return dropped;
}

// Compares addresses, not contents, so it still works once the effects have been moved out of
// `from`, as long as `from` itself is in place. A parameter over from.effects[2] ends up over
// to.effects[2]; for one over a sound or slot effect_of gives null and it is left alone.
template <class Table>
void retargetTable(Performance& to, const Performance& from, Table& table) noexcept {
    for (auto& [source, binding] : table.byControl) {
        const KRLib::Ref<ZEZuvu::Parameter>& p = std::get<1>(binding);
        if (!p) continue;
        if (const Effect* e = effect_of(*p))
            for (std::size_t i = 0; i < from.effects.size(); ++i)
                if (e == &from.effects[i]) retarget(*p, to.effects[i]);
    }
}

} // namespace automationtargets_detail


const ZEZuvu::EnumTable& mapped_names() { return automationtargets_detail::names().table; }

std::string_view mapped_name(std::uint32_t value) {
    using namespace automationtargets_detail;
    if (value >= MappedCount) throw std::invalid_argument("");
    return names().names[value];
}

// Compares whole names, case included, in target order, so a repeated name gives the sound's
// number: "Pan" is 1, never 104, and "Send Level 1" is 94, never 106.
std::uint32_t parse_mapped(std::string_view text) {
    using namespace automationtargets_detail;
    const std::vector<std::string>& n = names().names;
    for (std::size_t i = 0; i < n.size(); ++i)
        if (n[i] == text) return std::uint32_t(i);
    throw std::invalid_argument("Could not match input: " + std::string(text));
}

std::optional<AutomationHolder> find_holder(const Performance& performance, const mapping_key& key) {
    using namespace automationtargets_detail;
    // Effects come first and without a look at key.param, which for them is a parameter index: 5
    // would otherwise read as the sound target Start.
    for (const Effect& e : performance.effects)
        if (e.uuid == key.owner) return AutomationHolder(const_cast<Effect*>(&e));
    // A number above 120 enters neither branch, so it can find an effect but no sound or slot.
    if (sound_target(key.param)) {
        for (const ProgramSlotRef& slot : performance.slots)
            for (const SoundParamsRef& s : slot->program->sounds)
                if (s->uuid == key.owner) return AutomationHolder(s.get());
    } else if (slot_target(key.param)) {
        for (const ProgramSlotRef& slot : performance.slots)
            if (slot->uuid == key.owner) return AutomationHolder(slot.get());
    }
    return std::nullopt;
}

mapping_key find_automation_target(const Performance& performance, std::uint32_t target, const KRLib::UUID& owner) {
    using namespace automationtargets_detail;
    if (target >= MappedCount) throw std::invalid_argument("");
    // The lookups are called for the exception they raise when the owner is absent; their results
    // are not used. Effects are not searched, as their keys come from effect_key.
    if (sound_target(target))
        performance.findSound(owner);
    else
        performance.findSlot(owner);
    return mapping_key{owner, target};
}

mapping_key effect_key(const Effect& effect, int n) { return mapping_key{effect.uuid, std::uint32_t(n)}; }

KRLib::Ref<ZEZuvu::Parameter> key_to_parameter(const AutomationHolder& holder, const mapping_key& key) {
    using namespace automationtargets_detail;
    // Has to precede the range check, because an effect's number is not one of the 121 targets.
    if (Effect* const* e = std::get_if<Effect*>(&holder)) return make_effect_parameter(**e, int(key.param));
    if (key.param >= MappedCount) throw std::invalid_argument("");
    if (SoundParams* const* s = std::get_if<SoundParams*>(&holder)) return make_sound_parameter(**s, key.param);
    return make_slot_parameter(*std::get<ProgramSlot*>(holder), key.param);
}

KRLib::Ref<ZEZuvu::Parameter> key_to_parameter(const Performance& performance, const mapping_key& key) {
    using namespace automationtargets_detail;
    // The range is checked after the search, since it does not bind the key of an effect. When no
    // owner is found, number 130 gives the empty message and number 5 the identity's text.
    if (std::optional<AutomationHolder> holder = find_holder(performance, key)) return key_to_parameter(*holder, key);
    if (key.param >= MappedCount) throw std::invalid_argument("");
    throw std::invalid_argument(key.owner.str());
}

bool prune(Performance& performance) {
    using namespace automationtargets_detail;
    // Both results are stored first: joining the two calls with || would skip the controllers as
    // soon as the automation table lost a binding.
    const bool host = rebindTable(performance, performance.automation, true);
    const bool midi = rebindTable(performance, performance.controllers, true);
    return host || midi;
}

void rebind(Performance& performance) {
    using namespace automationtargets_detail;
    rebindTable(performance, performance.automation, false);
    rebindTable(performance, performance.controllers, false);
}

void retarget_effects(Performance& to, const Performance& from) noexcept {
    using namespace automationtargets_detail;
    retargetTable(to, from, to.automation);
    retargetTable(to, from, to.controllers);
}

} // namespace QX
