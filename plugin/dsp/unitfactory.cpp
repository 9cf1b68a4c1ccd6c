/*
 * Turns a type number into a unit that owns a newly built effect of the matching class. The switch
 * picks the class, and the template builds the unit around it, passing the type along because the
 * class alone does not supply it.
 */
#include "plugin/dsp/alienwah.h"
#include "plugin/dsp/bitcrusher.h"
#include "plugin/dsp/chorus.h"
#include "plugin/dsp/compressor.h"
#include "plugin/dsp/delay.h"
#include "plugin/dsp/distortion.h"
#include "plugin/dsp/equalizer.h"
#include "plugin/dsp/filtereffect.h"
#include "plugin/dsp/phaser.h"
#include "plugin/dsp/reverb.h"
#include "plugin/dsp/reverb3.h"
#include "plugin/dsp/saturation.h"
#include "plugin/dsp/shine.h"
#include "plugin/dsp/stereoenhancer.h"
#include "plugin/dsp/tremolo.h"
#include "plugin/dsp/unit.h"

#include <stdexcept>

namespace ZEZuvu::FX {

namespace {

template <class E>
std::shared_ptr<Unit> makeUnit(Unit::Type type) {
    // Each effect class has its own static, so its name is demangled once, on the first unit of
    // that class. It comes from the class and may differ from type_name().
    static const std::string name = detail::simple_class_name(typeid(E));
    return std::make_shared<detail::UnitImpl<E>>(type, name);
}

} // namespace

std::shared_ptr<Unit> Unit::create(Type type) {
    switch (type) {
    // Inside Unit a bare AlienWah is the enumerator; the FX:: prefix reaches the effect class.
    case AlienWah: return makeUnit<FX::AlienWah>(type);
    case AutoPan: return makeUnit<FX::AutoPan>(type);
    case Bassline: return makeUnit<BasslineFilter>(type);
    case Biquad: return makeUnit<BiquadFilter>(type);
    case Bitcrusher: return makeUnit<FX::Bitcrusher>(type);
    case Chorus: return makeUnit<FX::Chorus>(type);
    case Compressor: return makeUnit<FX::Compressor>(type);
    case Delay: return makeUnit<FX::Delay>(type);
    case Distortion: return makeUnit<FX::Distortion>(type);
    case Equalizer: return makeUnit<FX::Equalizer>(type);
    case Flanger: return makeUnit<FX::Flanger>(type);
    case Gloubi: return makeUnit<FX::Gloubi>(type);
    case Reverb: return makeUnit<FX::Reverb>(type);
    case Reverb2: return makeUnit<FX::Reverb2>(type);
    case Reverb3: return makeUnit<FX::Reverb3>(type);
    case Phaser: return makeUnit<FX::Phaser>(type);
    case Saturation: return makeUnit<FX::Saturation>(type);
    case Shine: return makeUnit<FX::Shine>(type);
    case SoftSaturation: return makeUnit<FX::SoftSaturation>(type);
    case StereoEnhancer: return makeUnit<FX::StereoEnhancer>(type);
    case SVF: return makeUnit<SvfFilter>(type);
    case Tremolo: return makeUnit<FX::Tremolo>(type);
    // None shares the error below with numbers outside the enumeration. A new type needs a case
    // here and an entry in both type arrays.
    case None: break;
    }
    throw std::runtime_error("No such effect type");
}

} // namespace ZEZuvu::FX
