#pragma once
// The children of a "soundshape" (or, in older documents, of a "group")
// that carry a sound-parameter set: envelopes, LFOs, sequencers, filters,
// the insert, the sends, the modulation matrix and the velocity curve.
// Each element is gathered in a record of its own and moved into the set
// at its end tag.
#include "foundation/bind.h"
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
    void bindSends(KRLib::XML::HandlerImpl& h);
    void convertOlder(const Group& group);

    const Parser::Base& reader_;
    SoundParams& sound_;
    Send send_;
    std::size_t sendCount_ = 0;
};

} // namespace QX
