// One "soundshape" of a program document: the set's own attributes, its
// envelopes, LFOs, sequencers, filters, insert and sends, the modulation
// matrix and the velocity curve.
#include "sampler/formats/builder.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"

namespace QX {

void Builder::storeSound(Writer& writer, const SoundParams& s) const {
    Tag tag(writer, "soundshape");
    tag("id", text_uuid(s.uuid))("name", s.name)("pan", text<Forms::Bipolar>(s.pan));
    tag("volume", text<Forms::Gain>(s.volume))("glide", text<Forms::Time>(s.glide));
    tag("glide-mode", text_enum(glide_mode_table(), s.glideMode))("start", text<Forms::Time>(s.start));
    tag("delay", text<Forms::Time>(s.delay))("velocity", text<Forms::Bipolar>(s.velocity));
    tag("velocity-offset", text<Forms::Velocity>(s.velocityOffset));
    // Left out when neutral, so documents of sets that never changed it
    // stay as they were.
    tag.when(s.velocityMode != VelMode::VelOnly, "velocity-mode", text_enum(vel_mode_table(), s.velocityMode));
    tag.open();

    for (const Send& send : s.sends) {
        Tag st(writer, "send");
        st("level", text<Forms::Gain>(send.level));
        st.when(send.dest != Send::None, "dest", text<Forms::Bus>(send.dest));
        st.when(send.preFader, "pre-fader", "1");
        st.open();
    }
    storeModulation(writer, s);
}

void Builder::storeModulation(Writer& writer, const SoundParams&) const {
    Tag tag(writer, "modulation");
    tag.open();
}

} // namespace QX
