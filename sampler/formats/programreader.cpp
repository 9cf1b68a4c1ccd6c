// The program document reader: groups with their regions and trigger
// conditions, the sound-parameter sets they share, and the older forms
// (group-level sounds, splits, fades) of documents written before 3.0.
#include <array>
#include <cmath>
#include <unordered_map>

#include "foundation/resourceid.h"
#include "sampler/formats/mappingcontainer.h"
#include "sampler/formats/readers.h"
#include "sampler/formats/soundreader.h"

namespace QX {

namespace programreader_detail {

struct UUIDHash {
    std::size_t operator()(const KRLib::UUID& u) const noexcept {
        std::size_t h = 0;
        for (std::uint8_t b : u.bytes()) h = h * 131 + b;
        return h;
    }
};

const ZEZuvu::Midi::Bounds FullBounds{};

// A new record of trigger conditions as the reader starts it: neutral,
// but enabled.
KeySwitch neutralSwitcher() {
    KeySwitch k;
    k.enabled = true;
    return k;
}

// "tuning" of older groups: a key-scale name, else a number of cents.
int readTuning(const std::string& text) {
    const ZEZuvu::EnumTable& t = ZEZuvu::tables::keyscale();
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == text) return t.values[i];
    return std::clamp(read_number<int>(text), -1200, 1200);
}

class ProgramReader final : public MappingContainer<Program, Region> {
public:
    ProgramReader() : MappingContainer("qx:program", "qx:region"), sounds_(*this, *handlers_, sound_) {
        mapNamespaces(Kind::program, {"1.0", "2.0", "3.0"});
        bindProgram();
        bindGroup();
        bindBounds();
        bindOlderForms();
        reset();
    }

    void add_mapping(Region region) override { group_.regions.push_back(KRLib::make_ref<Region>(std::move(region))); }

    void cleanup() override {
        MappingContainer::cleanup();
        table_.clear();
        reset();
    }

private:
    void reset() {
        freshGroup();
        freshSound();
        sounds_.reset();
        bounds_ = {FullBounds, FullBounds};
        groupSoundId_.reset();
        pendingColor_.reset();
        switcher_ = neutralSwitcher();
        switcherSeen_ = false;
    }

    void bindProgram() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.attribute("/qx:program/@qx:name", [this](const std::string& t) { item_.name = t; });
        h.attribute("/qx:program/@qx:quality|/qx:program/@qx:interpolation",
                    [this](const std::string& t) { item_.quality = read_quality(t); });
        h.attribute("/qx:program/@qx:icon", [this](const std::string& t) { readIcon(t); });
        h.endElement("qx:program", [this] {
            if (older()) item_.simplify();
        });
    }

    void bindGroup() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        // A sound set starts from the blank sound. So does an older group,
        // which carries its own; a group of today only names its set, and
        // what the sound takes in there is never read: the next set starts
        // afresh.
        h.startElement("*/qx:group", [this](const KRLib::XML::Attributes&) { startSet(older()); });
        h.startElement("*/qx:soundshape", [this](const KRLib::XML::Attributes&) { startSet(true); });
        // A set keeps the identity its document gives it, so that what
        // names the set by it (automation and MIDI learn) finds it again.
        h.attribute("*/qx:soundshape/@qx:id", [this](const std::string& t) {
            sound_.uuid = read_uuid(t);
            soundIdRead_ = true;
        });
        h.attribute("*/qx:group/@qx:soundshape", [this](const std::string& t) { groupSoundId_ = read_uuid(t); });
        h.attribute("*/qx:soundshape/@qx:name", [this](const std::string& t) { sound_.name = t; });
        h.attribute("*/qx:soundshape/@qx:pan", pan<Forms::Bipolar>(sound_.pan));
        h.attribute("*/qx:group/@qx:amp|*/qx:soundshape/@qx:volume", level<Forms::Gain>(sound_.volume));
        h.attribute("*/@qx:glide", set<Forms::Time>(sound_.glide));
        h.attribute("*/@qx:glide-mode",
                    [this](const std::string& t) { sound_.glideMode = read_enum_as<GlideMode>(glide_mode_table(), t); });
        h.attribute("*/@qx:velocity", pan<Forms::Bipolar>(sound_.velocity));
        h.attribute("*/@qx:velocityOffset|*/@qx:velocity-offset", set<Forms::Velocity>(sound_.velocityOffset));
        h.attribute("*/@qx:velocity-mode",
                    [this](const std::string& t) { sound_.velocityMode = read_enum_as<VelMode>(vel_mode_table(), t); });
        h.attribute("*/qx:group/@qx:start|*/qx:soundshape/@qx:start", set<Forms::Time>(sound_.start));
        h.attribute("*/@qx:delay", set<Forms::Time>(sound_.delay));

        h.attribute("*/qx:group/@qx:name", [this](const std::string& t) { group_.name = t; });
        h.attribute("*/qx:group/@qx:solo", [this](const std::string& t) { group_.solo = read<Forms::Flag>(t); });
        h.attribute("*/qx:group/@qx:mute", [this](const std::string& t) { group_.muted = read_muted(t); });
        h.attribute("*/qx:group/@qx:coarse", set<Forms::Semitones>(group_.coarse));
        h.attribute("*/qx:group/@qx:fine", set<Forms::Fine>(group_.fine));
        h.attribute("*/qx:group/@qx:interpolation|*/qx:group/@qx:quality",
                    [this](const std::string& t) { group_.quality = read_quality(t); });
        h.attribute("*/qx:group/@qx:scale", set<Forms::Scale>(group_.scale));
        h.attribute("*/qx:group/@qx:volume", set<Forms::Gain>(group_.volume));
        h.attribute("*/qx:group/@qx:pan", set<Forms::Bipolar>(group_.pan));
        h.attribute("*/qx:group/@qx:tuning", [this](const std::string& t) { group_.scale = readTuning(t); });
        h.attribute("*/@qx:chokeGroup|*/@qx:choke-group", set<Forms::ChokeGroup>(group_.chokeGroup));
        h.attribute("*/@qx:playmode", [this](const std::string& t) {
            group_.playMode = read_enum_as<GroupParams::PlayMode>(GroupParams::play_mode_table(), t);
        });
        h.attribute("*/@qx:polymode", [this](const std::string& t) {
            const GroupParams::ReadPolyMode m = GroupParams::parse_poly_mode(t);
            group_.polyMode = m.mode;
            if (m.chokeGroup) group_.chokeGroup = m.chokeGroup;
        });
        h.attribute("*/@qx:playback", [this](const std::string& t) {
            group_.transposer = read_enum_as<GroupParams::Transposer>(GroupParams::transposer_table(), t);
        });
        h.attribute("*/@qx:output", set<Forms::Bus>(group_.output));
        h.attribute("*/@qx:noteprio", [this](const std::string& t) {
            group_.notePrio = read_enum_as<GroupParams::NotePrio>(GroupParams::note_prio_table(), t);
        });
        h.attribute("*/@qx:color", [this](const std::string& t) { pendingColor_ = read_color(t); });
        h.attribute("*/qx:region/@qx:mute", [this](const std::string& t) { mapping_.mute = read_bool(t); });
        bindSwitcher();

        h.endElement("*/qx:soundshape", [this] { endSound(); });
        h.endElement("qx:switcher", [this] { switcherSeen_ = true; });
        h.endElement("qx:group", [this] { endGroup(); });
    }

    void bindSwitcher() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        KeySwitch& k = switcher_;
        h.attribute("*/qx:switcher/@qx:source", [this](const std::string& t) { switcher_.source = read_source(t); });
        h.attribute("*/@qx:range-lo", set<Forms::Velocity>(k.rangeLo));
        h.attribute("*/@qx:range-hi", set<Forms::Velocity>(k.rangeHi));
        h.attribute("*/@qx:rand-lo", set<Forms::Plain01>(k.randLo));
        h.attribute("*/@qx:rand-hi", set<Forms::Plain01>(k.randHi));
        h.attribute("*/@qx:bpm-lo", set<Forms::Plain500>(k.bpmLo));
        h.attribute("*/@qx:bpm-hi", set<Forms::Plain500>(k.bpmHi));
        h.attribute("*/@qx:seq-length", set<Forms::Percent100>(k.seqLength));
        h.attribute("*/@qx:seq-pos", set<Forms::Percent100>(k.seqPos));
        h.attribute("*/qx:switcher/@qx:enabled", [this](const std::string& t) { switcher_.enabled = read_bool(t); });
        h.attribute("*/@qx:key-lo", set<Forms::RootKey>(k.keyLo));
        h.attribute("*/@qx:key-hi", set<Forms::RootKey>(k.keyHi));
        h.attribute("*/@qx:key-up", set<Forms::RootKey>(k.keyUp));
        h.attribute("*/@qx:key-down", set<Forms::RootKey>(k.keyDown));
        h.attribute("*/@qx:key-last", set<Forms::RootKey>(k.keyLast));
        h.attribute("*/@qx:key-prev", set<Forms::RootKey>(k.keyPrev));
        h.attribute("*/@qx:key-default", set<Forms::RootKey>(k.keyDefault));
        h.attribute("*/@qx:round-robin-source", [this](const std::string& t) { switcher_.roundRobinSource = read_rr_source(t); });
    }

    void bindBounds() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        ZEZuvu::Midi::Bounds& b = bounds_[0];
        h.attribute("*/@qx:key|*/@qx:low-key|*/@qx:lowkey", set<Forms::Key>(b.lowKey));
        h.attribute("*/@qx:low-vel|*/@qx:lowvel", set<Forms::Velocity>(b.lowVel));
        h.attribute("*/@qx:high-key|*/@qx:highkey", set<Forms::Key>(b.highKey));
        h.attribute("*/@qx:high-vel|*/@qx:highvel", set<Forms::Velocity>(b.highVel));
        h.endElement("qx:program/qx:bounds", [this] { item_.bounds = takeBounds(); });
        h.endElement("qx:region/qx:bounds", [this] { mapping_.bounds = takeBounds(); });
        h.endElement("qx:region/qx:fade", [this] { mapping_.fade = takeBounds(); });
    }

    void bindOlderForms() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.attribute("*/qx:split/@qx:root", [this](const std::string& t) { mapping_.root(read<Forms::RootKey>(t)); });
        h.attribute("*/qx:split/@qx:fine", [this](const std::string& t) { mapping_.fine(read<Forms::Fine>(t)); });
        h.endElement("qx:group/qx:fade", [this] {
            bounds_[1] = bounds_[0];
            bounds_[0] = FullBounds;
        });
        h.endElement("qx:split", [this] { endSplit(); });
    }

    ZEZuvu::Midi::Bounds takeBounds() {
        const ZEZuvu::Midi::Bounds b = bounds_[0];
        bounds_[0] = FullBounds;
        return b;
    }

    // Each split starts a region at its key; the region before it ends one
    // key lower. The bounds scratch carries over to the next split.
    void endSplit() {
        mapping_.bounds = bounds_[0];
        mapping_.fade = bounds_[1];
        mapping_.normalize(older());
        if (!group_.regions.empty()) {
            Region& previous = *group_.regions.back();
            previous.bounds.highKey = std::int8_t(std::max(0, int(mapping_.bounds.lowKey) - 1));
        }
        Region done = mapping_;
        mapping_ = Region();
        add_mapping(std::move(done));
    }

    void readIcon(const std::string& text) {
        try {
            if (text.empty()) return;
            if (text[0] == '#')
                item_.icon = KRLib::make_ref<Icon>(KRLib::ResourceID(std::string_view(text)).url());
            else
                item_.icon = KRLib::make_ref<Icon>(loader().resolve(text));
        } catch (const AbortLoading&) {
            throw;
        } catch (...) {
            // A picture that cannot be found or made leaves the icon as it was.
        }
    }

    // The reader starts a fresh group and set at every group and set
    // element, and again after each, mostly to throw them away: they take a
    // placeholder identity. A group draws its random one as it ends, and so
    // does a set whose document gave it none.
    static KRLib::UUID placeholder() { return KRLib::UUID(std::array<std::uint8_t, 16>{}); }
    void freshGroup() { group_ = Group(std::string(), placeholder()); }
    // Every set and group starts from the same blank settings, made once:
    // copying them costs less than making them again, many times a program.
    static const SoundParams& blankSound() {
        static const SoundParams* blank = new SoundParams(std::string(), placeholder());
        return *blank;
    }
    void freshSound() {
        sound_ = SoundParams(blankSound());
        soundIdRead_ = false;
    }
    void startSet(bool withSound) {
        freshGroup();
        if (withSound) freshSound();
        sounds_.reset();
        switcher_ = neutralSwitcher();
        groupSoundId_.reset();
    }

    void endSound() {
        sounds_.finish(group_);
        if (!soundIdRead_) sound_.uuid = KRLib::UUID();
        SoundParamsRef made = KRLib::make_ref<SoundParams>(sound_);
        item_.sounds.push_back(made);
        table_.emplace(made->uuid, made);
        // The next sound starts afresh where it starts.
        sounds_.endSound();
    }

    void endGroup() {
        std::optional<KRLib::UUID> id = groupSoundId_;
        if (older()) {
            // Older groups carry their own sound; it gets a name-based id
            // that is the same on every reading.
            const std::string name = "group::sound::" + std::to_string(table_.size());
            const KRLib::UUID made =
                KRLib::UUID::make_v5_name_uuid(std::vector<std::uint8_t>(name.begin(), name.end()));
            sound_.uuid = made;
            soundIdRead_ = true;
            sound_.name = group_.name;
            endSound();
            id = made;
        }
        if (switcherSeen_) {
            KeySwitch* conditions = new KeySwitch(switcher_);
            if (older()) conditions->enabled = true;
            group_.keySwitch = KRLib::copy_ptr<KeySwitch>(conditions);
        }
        switcher_ = neutralSwitcher();
        if (pendingColor_) {
            group_.color = *pendingColor_;
            pendingColor_.reset();
        } else {
            Parser::next_color(group_, item_.groups);
        }
        // Without a set of its own a group has none, whatever came before.
        group_.soundParams = nullptr;
        if (id)
            if (auto it = table_.find(*id); it != table_.end()) group_.soundParams = it->second;
        group_.initializeBuffers();
        group_.uuid = KRLib::UUID();
        item_.groups.push_back(KRLib::make_ref<Group>(std::move(group_)));
        freshGroup();
        groupSoundId_.reset();
        bounds_ = {FullBounds, FullBounds};
        switcherSeen_ = false;
    }

    Group group_{std::string()};
    SoundParams sound_{std::string()};
    SoundReader sounds_;
    std::array<ZEZuvu::Midi::Bounds, 2> bounds_{};
    bool soundIdRead_ = false;
    std::optional<KRLib::UUID> groupSoundId_;
    std::unordered_map<KRLib::UUID, SoundParamsRef, UUIDHash> table_;
    std::optional<Color> pendingColor_;
    KeySwitch switcher_ = neutralSwitcher();
    bool switcherSeen_ = false;
};

} // namespace programreader_detail

std::unique_ptr<Parser::Base> make_program_reader() { return std::make_unique<programreader_detail::ProgramReader>(); }

} // namespace QX
