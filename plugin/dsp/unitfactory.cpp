#include "plugin/dsp/bitcrusher.h"
#include "plugin/dsp/compressor.h"
#include "plugin/dsp/delay.h"
#include "plugin/dsp/distortion.h"
#include "plugin/dsp/equalizer.h"
#include "plugin/dsp/reverb3.h"
#include "plugin/dsp/saturation.h"
#include "plugin/dsp/shine.h"
#include "plugin/dsp/stereoenhancer.h"
#include "plugin/dsp/unit.h"

#include <stdexcept>

namespace ZEZuvu::FX {

namespace {

template <class E>
std::shared_ptr<Unit> makeUnit(Unit::Type type) {
    static const std::string name = detail::simple_class_name(typeid(E));
    return std::make_shared<detail::UnitImpl<E>>(type, name);
}

} // namespace

std::shared_ptr<Unit> Unit::create(Type type) {
    switch (type) {
    case Bitcrusher: return makeUnit<FX::Bitcrusher>(type);
    case Compressor: return makeUnit<FX::Compressor>(type);
    case Delay: return makeUnit<FX::Delay>(type);
    case Distortion: return makeUnit<FX::Distortion>(type);
    case Equalizer: return makeUnit<FX::Equalizer>(type);
    case Gloubi: return makeUnit<FX::Gloubi>(type);
    case Saturation: return makeUnit<FX::Saturation>(type);
    case SoftSaturation: return makeUnit<FX::SoftSaturation>(type);
    case Reverb3: return makeUnit<FX::Reverb3>(type);
    case Shine: return makeUnit<FX::Shine>(type);
    case StereoEnhancer: return makeUnit<FX::StereoEnhancer>(type);
    default: break;
    }
    throw std::runtime_error("No such effect type");
}

} // namespace ZEZuvu::FX
