// More streamed notes than stream buffers: a note that finds none left does
// not start, and nothing is thrown on the render thread.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

TEST(StreamBuffers, NotesBeyondTheBuffersAreDroppedWhileThePreviewHoldsOne) {
    qxtest::TempDir dir;
    const modelfixture::Note long_{48000 * 4, 1, 60};
    for (const auto transposer : {GroupParams::Transposer::Resample, GroupParams::Transposer::Pitchshift,
                                  GroupParams::Transposer::Timestretch}) {
        SCOPED_TRACE(int(transposer));
        Sines s;
        auto w = modelfixture::fileWave(*s.context, dir.path() / "note.wav", long_);
        s.bank.add(w);
        auto g = s.group();
        g->transposer = transposer;
        s.region(*g, w, {}, Mapping::Mode::DFD);
        auto preview = modelfixture::fileWave(*s.context, dir.path() / "preview.wav", long_);
        ASSERT_TRUE(preview->streamable());
        Rig rig(256);
        rig.install(s);
        auto& streamer = rig.q->streamer();
        rig.q->begin_preview(preview, [] {}, std::nullopt);
        const std::size_t free = streamer.available();
        ASSERT_LT(free, rig.q->voices.size());

        // One note per key and channel: more notes than free buffers, fewer
        // than voices, so no note steals another's voice.
        std::vector<MidiEvent> notes;
        for (std::size_t i = 0; i < free + 1 && i < rig.q->voices.size(); ++i) notes.push_back(on(int(i % 128), 100));
        ASSERT_GT(notes.size(), free);
        rig.q->processMidiEvents(notes.data(), notes.size());
        EXPECT_NO_THROW(rig.render(4));
        EXPECT_EQ(streamer.available(), 0u);
        EXPECT_EQ(rig.sounding(), int(free));
        EXPECT_GT(peak(rig.left), 0.0f);

        // The preview gives its buffer back: the next note starts.
        rig.q->kill_preview();
        EXPECT_EQ(streamer.available(), 1u);
        rig.send({on(127, 90)});
        EXPECT_NO_THROW(rig.render());
        EXPECT_EQ(rig.sounding(), int(free) + 1);
        EXPECT_EQ(streamer.available(), 0u);
    }
}
