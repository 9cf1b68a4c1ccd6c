#pragma once
// The sound shape a group plays through: levels, glide, velocity response,
// start and delay, sends and the modulation matrix. Shared by reference
// between a program's sound list and its groups.
#include <array>
#include <string>

#include "foundation/ref.h"
#include "foundation/uuid.h"
#include "sampler/send.h"
#include "sampler/soundenums.h"

namespace QX {

class SoundParamsBase : public KRLib::RefCounted, public KRLib::ModCounted, public SendBase {
public:
    static constexpr float MaxTime = 100000.0f; // ms

    explicit SoundParamsBase(std::string name);
    // A copy carries the change count but not the saved mark.
    SoundParamsBase(const SoundParamsBase& o);
    SoundParamsBase& operator=(const SoundParamsBase& o);
    SoundParamsBase& operator=(SoundParamsBase&& o) noexcept;
    ~SoundParamsBase() override;

    // Every setting and the name; counters take no part.
    bool operator==(const SoundParamsBase& o) const;

    std::string name;
    float volume = 1.0f; // gain factor 0..2
    float pan = 0.0f;    // -1..1
    float glide = 0.0f;  // ms
    GlideMode glideMode = GlideMode::Held;
    float velocity = 1.0f;        // -1..1
    std::int8_t velocityOffset = 0; // 0..127
    VelMode velocityMode = VelMode::VelOnly;
    float start = 0.0f; // ms
    float delay = 0.0f; // ms
};

class SoundParams : public SoundParamsBase {
public:
    explicit SoundParams(std::string name);
    // Keeps the identity of the original.
    SoundParams(const SoundParams& o);
    SoundParams& operator=(SoundParams&& o) noexcept;
    void destroy() override { delete this; }

    // Settings and modulation entries; the identity takes no part.
    bool sameSound(const SoundParams& o) const;

    static const KRLib::Ref<SoundParams>& none();
    bool active() const noexcept { return this != none().get(); }

    KRLib::UUID uuid;
};

using SoundParamsRef = KRLib::Ref<SoundParams>;

} // namespace QX
