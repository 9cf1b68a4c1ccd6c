/*
 * Imports an SFZ text instrument as a Program. The text is split into headers, and each header's
 * opcodes are applied to a Layer copied from the header that encloses it, so that regions inherit
 * from group, master and global. Handlers from one table write most values directly into the
 * layer's region, group and sound; values that depend on other opcodes or on the wave wait in the
 * layer until finishRegion. Once every region is read, choke groups and default key switches are
 * worked out over the whole program. Import carries the state shared by these steps, and an
 * exception from a handler ends the import.
 */
#include "sampler/formats/sfz.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "foundation/filename.h"
#include "foundation/log.h"
#include "foundation/url.h"
#include "foundation/ustring.h"
#include "plugin/midi.h"
#include "plugin/param.h"
#include "sampler/formats/sfzpath.h"
#include "sampler/model.h"

namespace QX {

namespace sfz_detail {

using Sfz::Opcode;
namespace Mod = QX::Modulation;
namespace Biquad = ZEZuvu::Filters::Biquad;

KRLib::Logger& sfzLog() {
    static KRLib::Logger logger("SFZ");
    return logger;
}

// Modulation entries every imported sound starts with.
enum EntrySlot : std::size_t {
    // These index SoundParams::entries. Layer::fresh sets source and destination of each slot, and
    // later code changes only the amount, so a new slot needs a route there too.
    BendEntry = 0, PitchEnvEntry, PitchLfoEntry, FilterEnvEntry, FilterLfoEntry, FilterVelEntry, PitchVelEntry, AmpLfoEntry,
};
constexpr float DefaultBend = 200.0f; // cents

// LoopNotGiven leaves the choice to the loops in the wave file, while NoLoop plays without a loop
// even if the file has one.
enum LoopMode : int { LoopNotGiven = 0, NoLoop = 1, OneShot = 2, Continuous = 3, Sustain = 4 };

// The key a sample plays at its own pitch when neither the region nor the
// file says.
constexpr int DefaultKeyCenter = 60;

// The resonance below which an imported band filter is left at a Q of
// about 0.7: at 0 a band-pass would pass everything and a notch nothing.
constexpr float BandResonanceFloor = 0.7071f;

// Choke numbers the model can hold.
constexpr int MaxChoke = 8;

// A header's values as inherited by what follows it.
struct Layer {
    // group->soundParams must refer to this layer's own sound; otherwise opcodes would change a
    // set that the group does not play.
    GroupRef group;
    SoundParamsRef sound;
    RegionRef region;
    int loopMode = LoopNotGiven;
    // The points as the file gives them, with the end still naming the last frame. Each counts
    // only when its flag below is set, since 0 is a valid position.
    ZEZuvu::Wave::LoopBase loopRange;
    bool loopStartGiven = false, loopEndGiven = false;
    // This depth and the two filter depths below stay in cents until finishRegion, because the
    // offset in Hz depends on a cutoff that may follow later in the file.
    float cutoffVelTrack = 0;      // cents
    bool hasCutoffVelTrack = false;
    std::optional<float> filterEnvDepth; // cents
    std::optional<float> filterLfoDepth; // cents
    // Kept apart from the KeySwitch so that sw_default alone does not create one.
    std::optional<std::int8_t> switchDefault; // sw_default
    // Applied at the end, on top of any transpose, so the order of the two opcodes does not
    // matter.
    std::optional<long long> tune;            // cents
    // Can become a time only when the wave's start and sample rate are known.
    std::optional<std::uint32_t> offset;      // frames
    std::optional<long long> groupNumber;     // group=
    std::optional<long long> offBy;           // off_by

    // The starting point of all inheritance: a sound with its modulation routes laid out, a group
    // that plays it and an empty region. Apart from the pitch bend, the routes have an amount of 0
    // until an opcode gives one.
    static Layer fresh() {
        Layer l;
        l.sound = KRLib::make_ref<SoundParams>(std::string());
        l.sound->filter1.poles.value(Biquad::Poles12dB);
        // Stages a file leaves out are not there: no hold, no decay, no
        // release beyond the engine's own declick.
        for (auto& t : l.sound->aeg.times) t = 0.0f;
        auto route = [&](EntrySlot slot, Mod::Source s, Mod::Dest d, float amount = 0) {
            auto& e = l.sound->entries[slot];
            e.source = s;
            e.destination = d;
            e.amount = amount;
        };
        route(BendEntry, Mod::Source::Pitchbend, Mod::Dest::Pitch, DefaultBend);
        route(PitchEnvEntry, Mod::Source::ENV1, Mod::Dest::PitchRaw);
        route(PitchLfoEntry, Mod::Source::LFO1, Mod::Dest::PitchRaw);
        route(FilterEnvEntry, Mod::Source::ENV2, Mod::Dest::Filter1Freq);
        route(FilterLfoEntry, Mod::Source::LFO2, Mod::Dest::Filter1Freq);
        route(FilterVelEntry, Mod::Source::Vel, Mod::Dest::Filter1Freq);
        route(PitchVelEntry, Mod::Source::Vel, Mod::Dest::PitchRaw);
        route(AmpLfoEntry, Mod::Source::SEQ1, Mod::Dest::Volume);
        l.group = KRLib::make_ref<Group>(l.sound);
        l.region = KRLib::make_ref<Region>();
        return l;
    }

    Layer copy() const {
        // Copies the references first, so for a moment both layers share their objects. Each is
        // then replaced by a copy, without which a region's opcodes would change its parent and
        // its siblings.
        Layer l = *this;
        l.sound = KRLib::make_ref<SoundParams>(*sound);
        // Every copy is a set and group of its own: documents refer to sets
        // by their id, so shared ids would make all regions play the first.
        l.sound->uuid = KRLib::UUID();
        l.group = KRLib::make_ref<Group>(*group);
        l.group->uuid = KRLib::UUID();
        // The copied group still refers to the sound of the layer it came from and has to be
        // pointed at the new one.
        l.group->soundParams = l.sound;
        l.region = KRLib::make_ref<Region>(*region);
        return l;
    }

    // Creates the KeySwitch at the first condition opcode. A group without such opcodes keeps
    // none, which finishRegion and defaultSwitches test for.
    KeySwitch& switcher() {
        if (!group->keySwitch) {
            group->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
            // Imported conditions are meant to apply: an instrument that
            // uses them plays by them.
            group->keySwitch->enabled = true;
        }
        return *group->keySwitch;
    }
};

struct Import {
    SFZSources& sources;
    std::string folder;
    ProgramRef program;
    Layer global = Layer::fresh(), master, group, control = Layer::fresh();
    Layer* target = nullptr;
    struct Choke {
        GroupRef group;
        std::optional<long long> number, offBy;
    };
    // One entry for each region that has a playable wave, in file order. They are resolved after
    // the last header, as off_by may name a group that comes later.
    std::vector<Choke> chokes;
    // How many loops each wave had of its own before regions added theirs.
    std::unordered_map<const Wave*, std::size_t> ownLoops;

    std::vector<std::string> roots() const {
        // The instrument's own folder comes first, then the search paths in the order in which
        // they were added.
        std::vector<std::string> r{folder};
        r.insert(r.end(), sources.searchPaths.begin(), sources.searchPaths.end());
        return r;
    }
};

// ---- conversions --------------------------------------------------------

std::string_view trimmedFront(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    // std::from_chars accepts neither leading blanks nor a plus sign. One plus is removed, so "+5"
    // is read as 5 while "++5" is still refused.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    return v;
}

// Reads the number at the front and ignores what follows it: "3.5dB" gives 3.5. Infinity and NaN
// are accepted by std::from_chars and therefore refused separately.
double plainDecimal(std::string_view text) {
    const std::string_view v = trimmedFront(text);
    double d = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("SFZ number out of range : " + std::string(text));
    if (r.ec != std::errc() || !std::isfinite(d)) throw std::invalid_argument("SFZ number expected : " + std::string(text));
    return d;
}

long long plainInteger(std::string_view text) {
    const std::string_view v = trimmedFront(text);
    long long i = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), i);
    // Parsed as long long but held to the range of int: "3000000000" parses and is then reported
    // as out of range.
    if (r.ec == std::errc::result_out_of_range || i > std::numeric_limits<int>::max() || i < std::numeric_limits<int>::min())
        throw std::out_of_range("SFZ number out of range : " + std::string(text));
    if (r.ec != std::errc()) throw std::invalid_argument("SFZ number expected : " + std::string(text));
    return i;
}

// For an unsigned type std::from_chars takes no minus sign, so "-1" is refused as not a number and
// does not wrap to a huge frame position.
std::uint32_t plainUnsigned(std::string_view text) {
    const std::string_view v = trimmedFront(text);
    unsigned long long i = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), i);
    if (r.ec == std::errc::result_out_of_range || i > std::numeric_limits<std::uint32_t>::max())
        throw std::out_of_range("SFZ number out of range : " + std::string(text));
    if (r.ec != std::errc()) throw std::invalid_argument("SFZ number expected : " + std::string(text));
    return std::uint32_t(i);
}

// A number where a text that is none counts as not given.
std::optional<long long> optionalInteger(std::string_view text) {
    const std::string_view v = trimmedFront(text);
    long long i = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), i);
    // A number too large for long long also counts as not given here, where plainInteger would
    // throw.
    if (r.ec != std::errc()) return std::nullopt;
    return i;
}

// A number outside the limits is moved to the nearer one; only text that is no finite number
// throws.
double clamped(std::string_view text, double lo, double hi) { return std::clamp(plainDecimal(text), lo, hi); }

template <class Traits, class T>
T typed(const std::string& text) {
    KRLib::detail::classic_istringstream in(text);
    T v{};
    Traits::read(in, v);
    if (in.fail() || in.bad()) throw KRLib::bad_lexical_cast(text);
    return v;
}

std::int8_t key(const std::string& text) {
    const std::int8_t k = ZEZuvu::Midi::Key(trimmedFront(text), 0);
    // Text that yields no key becomes key 0. rootKey, in contrast, keeps -1, which the switch keys
    // use for "not set".
    return k < 0 ? 0 : k;
}
std::int8_t rootKey(const std::string& text) {
    return std::clamp<std::int8_t>(typed<ZEZuvu::RootKeyTraits, std::int8_t>(text), -1, 127);
}
std::int8_t velocity(const std::string& text) {
    KRLib::detail::classic_istringstream in(text);
    int v = 0;
    if (!(in >> v)) throw KRLib::bad_lexical_cast(text);
    return std::int8_t(std::clamp(v, 0, 127));
}
// SFZ gives seconds and the model takes milliseconds: "1.5" becomes 1500, and anything above 100
// seconds becomes 100000.
float seconds(const std::string& text) { return float(std::clamp(clamped(text, 0, 100) * 1000, 0.0, 100000.0)); }
float percent(const std::string& text) { return float(clamped(text, 0, 100) / 100); }
float frequency(const std::string& text, double lo, double hi) {
    return float(std::clamp(typed<ZEZuvu::freq_type, double>(text), lo, hi));
}
template <class T>
T boundedInt(const std::string& text, T lo, T hi) {
    KRLib::detail::classic_istringstream in(text);
    long long v = 0;
    if (!(in >> v)) throw KRLib::bad_lexical_cast(text);
    // Clamped before narrowing: a seq_length of 300 becomes 100, where a plain conversion to 8
    // bits would make it 44.
    return T(std::clamp<long long>(v, lo, hi));
}
float boundedDecimal(const std::string& text, double lo, double hi) {
    KRLib::detail::classic_istringstream in(text);
    double v = 0;
    if (!(in >> v)) throw KRLib::bad_lexical_cast(text);
    return float(std::clamp(v, lo, hi));
}

// Pitch bend -8192..8192 as a controller range 0..64.
std::int8_t bend(const std::string& text) {
    // The full bend of 8192 gives 63.5, rounded to 64, and 4096 gives 31.75, rounded to 32.
    // Downward bends are negative and end at 0.
    const double v = clamped(text, -8192, 8192) * 127.0 / 16384.0;
    return std::int8_t(std::max(0.0, std::round(v)));
}

// ---- opcodes ------------------------------------------------------------

using Handler = void (*)(Import&, Layer&, const Opcode&);

void sample(Import& im, Layer& l, const Opcode& op) {
    // Resolved as soon as the opcode is read, so only a default_path that stands earlier in the
    // file takes part in the search.
    const InstrumentFile file = locateInstrumentFile(op.value, im.roots());
    KRLib::Ref<Wave> wave = Wave::none();
    // A missing sample goes to the loader all the same, which asks where it
    // went or reports it; what is not a regular file is never opened.
    if (file.state == InstrumentFile::State::Refused)
        sfzLog().warn("Sample {} is not a regular file; its region is left out", op.value);
    else if (im.sources.loadWave)
        wave = im.sources.loadWave(file.path);
    // A loader that returns nothing leaves the region with the empty wave; finishRegion then keeps
    // the region out of its group.
    l.region->wave(wave ? wave : Wave::none());
}

void setRoot(Layer& l, std::int8_t k) { l.region->root(int(k)); }

void filterType(Import&, Layer& l, const Opcode& op) {
    struct Known {
        std::string_view name;
        std::optional<Biquad::Type> type;
        std::optional<Biquad::Poles> poles;
    };
    // Every filter type SFZ defines; the ones without a filter here are
    // logged and left out.
    static const Known known[] = {
        {"lpf_1p", Biquad::LowPass, Biquad::Poles6dB},   {"hpf_1p", Biquad::HighPass, Biquad::Poles6dB},
        {"bpf_1p", Biquad::BandPass, Biquad::Poles6dB},  {"brf_1p", Biquad::Notch, Biquad::Poles6dB},
        {"apf_1p", Biquad::AllPass, Biquad::Poles6dB},   {"lpf_2p", Biquad::LowPass, Biquad::Poles12dB},
        {"hpf_2p", Biquad::HighPass, Biquad::Poles12dB}, {"bpf_2p", Biquad::BandPass, Biquad::Poles12dB},
        {"brf_2p", Biquad::Notch, Biquad::Poles12dB},    {"lpf_4p", Biquad::LowPass, Biquad::Poles12dB},
        {"hpf_4p", Biquad::HighPass, Biquad::Poles12dB}, {"lpf_6p", Biquad::LowPass, Biquad::Poles12dB},
        {"hpf_6p", Biquad::HighPass, Biquad::Poles12dB}, {"lpf_2p_sv", Biquad::LowPass, Biquad::Poles12dB},
        {"hpf_2p_sv", Biquad::HighPass, Biquad::Poles12dB}, {"bpf_2p_sv", Biquad::BandPass, Biquad::Poles12dB},
        {"brf_2p_sv", Biquad::Notch, Biquad::Poles12dB}, {"pkf_2p", Biquad::Peak, Biquad::Poles12dB},
        {"peq", Biquad::Peak, {}},                       {"lsh", Biquad::LowShelf, {}},
        {"hsh", Biquad::HighShelf, {}},                  {"apf_2p", {}, {}},
        {"comb", {}, {}},                                {"pink", {}, {}},
        {"bpk_2p", {}, {}},                              {"lpf_1p_sv", {}, {}},
    };
    for (const Known& k : known) {
        if (k.name != op.value) continue;
        if (!k.type) {
            // The filter set so far, inherited or given earlier, stays as it is.
            sfzLog().warn("Filter type {} has no filter here; it is left out", op.value);
            return;
        }
        l.sound->filter1.type.value(*k.type);
        // Types without a pole count keep the current one. The 4 and 6 pole types are set to 12
        // dB, like the 2 pole ones.
        if (k.poles) l.sound->filter1.poles.value(*k.poles);
        return;
    }
    throw std::runtime_error("Invalid filter type : " + op.value);
}

// A value that is not listed leaves the inherited mode in place.
void loopMode(Import&, Layer& l, const Opcode& op) {
    if (op.value == "no_loop") l.loopMode = NoLoop;
    else if (op.value == "one_shot") l.loopMode = OneShot;
    else if (op.value == "loop_continuous") l.loopMode = Continuous;
    else if (op.value == "loop_sustain") l.loopMode = Sustain;
}

void trigger(Import&, Layer& l, const Opcode& op) {
    if (op.value == "release") l.group->playMode = GroupParams::PlayMode::Release;
    else if (op.value == "legato") l.group->polyMode = GroupParams::PolyMode::Legato;
}

void defaultPath(Import& im, Layer&, const Opcode& op) {
    // Libraries keep their samples beside the instrument's folder as often
    // as inside it: a relative path counts from that folder wherever it
    // leads.
    std::string p = op.value;
    // SFZ files often use backslashes between folders; they must be turned round before the path
    // is tested for being relative.
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty()) return;
    const std::string dir = KRLib::FS::isRelative(p) ? im.folder + "/" + p : p;
    // Added to the import's sources and not to the layer, so the path serves all samples that
    // follow, whichever header it stands under.
    if (KRLib::FS::isDir(dir)) im.sources.searchPaths.push_back(dir);
    else sfzLog().warn("Default path {} names no folder; it is not searched", op.value);
}

void ccRange(Layer& l, const Opcode& op, bool high) {
    // A negative number means that the opcode names no controller. Returning before switcher()
    // avoids creating a condition for it.
    if (op.number < 0) return;
    const std::int8_t v = velocity(op.value);
    KeySwitch& k = l.switcher();
    // A KeySwitch has one source with one range, so a later controller, bend or pressure condition
    // takes over the source from an earlier one. Controller numbers past the last are held at the
    // last.
    k.source = Mod::midi_cc(std::min(op.number, Modulation::MidiCCCount - 1));
    (high ? k.rangeHi : k.rangeLo) = v;
}

void switchKey(Layer& l, std::int8_t KeySwitch::*field, const Opcode& op) { l.switcher().*field = rootKey(op.value); }

// The depth is in decibels: the volume amount is the gain reached at the
// LFO's peak, less one.
void ampLfoDepth(Layer& l, const Opcode& op) {
    const double db = clamped(op.value, -1200, 1200);
    auto& e = l.sound->entries[AmpLfoEntry];
    // 6 dB gives 10^0.3 - 1, about 0.995, and -6 dB gives about -0.5. Larger rises are held at 1.
    e.amount = float(std::clamp(std::pow(10.0, db / 20) - 1, -1.0, 1.0));
    if (e.active()) {
        // The volume entry's source is SEQ1, so the tremolo is drawn as a smooth sine in the step
        // sequencer. A depth that leaves the entry inactive leaves the sequencer alone.
        auto& seq = l.sound->seq[0];
        seq.interpolation.value(ZEZuvu::Modulation::Seq::Smooth);
        seq.size(3); // 32 steps
        seq.type(ZEZuvu::Modulation::LFO::Sinus);
    }
}

// Makes a handler from a few statements. The lambda captures nothing and so converts to the plain
// function pointer in the table. The body is one macro argument: a comma outside parentheses, as
// in a template argument list, would split it.
#define SFZ_OP(body) [](Import & im, Layer & l, const Opcode & op) { (void)im; (void)l; (void)op; body; }

// The opcodes this import understands, by name without any controller number. Most replace the
// inherited value, but transpose adds to it: 12 in the group and 2 in the region make 14. bend_up
// and bend_down set the same amount, so the later one counts. cutoff also turns on a low-pass if
// no filter type has been chosen, whereas a type given before or after it is kept.
const std::unordered_map<std::string_view, Handler>& handlers() {
    static const std::unordered_map<std::string_view, Handler> table{
        // region and mapping
        {"sample", sample},
        {"lokey", SFZ_OP(l.region->update_low_key(key(op.value)))},
        {"hikey", SFZ_OP(l.region->update_high_key(key(op.value)))},
        {"key", SFZ_OP(const auto k = key(op.value); l.region->update_low_key(k); l.region->update_high_key(k);
                       setRoot(l, k))},
        {"pitch_keycenter", SFZ_OP(setRoot(l, key(op.value)))},
        {"lovel", SFZ_OP(l.region->update_low_vel(velocity(op.value)))},
        {"hivel", SFZ_OP(l.region->update_high_vel(velocity(op.value)))},
        {"volume", SFZ_OP(l.region->attenuation = std::clamp(typed<ZEZuvu::db_type, float>(op.value), 0.0f,
                                                            Mapping::MaxAttenuation))},
        {"pan", SFZ_OP(l.region->pan = float(clamped(op.value, -100, 100) / 100))},
        // group
        {"trigger", trigger},
        {"group", SFZ_OP(l.groupNumber = optionalInteger(op.value))},
        {"off_by", SFZ_OP(l.offBy = plainInteger(op.value))},
        {"transpose", SFZ_OP(l.group->coarse = std::int8_t(std::clamp<long long>(
                                 l.group->coarse + plainInteger(op.value), -Mapping::MaxShift, Mapping::MaxShift)))},
        {"tune", SFZ_OP(l.tune = std::clamp<long long>(plainInteger(op.value), -9600, 9600))},
        {"pitch_keytrack", SFZ_OP(l.group->scale = boundedInt<int>(op.value, -1200, 1200))},
        {"loopmode", loopMode},
        {"loop_mode", loopMode},
        {"loopstart", SFZ_OP(l.loopRange.start = plainUnsigned(op.value); l.loopStartGiven = true)},
        {"loop_start", SFZ_OP(l.loopRange.start = plainUnsigned(op.value); l.loopStartGiven = true)},
        {"loopend", SFZ_OP(l.loopRange.end = plainUnsigned(op.value); l.loopEndGiven = true)},
        {"loop_end", SFZ_OP(l.loopRange.end = plainUnsigned(op.value); l.loopEndGiven = true)},
        {"default_path", defaultPath},
        // trigger conditions
        {"lorand", SFZ_OP(l.switcher().randLo = boundedDecimal(op.value, 0, 1))},
        {"hirand", SFZ_OP(l.switcher().randHi = boundedDecimal(op.value, 0, 1))},
        {"lobpm", SFZ_OP(l.switcher().bpmLo = boundedDecimal(op.value, 0, 500))},
        {"hibpm", SFZ_OP(l.switcher().bpmHi = boundedDecimal(op.value, 0, 500))},
        {"seq_length", SFZ_OP(l.switcher().seqLength = boundedInt<std::uint8_t>(op.value, 0, 100))},
        {"seq_position", SFZ_OP(l.switcher().seqPos = boundedInt<std::uint8_t>(op.value, 0, 100))},
        {"sw_lokey", SFZ_OP(switchKey(l, &KeySwitch::keyLo, op))},
        {"sw_hikey", SFZ_OP(switchKey(l, &KeySwitch::keyHi, op))},
        {"sw_down", SFZ_OP(switchKey(l, &KeySwitch::keyDown, op))},
        {"sw_up", SFZ_OP(switchKey(l, &KeySwitch::keyUp, op))},
        {"sw_last", SFZ_OP(switchKey(l, &KeySwitch::keyLast, op))},
        {"sw_previous", SFZ_OP(switchKey(l, &KeySwitch::keyPrev, op))},
        {"sw_default", SFZ_OP(l.switchDefault = rootKey(op.value))},
        {"lobend", SFZ_OP(auto& k = l.switcher(); k.source = Mod::Source::Pitchbend; k.rangeLo = bend(op.value))},
        {"hibend", SFZ_OP(auto& k = l.switcher(); k.source = Mod::Source::Pitchbend; k.rangeHi = bend(op.value))},
        {"lochanaft", SFZ_OP(const auto v = velocity(op.value); auto& k = l.switcher();
                             k.source = Mod::Source::ChannelPressure; k.rangeLo = v)},
        {"lopolyaft", SFZ_OP(const auto v = velocity(op.value); auto& k = l.switcher();
                             k.source = Mod::Source::Aftertouch; k.rangeLo = v)},
        {"hipolyaft", SFZ_OP(const auto v = velocity(op.value); auto& k = l.switcher();
                             k.source = Mod::Source::Aftertouch; k.rangeHi = v)},
        {"on_locc", SFZ_OP(ccRange(l, op, false))},
        {"on_hicc", SFZ_OP(ccRange(l, op, true))},
        // sound
        {"delay", SFZ_OP(l.sound->delay = float(std::clamp(plainDecimal(op.value) * 1000, 0.0, 100000.0)))},
        {"offset", SFZ_OP(l.offset = plainUnsigned(op.value))},
        {"ampeg_delay", SFZ_OP()},
        {"ampeg_attack", SFZ_OP(l.sound->aeg.times[0] = seconds(op.value))},
        {"ampeg_hold", SFZ_OP(l.sound->aeg.times[1] = seconds(op.value))},
        {"ampeg_decay", SFZ_OP(l.sound->aeg.times[2] = seconds(op.value))},
        {"ampeg_sustain", SFZ_OP(l.sound->aeg.levels[3] = percent(op.value))},
        {"ampeg_release", SFZ_OP(l.sound->aeg.times[3] = seconds(op.value))},
        {"pitcheg_attack", SFZ_OP(l.sound->env[0].times[0] = seconds(op.value); l.sound->env[0].levels[1] = 1.0f)},
        {"pitcheg_decay", SFZ_OP(l.sound->env[0].times[1] = seconds(op.value))},
        {"pitcheg_sustain", SFZ_OP(l.sound->env[0].levels[2] = percent(op.value))},
        {"pitcheg_release", SFZ_OP(l.sound->env[0].times[2] = seconds(op.value))},
        {"pitcheg_depth", SFZ_OP(l.sound->entries[PitchEnvEntry].amount = float(clamped(op.value, -12000, 12000)))},
        {"fileg_attack", SFZ_OP(l.sound->env[1].times[0] = seconds(op.value); l.sound->env[1].levels[1] = 1.0f)},
        {"fileg_decay", SFZ_OP(l.sound->env[1].times[1] = seconds(op.value))},
        {"fileg_sustain", SFZ_OP(l.sound->env[1].levels[2] = percent(op.value))},
        {"fileg_release", SFZ_OP(l.sound->env[1].times[2] = seconds(op.value))},
        {"fileg_depth", SFZ_OP(l.filterEnvDepth = float(clamped(op.value, -12000, 12000)))},
        {"pitchlfo_fade", SFZ_OP(l.sound->lfo[0].fadeIn = seconds(op.value))},
        {"pitchlfo_freq", SFZ_OP(l.sound->lfo[0].rate = frequency(op.value, 0, 500))},
        {"pitchlfo_depth", SFZ_OP(l.sound->entries[PitchLfoEntry].amount = float(clamped(op.value, -1200, 1200)))},
        {"fillfo_fade", SFZ_OP(l.sound->lfo[1].fadeIn = seconds(op.value))},
        {"fillfo_freq", SFZ_OP(l.sound->lfo[1].rate = frequency(op.value, 0, 500))},
        {"fillfo_depth", SFZ_OP(l.filterLfoDepth = float(clamped(op.value, -1200, 1200)))},
        {"amplfo_fade", SFZ_OP(l.sound->seq[0].fadeIn = seconds(op.value))},
        {"amplfo_freq", SFZ_OP(l.sound->seq[0].rate = frequency(op.value, 0, 500))},
        {"amplfo_depth", SFZ_OP(ampLfoDepth(l, op))},
        {"pitch_veltrack", SFZ_OP(l.sound->entries[PitchVelEntry].amount = float(clamped(op.value, -9600, 9600)))},
        {"bend_up", SFZ_OP(l.sound->entries[BendEntry].amount = float(clamped(op.value, -9600, 9600)))},
        {"bend_down", SFZ_OP(l.sound->entries[BendEntry].amount = float(clamped(op.value, -9600, 9600)))},
        {"fil_type", filterType},
        {"filtype", filterType},
        {"cutoff", SFZ_OP(l.sound->filter1.cutoff = std::int32_t(std::lround(frequency(op.value, 20, 20000)));
                          if (l.sound->filter1.type.value() == Biquad::Off) l.sound->filter1.type.value(Biquad::LowPass))},
        {"resonance", SFZ_OP(l.sound->filter1.resonance = float(clamped(op.value, 0, 40) / 40))},
        {"fil_veltrack", SFZ_OP(l.cutoffVelTrack = float(clamped(op.value, -9600, 9600)); l.hasCutoffVelTrack = true)},
    };
    return table;
}

#undef SFZ_OP

// A filter depth in cents as a cutoff offset in Hz at full modulation.
float cutoffOffset(const SoundParams& s, float cents) {
    // With a cutoff of 1000 Hz, 1200 cents give +1000 Hz and -1200 cents give -500 Hz. The same
    // depth means another offset at another cutoff, so the cutoff must be final.
    const double hz = double(s.filter1.cutoff.value());
    return float(std::clamp(hz * (std::exp2(double(cents) / 1200) - 1), -19980.0, 20000.0));
}

// The loop a region's own points make on its wave: one the wave holds
// already, else one added to it. Nothing when the points leave no frames.
std::optional<std::size_t> regionLoop(const Layer& l, Wave& wave, std::size_t own) {
    // Loops are added to the wave itself, which several regions may share. The argument own counts
    // the loops that came with the file, so loops added for other regions do not serve as
    // defaults.
    auto& loops = wave.info().loops;
    const std::uint32_t end = std::min(wave.info().end, wave.info().frames);
    // A point the region leaves out comes from the file's first loop or, without one, from the
    // bounds of the wave.
    std::uint32_t start = own ? loops[0].start : 0, stop = own ? loops[0].end : end;
    if (l.loopStartGiven) start = l.loopRange.start;
    // SFZ names the loop's last frame; loops here end after it.
    if (l.loopEndGiven) stop = l.loopRange.end + 1;
    stop = std::min(stop, end);
    // Points that enclose nothing fall back to a loop up to the end of the wave. With 1000 frames,
    // a start of 800 and a last frame of 500 give 800 to 1000; a start of 1200 leaves no frames
    // and so no loop.
    if (start >= stop) {
        start = std::min(start, end);
        stop = end;
    }
    if (start >= stop) return std::nullopt;
    // Regions with the same points on one wave share a loop, so the list does not grow with each
    // region.
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (loops[i].start == start && loops[i].end == stop && loops[i].mode == ZEZuvu::Wave::LoopBase::Forward)
            return i;
    ZEZuvu::Wave::Loop made;
    made.start = start;
    made.end = stop;
    made.mode = ZEZuvu::Wave::LoopBase::Forward;
    made.name = std::to_string(loops.size() + 1);
    loops.push_back(made);
    return loops.size() - 1;
}

void finishRegion(Import& im, Layer& l) {
    SoundParams& s = *l.sound;
    // These conversions read the cutoff and so have to wait until all of the region's opcodes are
    // applied.
    if (l.hasCutoffVelTrack) s.entries[FilterVelEntry].amount = cutoffOffset(s, l.cutoffVelTrack);
    if (l.filterEnvDepth) s.entries[FilterEnvEntry].amount = cutoffOffset(s, *l.filterEnvDepth);
    if (l.filterLfoDepth) s.entries[FilterLfoEntry].amount = cutoffOffset(s, *l.filterLfoDepth);
    const auto type = s.filter1.type.value();
    if (type == Biquad::BandPass || type == Biquad::Notch) {
        const std::size_t poles = std::min<std::size_t>(s.filter1.poles.value(), Biquad::res_muls.size() - 1);
        // The wanted Q is divided by the multiplier for this pole count to get the resonance
        // setting, which cannot exceed 1. A resonance already above the floor is kept.
        const float floor = std::min(1.0f, BandResonanceFloor / Biquad::res_muls[poles]);
        if (s.filter1.resonance.value() < floor) s.filter1.resonance = floor;
    }
    if (l.switchDefault && l.group->keySwitch) l.group->keySwitch->keyDefault = *l.switchDefault;
    if (l.tune) {
        // Whole semitones go to the transposition, the rest stays in cents.
        const long long semitones = std::llround(double(*l.tune) / 100);
        l.group->coarse = std::int8_t(std::clamp<long long>(l.group->coarse + semitones, -Mapping::MaxShift, Mapping::MaxShift));
        l.group->fine = std::int8_t(std::clamp<long long>(*l.tune - semitones * 100, -50, 50));
    }
    l.group->normalize();
    const KRLib::Ref<Wave>& wave = l.region->wave();
    // Without a playable wave the group stays empty: it takes no part in choking, and
    // defaultSwitches passes over it.
    if (!wave || !wave->active()) return;
    if (l.region->root() < 0) l.region->root(DefaultKeyCenter);
    if (l.offset) {
        const auto& info = wave->info();
        float ms = 0;
        // An offset at or before the wave's start means no skip, and the test also keeps the
        // unsigned subtraction from wrapping. A rate of 0 would divide by zero.
        if (*l.offset > info.start && info.rate > 0 && info.rate != 0xFFFFFFFFu) {
            // Multiplied in 64 bits, since frames times 1000 soon exceed 32. An offset of 44100
            // frames at a rate of 44100 gives 1000 ms.
            const auto v = (std::uint64_t(*l.offset - info.start) * 1000) / info.rate;
            ms = float(std::min<std::uint64_t>(v, 100000));
        }
        s.start = ms;
    }
    constexpr std::size_t none = Mapping::npos;
    // Loops that regions of this import added belong to those regions; the
    // wave's own are the file's.
    const std::size_t own = im.ownLoops.try_emplace(wave.get(), wave->info().loops.size()).first->second;
    bool looped = false, releaseLooped = false;
    // Continuous keeps looping during the release, while Sustain loops only until the key is let
    // go. With no mode given, loop points have an effect only if the wave file has a loop of its
    // own.
    switch (l.loopMode) {
    case LoopNotGiven: looped = releaseLooped = own > 0; break;
    case OneShot: l.group->playMode = GroupParams::PlayMode::Oneshot; break;
    case Continuous: looped = releaseLooped = true; break;
    case Sustain: looped = true; break;
    default: break;
    }
    std::size_t loop = none;
    if (looped) {
        // The file's first loop is used unchanged when the region gives no points. Otherwise
        // regionLoop makes one, which for a wave without loops and a region without points spans
        // the whole wave.
        const bool ownPoints = l.loopStartGiven || l.loopEndGiven;
        if (own > 0 && !ownPoints) loop = 0;
        else if (const auto made = regionLoop(l, *wave, own)) loop = *made;
    }
    l.region->loop(loop);
    l.region->release(releaseLooped ? loop : none);
    l.group->regions.push_back(l.region);
    im.chokes.push_back({l.group, l.groupNumber, l.offBy});
}

// off_by names the group whose notes cut this region's: both share a choke
// number, as do all groups linked through off_by, since chokes here are
// mutual.
void linkChokes(Import& im) {
    using Key = std::pair<bool, long long>; // a group number, or an unnumbered region by its position
    // A union-find forest: each key leads to its parent, and a root to itself. Only keys that take
    // part in some off_by link get in, either as the cut side or as the cutting one.
    std::map<Key, Key> parent;
    auto find = [&](Key k) {
        // A key seen for the first time becomes its own root, so looking a key up also adds it.
        parent.try_emplace(k, k);
        while (parent.at(k) != k) k = parent.at(k) = parent.at(parent.at(k));
        return k;
    };
    auto keyOf = [&](std::size_t i) {
        const auto& n = im.chokes[i].number;
        // Group 0 and no group both mean that the region stands alone. The flag keeps the region
        // at position 3 apart from group number 3.
        return n && *n != 0 ? Key{true, *n} : Key{false, (long long)i};
    };
    for (std::size_t i = 0; i < im.chokes.size(); ++i) {
        const auto& o = im.chokes[i].offBy;
        if (!o || *o == 0) continue;
        const Key from = find(keyOf(i)), to = find(Key{true, *o});
        // Joins the two sets. Group 1 with off_by=2 and group 2 with off_by=1 end under one root;
        // a group that names itself stays its own root but is now entered and gets a choke number.
        parent[from] = to;
    }
    std::map<Key, int> numbers;
    for (std::size_t i = 0; i < im.chokes.size(); ++i) {
        const Key k = keyOf(i);
        // Asked before find, which would add the key and so give a choke number to a region that
        // no off_by concerns.
        if (!parent.contains(k)) continue;
        const Key root = find(k);
        auto it = numbers.find(root);
        if (it == numbers.end()) {
            if (int(numbers.size()) >= MaxChoke)
                sfzLog().warn("More than {} choke groups; group {} is not choked", MaxChoke, k.first ? k.second : 0);
            // Sets get the numbers 1 to MaxChoke in order of their first region, and further ones
            // get 0. Entering those too makes the warning appear once per set and not once per
            // region.
            it = numbers.emplace(root, int(numbers.size()) < MaxChoke ? int(numbers.size()) + 1 : 0).first;
        }
        im.chokes[i].group->chokeGroup = std::uint8_t(it->second);
    }
}

// Both limits are included. The first test rejects -1, the value of a switch key that is not set.
bool switchKeyInRange(const KeySwitch& k, int key) { return key >= 0 && key >= k.keyLo && key <= k.keyHi; }

// A key-switched instrument sounds before any switch key is played: as if
// its sw_default had been played, or else its first switch.
void defaultSwitches(Program& program) {
    // Groups with the same switch key range form one set of switches; this holds, for each range,
    // the sw_last of its first group in file order.
    std::map<std::pair<int, int>, std::int8_t> first;
    // Gives the KeySwitch only for groups that can sound, have both ends of the range set and have
    // an sw_last inside it.
    auto switched = [](const Group& g) -> KeySwitch* {
        KeySwitch* k = g.keySwitch.get();
        return k && !g.regions.empty() && k->keyLo != -1 && k->keyHi != -1 && switchKeyInRange(*k, k->keyLast) ? k
                                                                                                               : nullptr;
    };
    for (const GroupRef& g : program.groups)
        if (const KeySwitch* k = switched(*g)) first.try_emplace({k->keyLo, k->keyHi}, k->keyLast);
    // A second pass, because the whole set must agree on one key. With a range of 24 to 26 and
    // groups on 25, 24 and 26, all three default to 25 unless their sw_default already lies in the
    // range.
    for (const GroupRef& g : program.groups)
        if (KeySwitch* k = switched(*g); k && !switchKeyInRange(*k, k->keyDefault))
            k->keyDefault = first.at({k->keyLo, k->keyHi});
}

void apply(Import& im, Layer& l, const Sfz::Header& h) {
    const auto& table = handlers();
    for (const Opcode& op : h.opcodes) {
        // Opcodes are applied in file order, so a repeated one normally takes its last value.
        // Names not in the table are passed over without a message.
        const auto it = table.find(op.name);
        if (it != table.end()) it->second(im, l, op);
    }
}

} // namespace sfz_detail

KRLib::Ref<Program> importSFZ(const std::string& file, SFZSources& sources) {
    using namespace sfz_detail;
    const KRLib::FS::Filename name(file);
    Import im{sources, std::string(name.dir()), KRLib::make_ref<Program>(KRLib::URL(name)), {}, {}, {}, {}, nullptr, {}, {}};
    // A bare file name has no folder. Left empty, it would turn a relative default_path into one
    // that starts at the root.
    if (im.folder.empty()) im.folder = ".";
    // The empty braces above override the members' own initialisers and leave these layers without
    // group, sound and region. They must be filled before anything is copied from them or applied
    // to them.
    im.global = Layer::fresh();
    im.control = Layer::fresh();
    // Master and group exist from the start, so a region can follow directly without any of the
    // outer headers.
    im.master = im.global.copy();
    im.group = im.global.copy();
    const std::string text = Sfz::preprocess(sources.readFile(file), im.folder, sources.readFile);
    for (const Sfz::Header& h : Sfz::headers(text)) {
        if (h.name == "global") {
            // A global header starts afresh and rebuilds both inner layers, so nothing of an
            // earlier global, master or group reaches later regions. The copies have to follow the
            // opcodes in order to inherit them.
            im.global = Layer::fresh();
            apply(im, im.global, h);
            im.master = im.global.copy();
            im.group = im.global.copy();
        } else if (h.name == "master") {
            im.master = im.global.copy();
            apply(im, im.master, h);
            // Rebuilt after the master's opcodes, so that regions standing directly under the
            // master inherit them and no longer see the previous group.
            im.group = im.master.copy();
        } else if (h.name == "group") {
            im.group = im.master.copy();
            apply(im, im.group, h);
        } else if (h.name == "control") {
            // No region inherits from this layer. An opcode here has a lasting effect only if it
            // acts on the import itself, as default_path does.
            apply(im, im.control, h);
        } else if (h.name == "region") {
            Layer r = im.group.copy();
            apply(im, r, h);
            // Added by reference before the region is finished, so what finishRegion changes in
            // the group and sound shows in the program too.
            im.program->groups.push_back(r.group);
            im.program->sounds.push_back(r.sound);
            finishRegion(im, r);
        }
    }
    // Both steps compare groups across the whole program and therefore wait for the last region.
    linkChokes(im);
    defaultSwitches(*im.program);
    im.program->simplify();
    return im.program;
}

} // namespace QX
