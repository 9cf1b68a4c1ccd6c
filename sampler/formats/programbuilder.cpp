// The program document: the waves and wave matrices its regions play, its
// bounds, its sound-parameter sets and its groups with their regions.
#include <unordered_map>

#include "sampler/formats/builder.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

namespace programbuilder_detail {

// Waves and wave matrices share one numbering, in order of first use.
using ItemNumbers = std::unordered_map<const ZEZuvu::SoundItem*, unsigned>;

// A state leaves out the bounds that are the whole range: the reader
// starts every bounds element from it.
void writeBounds(Builder::Writer& writer, std::string_view element, const ZEZuvu::Midi::Bounds& b, bool all) {
    // Each bound is compared on its own, so a state that narrows only the low key writes just that
    // one attribute. The reader resets its scratch bounds to the same default-constructed value,
    // so the two must stay in step.
    const ZEZuvu::Midi::Bounds whole{};
    Builder::Tag tag(writer, element);
    if (all || b.lowKey != whole.lowKey) tag("low-key", text<Forms::Key>(b.lowKey));
    if (all || b.highKey != whole.highKey) tag("high-key", text<Forms::Key>(b.highKey));
    if (all || b.lowVel != whole.lowVel) tag("low-vel", text<Forms::Velocity>(b.lowVel));
    if (all || b.highVel != whole.highVel) tag("high-vel", text<Forms::Velocity>(b.highVel));
    // Reached even when no attribute was added.
    tag.open();
}

// What the reader starts every group and region from.
const Group& blankGroup() {
    // Built once, on the first call. Only its settings are compared with a group's, not its name
    // or identity.
    static const Group blank{std::string()};
    return blank;
}
const Region& blankRegion() {
    static const Region blank;
    return blank;
}

// The leading # is what the reader goes by: with it the text is taken as a resource name, without
// it as a path to resolve.
std::string iconText(const Icon& icon, const PathInfo& info) {
    // The resource's name as it is, not as the URL escapes it.
    return icon.preset() ? "#" + KRLib::URLDecoder::decode(icon.ident()) : info.path_for(icon);
}

} // namespace programbuilder_detail

// Works in two passes over the groups. The first numbers and writes the waves and matrices, the
// second writes the groups, whose regions refer to those numbers.
void Builder::store(KRLib::IO::OutStream& out, const Program& program) const {
    using namespace programbuilder_detail;
    Writer::Pairs root{{"name", program.name}, {"quality", text_enum(quality_table(), program.quality)}};
    if (program.icon) root.emplace_back("icon", iconText(*program.icon, info_));
    Writer writer(out, Kind::program, root, layout());

    // Keyed by address: an object shared by several regions is written once, while two equal but
    // separate objects get a number each.
    ItemNumbers numbers;
    for (const GroupRef& group : program.groups) {
        for (const RegionRef& region : group->regions) {
            const ZEZuvu::SoundItem* item = region->item();
            // What is skipped here for being null or a none placeholder stays out of the map, so
            // its region later names no wave or matrix.
            if (!item || item == Wave::none().get() || item == WaveMatrix::none().get() || numbers.count(item)) continue;
            // Taken before the insertion, so numbers run from 1 without gaps. Regions playing A,
            // B, A give A 1 and B 2, and the third is skipped.
            const unsigned number = unsigned(numbers.size() + 1);
            numbers.emplace(item, number);
            if (region->type() == Mapping::WaveType) {
                store(writer, *region->wave(), number);
            } else {
                Tag tag(writer, "wavematrix");
                // Only the number and the path are written here, not the matrix's contents.
                tag("id", std::to_string(number))("path", path_for(*region->matrix()));
                tag.open();
            }
        }
    }

    // A state leaves out the settings that hold what the reader starts a
    // group or region from; the colour it always gives, or the reader
    // would choose one.
    const bool all = !state();
    const Group& blank = blankGroup();
    const Region& blankR = blankRegion();
    writeBounds(writer, "bounds", program.bounds, all);
    // The sets must come before the groups: the reader looks up a group's set as the group ends,
    // among those it has read so far.
    for (const SoundParamsRef& sound : program.sounds) storeSound(writer, *sound);

    for (const GroupRef& group : program.groups) {
        const Group& g = *group;
        Tag tag(writer, "group");
        tag("name", g.name);
        tag.unlessBlank<Forms::Gain>(all, "volume", g.volume, blank.volume);
        tag.unlessBlankExact<Forms::Bipolar>(all, "pan", g.pan, blank.pan);
        if (all || g.coarse != blank.coarse) tag("coarse", text<Forms::Semitones>(g.coarse));
        if (all || g.fine != blank.fine) tag("fine", text<Forms::Fine>(g.fine));
        if (all || g.playMode != blank.playMode) tag("playmode", text_enum(GroupParams::play_mode_table(), g.playMode));
        if (all || g.polyMode != blank.polyMode) tag("polymode", text_enum(GroupParams::poly_mode_table(), g.polyMode));
        tag.when(all || g.transposer != blank.transposer, "playback",
                 text_enum(GroupParams::transposer_table(), g.transposer));
        if (all || g.notePrio != blank.notePrio) tag("noteprio", text_enum(GroupParams::note_prio_table(), g.notePrio));
        if (all || g.chokeGroup != blank.chokeGroup) tag("choke-group", std::to_string(int(g.chokeGroup)));
        if (all || g.output != blank.output) tag("output", text<Forms::Bus>(g.output));
        if (all || g.quality != blank.quality) tag("quality", text_enum(quality_table(), g.quality));
        if (all || g.scale != blank.scale) tag("scale", text<Forms::Scale>(g.scale));
        tag("color", text_color(g.color));
        // The placeholder set (a group whose last set was deleted) is no set
        // the document holds: naming it would refer to nothing.
        bool const hasSet = g.soundParams && g.soundParams->active();
        if (hasSet) tag("soundshape", text_uuid(g.soundParams->uuid));
        // Mute and solo don't depend on the full or state form: both leave them out when they are
        // off.
        if (g.muted != Soloable::Muted::False) tag("mute", text_muted(g.muted));
        if (g.solo) tag("solo", text<Forms::Flag>(g.solo));
        // Attributes belong to the start tag, so they all come before this, and the regions and
        // the switcher after it.
        tag.open();
        for (const RegionRef& region : g.regions) {
            const Region& r = *region;
            Tag rt(writer, "region");
            rt("mode", text_enum(Mapping::mode_table(), r.mode()));
            rt.unlessBlank<Forms::Attenuation>(all, "attenuation", r.attenuation, blankR.attenuation);
            rt.unlessBlankExact<Forms::Bipolar>(all, "pan", r.pan, blankR.pan);
            if (r.mute) rt("mute", "1");
            // The value for no loop is npos, not 0, so a loop index of 0 is written. The same
            // holds for the release.
            if (r.loop() != Mapping::npos) rt("loop", std::to_string(r.loop()));
            if (r.release() != Mapping::npos) rt("release", std::to_string(r.release()));
            const ZEZuvu::SoundItem* item = r.item();
            const auto number = numbers.find(item);
            const bool numbered = number != numbers.end();
            // Since waves and matrices share one numbering, the attribute's name tells which kind
            // the number means.
            if (numbered && r.type() == Mapping::WaveType) rt("wave", std::to_string(number->second));
            if (numbered && r.type() == Mapping::MatrixType) rt("matrix", std::to_string(number->second));
            if (writesRoot(r)) {
                // Root and fine are written together or not at all.
                rt("root", text<Forms::RootKey>(std::int8_t(r.root())))("fine", text<Forms::Fine>(std::int8_t(r.fine())));
            }
            if (r.shift != 0) rt("shift", text<Forms::Semitones>(r.shift));
            if (r.tune != 0) rt("tune", text<Forms::Fine>(r.tune));
            rt.open();
            writeBounds(writer, "bounds", r.bounds, all);
            // Compared with the region's own bounds, not with the whole range. A fade over the
            // whole range around narrower bounds is therefore still written, in a state as an
            // element without attributes.
            if (r.fade != r.bounds) writeBounds(writer, "fade", r.fade, all);
        }
        // Having the element at all matters: the reader gives a group its conditions only if it
        // met one, even one without attributes.
        if (g.keySwitch) storeSwitcher(writer, *g.keySwitch);
    }
}

// Values at their neutral setting are left out in full documents too, as the reader starts each
// switcher from a neutral one.
void Builder::storeSwitcher(Writer& writer, const KeySwitch& k) const {
    Tag tag(writer, "switcher");
    if (k.source != Modulation::Source::None) tag("source", text_source(k.source));
    if (k.rangeLo != 0) tag("range-lo", text<Forms::Velocity>(k.rangeLo));
    if (k.rangeHi != 0) tag("range-hi", text<Forms::Velocity>(k.rangeHi));
    if (k.randLo != 0) tag("rand-lo", text<Forms::Plain01>(k.randLo));
    if (k.randHi != 0) tag("rand-hi", text<Forms::Plain01>(k.randHi));
    if (k.bpmLo != 0) tag("bpm-lo", text<Forms::Plain500>(k.bpmLo));
    if (k.bpmHi != 0) tag("bpm-hi", text<Forms::Plain500>(k.bpmHi));
    if (k.seqLength != 0) tag("seq-length", text<Forms::Percent100>(k.seqLength));
    if (k.seqPos != 0) tag("seq-pos", text<Forms::Percent100>(k.seqPos));
    const std::pair<const char*, std::int8_t> keys[] = {{"key-lo", k.keyLo},     {"key-hi", k.keyHi},
                                                          {"key-last", k.keyLast}, {"key-prev", k.keyPrev},
                                                          {"key-up", k.keyUp},     {"key-down", k.keyDown},
                                                          {"key-default", k.keyDefault}};
    // An unset key is -1, since 0 is a key of its own and gets written. The text is made before
    // the condition is looked at, so the conversion also runs for -1.
    for (const auto& [name, key] : keys) tag.when(key != -1, name, text<Forms::RootKey>(key));
    tag.when(k.roundRobinSource != RRSource::Default, "round-robin-source",
             text_enum(rr_source_table(), k.roundRobinSource));
    // The reader starts with the conditions enabled, so only the disabled case needs writing.
    if (!k.enabled) tag("enabled", "false");
    tag.open();
}

} // namespace QX
