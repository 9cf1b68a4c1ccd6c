#pragma once
// The children of a "soundshape" (or, in older documents, of a "group")
// that carry a sound-parameter set: envelopes, LFOs, sequencers, filters,
// the insert, the sends, the modulation matrix and the velocity curve.
// Each element is gathered in a record of its own and moved into the set
// at its end tag.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "foundation/bind.h"
#include "plugin/dsp/biquad.h"
#include "sampler/formats/curveentry.h"
#include "sampler/formats/parser.h"

namespace QX {

class SoundReader {
public:
    // Binds its handlers into the reader's tree; they fill `sound`.
    SoundReader(const Parser::Base& reader, KRLib::XML::HandlerImpl& handlers, SoundParams& sound);

    // Back to the records of a new sound.
    void reset();
    // Before the set is stored: the conversions of older documents (by the
    // group the set belongs to) and the velocity curve.
    void finish(const Group& group);
    // After the set is stored.
    void endSound();

private:
    using LfoRecord = Syncable<ZEZuvu::Modulation::LFO::VoiceParams>;
    using SeqRecord = Syncable<ZEZuvu::Modulation::Seq::Params>;
    struct FilterRecord {
        ZEZuvu::Filters::ParamsBase::Cutoff cutoff{20000};
        ZEZuvu::Filters::ParamsBase::Resonance resonance{0.f};
        ZEZuvu::Filters::Biquad::Params::Drive drive{0.f};
        ZEZuvu::Filters::Biquad::Poles slope = ZEZuvu::Filters::Biquad::Poles24dB;
    };

    // The answers for the last texts met: a document names the same few
    // sources, destinations and amounts in every sound, thousands of times
    // over. A text that fails is not kept, so it fails each time.
    template <class Key, class Value>
    class Recent {
    public:
        template <class Make>
        Value get(const Key& key, Make&& make) {
            for (std::size_t i = 0; i < filled_; ++i)
                if (slots_[i].first == key) return slots_[i].second;
            Value value = make();
            slots_[next_] = {key, value};
            next_ = (next_ + 1) % Slots;
            if (filled_ < Slots) ++filled_;
            return value;
        }

    private:
        static constexpr std::size_t Slots = 16;
        std::array<std::pair<Key, Value>, Slots> slots_{};
        std::size_t next_ = 0, filled_ = 0;
    };
    Modulation::Source source(const std::string& text);
    float amount(Modulation::Dest dest, const std::string& text);

    void bindEnvelopes(KRLib::XML::HandlerImpl& h);
    void bindModulators(KRLib::XML::HandlerImpl& h);
    void bindFilters(KRLib::XML::HandlerImpl& h);
    void bindInsert(KRLib::XML::HandlerImpl& h);
    void endInsertParam();
    void bindSends(KRLib::XML::HandlerImpl& h);
    void bindModulation(KRLib::XML::HandlerImpl& h);
    void endSequencer(std::size_t index);
    void endEntry();
    void convertOlder(const Group& group);

    const Parser::Base& reader_;
    SoundParams& sound_;
    ZEZuvu::Modulation::Env::ModParams env_ = ZEZuvu::Modulation::Env::modulation_envelope();
    LfoRecord lfo_;
    SeqRecord seq_;
    FilterRecord filter_;
    // Kept from one "param" to the next, as older readers did.
    std::string insertName_;
    std::string insertValue_;
    Send send_;
    std::size_t sendCount_ = 0;
    Modulation::Entry entry_;
    std::string amount_;
    std::string amountVia_;
    std::size_t entryCount_ = 0;
    Recent<std::string, Modulation::Source> sources_;
    Recent<std::string, Modulation::Dest> destinations_;
    Recent<std::pair<Modulation::Dest, std::string>, float> amounts_;
    CurveEntry<ZEZuvu::Modulation::Curve::ModMapping> entryCurve_;
    CurveEntry<ZEZuvu::Modulation::Curve::VelMapping> velocityCurve_;
};

} // namespace QX
