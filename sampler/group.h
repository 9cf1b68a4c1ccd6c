#pragma once
// One layer of a program: regions that share playing rules (level, tuning,
// play and poly modes, transposer, output, quality), the sound they play
// through and optional trigger conditions that decide at note-on whether
// the group sounds at all.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/uuid.h"
#include "plugin/enumnames.h"
#include "sampler/color.h"
#include "sampler/modsource.h"
#include "sampler/region.h"
#include "sampler/rrsource.h"
#include "sampler/soloable.h"
#include "sampler/soundenums.h"

namespace QX {

class SoundParams;

struct GroupParams {
    enum class PlayMode : std::uint32_t { Normal = 0, Toggle = 1, Oneshot = 2, Release = 3 };
    enum class PolyMode : std::uint32_t { Poly = 0, Mono = 1, Legato = 2 };
    enum class NotePrio : std::uint8_t { Last = 0, Lowest = 1, Highest = 2 };
    enum class Transposer : std::uint8_t { Resample = 0, Pitchshift = 1, Timestretch = 2, Timeshift = 3 };
    static const ZEZuvu::EnumTable& play_mode_table();
    static const ZEZuvu::EnumTable& poly_mode_table();
    static const ZEZuvu::EnumTable& note_prio_table();
    static const ZEZuvu::EnumTable& transposer_table();
    // Older documents name mono and legato groups that choke each other.
    struct ReadPolyMode {
        PolyMode mode;
        std::uint8_t chokeGroup; // 1 for the older names, else 0
    };
    static ReadPolyMode parse_poly_mode(const std::string& text);

    static constexpr int DefaultScale = 100; // cents per key

    explicit GroupParams(std::string name = {});
    explicit GroupParams(KRLib::Ref<SoundParams> sound);
    GroupParams(const GroupParams&);
    GroupParams& operator=(const GroupParams&);
    GroupParams(GroupParams&&) noexcept;
    GroupParams& operator=(GroupParams&&) noexcept;
    ~GroupParams();

    // The run-time counter takes no part.
    bool operator==(const GroupParams& o) const;

    std::string name;
    float volume = 1.0f;     // gain factor 0..2
    float pan = 0.0f;        // -1..1
    std::int8_t coarse = 0;  // semitones -127..127
    std::int8_t fine = 0;    // cents -50..50
    int scale = DefaultScale; // cents per key -1200..1200
    PlayMode playMode = PlayMode::Normal;
    PolyMode polyMode = PolyMode::Poly;
    NotePrio notePrio = NotePrio::Last;
    std::uint8_t chokeGroup = 0;
    Transposer transposer = Transposer::Resample;
    int output = -1;
    Quality quality = Quality::Default;
    std::uint8_t sequenceCounter = 0; // run-time state, never stored
    KRLib::Ref<SoundParams> soundParams;
    Color color = KRUi::Color::Blue;
};

// Trigger conditions; evaluated at note-on only when enabled.
struct KeySwitch : KRLib::RefCounted {
    ~KeySwitch() override = default;
    bool sameValues(const KeySwitch& o) const;

    Modulation::Source source = Modulation::Source::None;
    std::int8_t rangeLo = 0, rangeHi = 0;      // 0..127
    float randLo = 0, randHi = 0;              // 0..1
    float bpmLo = 0, bpmHi = 0;                // 0..500
    std::uint8_t seqLength = 0, seqPos = 0;    // 0..100
    std::int8_t keyLo = -1, keyHi = -1, keyDown = -1, keyUp = -1, keyLast = -1, keyPrev = -1;
    // The switch key taken as the last one played until a key of the switch
    // range is: -1 for none, so a last-key condition waits for its key.
    std::int8_t keyDefault = -1;
    bool enabled = false;
    RRSource roundRobinSource = RRSource::Default;
};

struct GroupBase : GroupParams {
    using GroupParams::GroupParams;
    GroupBase(const GroupBase& o);
    GroupBase& operator=(const GroupBase& o);
    GroupBase(GroupBase&& o) noexcept = default;
    GroupBase& operator=(GroupBase&& o) noexcept = default;

    // Trigger conditions compare by identity: a group with conditions
    // equals only itself.
    bool operator==(const GroupBase& o) const {
        return GroupParams::operator==(o) && keySwitch.get() == o.keySwitch.get();
    }

    KRLib::copy_ptr<KeySwitch> keySwitch;
};

class Group : public KRLib::RefCounted, public KRLib::ModCounted, public KRLib::MemUsage, public Soloable, public GroupBase {
public:
    explicit Group(std::string name);
    // With the identity given, for a reader that makes the real one later.
    Group(std::string name, const KRLib::UUID& id);
    explicit Group(KRLib::Ref<SoundParams> sound);
    // Shares the regions and the sound; duplicates the trigger conditions.
    Group(const Group& o);
    Group(Group&& o) noexcept;
    Group& operator=(Group&& o) noexcept;
    ~Group() override;
    void destroy() override { delete this; }

    bool operator==(const Group& o) const;

    static const KRLib::Ref<Group>& none();
    bool active() const noexcept { return this != none().get(); }

    // A copy with copies of the regions.
    Group clone() const;
    bool empty() const noexcept { return regions.empty(); }
    std::size_t usage() const override;
    bool modified() const override;
    void reset() override;
    void normalize() {}
    void initializeBuffers();

    KRLib::UUID uuid;
    std::vector<RegionRef> regions;
};

using GroupRef = KRLib::Ref<Group>;

} // namespace QX
