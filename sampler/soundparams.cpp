#include "sampler/soundparams.h"

#include <utility>

namespace QX {

SoundParamsBase::SoundParamsBase(std::string n) : name(std::move(n)) {}

SoundParamsBase::SoundParamsBase(const SoundParamsBase& o)
    : KRLib::RefCounted(), KRLib::ModCounted(), SendBase(o), name(o.name), volume(o.volume), pan(o.pan),
      glide(o.glide), glideMode(o.glideMode), velocity(o.velocity), velocityOffset(o.velocityOffset),
      velocityMode(o.velocityMode), start(o.start), delay(o.delay) {
    setCounts(o.modcount(), 0);
}

SoundParamsBase& SoundParamsBase::operator=(const SoundParamsBase& o) {
    if (this == &o) return *this;
    static_cast<SendBase&>(*this) = o;
    name = o.name;
    volume = o.volume;
    pan = o.pan;
    glide = o.glide;
    glideMode = o.glideMode;
    velocity = o.velocity;
    velocityOffset = o.velocityOffset;
    velocityMode = o.velocityMode;
    start = o.start;
    delay = o.delay;
    setCounts(o.modcount(), savedcount());
    return *this;
}

SoundParamsBase& SoundParamsBase::operator=(SoundParamsBase&& o) noexcept {
    if (this == &o) return *this;
    const std::uint32_t counter = o.modcount(), saved = o.savedcount();
    static_cast<SendBase&>(*this) = o;
    name = std::move(o.name);
    volume = o.volume;
    pan = o.pan;
    glide = o.glide;
    glideMode = o.glideMode;
    velocity = o.velocity;
    velocityOffset = o.velocityOffset;
    velocityMode = o.velocityMode;
    start = o.start;
    delay = o.delay;
    setCounts(counter, saved);
    o.setCounts(0, 0);
    return *this;
}

SoundParamsBase::~SoundParamsBase() = default;

bool SoundParamsBase::operator==(const SoundParamsBase& o) const {
    return volume == o.volume && pan == o.pan && glide == o.glide && glideMode == o.glideMode &&
           velocity == o.velocity && velocityOffset == o.velocityOffset && velocityMode == o.velocityMode &&
           start == o.start && delay == o.delay && SendBase::operator==(o) && name == o.name;
}

SoundParams::SoundParams(std::string n) : SoundParamsBase(std::move(n)) {}

SoundParams::SoundParams(const SoundParams& o) : SoundParamsBase(o), uuid(o.uuid) {}

SoundParams& SoundParams::operator=(SoundParams&& o) noexcept {
    if (this == &o) return *this;
    SoundParamsBase::operator=(std::move(o));
    uuid = o.uuid;
    return *this;
}

bool SoundParams::sameSound(const SoundParams& o) const { return SoundParamsBase::operator==(o); }

const KRLib::Ref<SoundParams>& SoundParams::none() {
    static const KRLib::Ref<SoundParams>* sound = new KRLib::Ref<SoundParams>(KRLib::make_ref<SoundParams>("<none>"));
    return *sound;
}

} // namespace QX
