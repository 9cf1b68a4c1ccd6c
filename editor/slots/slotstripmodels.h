#pragma once
// The value models behind the program slot strip's controls: each reads and
// writes one field of the slot in place, in the typed form that gives the
// field its range, integer scale and text ("-" for no polyphony limit,
// decibels for levels, percent for pan, bus names for destinations). Most
// are polled by the editor, so undo and automation reach every control at
// the next idle tick; the MIDI activity light follows the instance's own
// poll source. Main thread only.
#include "editor/core/editor.h"
#include "editor/sound/soundmodels.h"
#include "editor/widgets/valuemenus.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/programslot.h"
#include "ui/valuemodel.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <memory>
#include <string>

namespace QX::Ui::slotstrip {

using PolyParam = ZEZuvu::Param<std::uint32_t, ProgramSlot::poly_traits, ZEZuvu::simple_bounds<std::uint32_t, 0u, 256u, 0u>>;
// The signed number of the slot's tunings. Typed, a number past a byte
// keeps its side (200 semitones is the most, not -56); empty text is 0.
struct tuning_traits {
    static void write(std::ostream& out, std::int8_t v) { ZEZuvu::midi_vel_traits::write(out, v); }
    static void read(std::istream& in, std::int8_t& v);
};
using TransposeParam = ZEZuvu::Param<std::int8_t, tuning_traits, ZEZuvu::simple_bounds<std::int8_t, -127, 127, 0>>;
using DetuneParam = ZEZuvu::Param<std::int8_t, tuning_traits, ZEZuvu::simple_bounds<std::int8_t, -50, 50, 0>>;
using ChannelParam = ZEZuvu::EnumParam<&ZEZuvu::tables::midi_channel>;
// Linear gain 0..2 (1 is 0 dB), 50000 positions per unit.
using GainParam = sound_models::Gain2;
// -1..1, 5000 positions per unit.
using PanParam = sound_models::Bipolar;
using PreFaderParam = sound_models::Switch;
// 1 while a note of the slot's channel is held.
using ActivityParam = ZEZuvu::Param<float, ZEZuvu::level_type, ZEZuvu::simple_bounds<float, 0.f, 1.f, 0.f>>;

// The colour and the name: a colour value stored as it is, any other value
// through its text.
std::shared_ptr<KRUi::ValueModel> color(Editor& editor, ProgramSlot& slot);
std::shared_ptr<KRUi::ValueModel> name(Editor& editor, ProgramSlot& slot);

// 1 (10000) while a note of the slot's MIDI channel is held; every write
// fails with "read-only value".
std::shared_ptr<KRUi::NumberModel> activity(Editor& editor, ProgramSlot& slot);

// 0..1 without an edit scope of their own: a click changes the slot at
// once. The solo is that of the slot among the active performance's slots.
// Both read again on every editor event, and a change sends one.
std::shared_ptr<KRUi::NumberModel> mute(Editor& editor, ProgramSlot& slot);
std::shared_ptr<KRUi::NumberModel> solo(Editor& editor, ProgramSlot& slot);

} // namespace QX::Ui::slotstrip
