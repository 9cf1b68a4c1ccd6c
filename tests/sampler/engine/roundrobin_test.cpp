// Round robins by each counter: the group's, the program's and the "MIDI"
// count of each key, for group triggers and for a wave matrix's axis.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

namespace {

std::string playing(Rig& rig) {
    std::string names;
    for (auto const& v : rig.q->voices)
        if (v.active()) names += v.playing().group->name;
    return names;
}

} // namespace

// Groups "A" (first of two) and "B" (second of two) over keys 60 to 64,
// and "C" alone on key 67, whose notes advance the program's counter only.
TEST(RoundRobin, EachSourceCountsItsOwnNotes) {
    struct Case {
        RRSource source;
        std::string played; // one group per note of 60, 67, 64, 60, 64
    };
    const Case cases[] = {
        {RRSource::Default, "ACBAB"},
        {RRSource::Group, "ACBAB"},
        {RRSource::Program, "ACABA"},
        {RRSource::MIDI, "ACABB"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.source));
        Sines s;
        for (int pos : {1, 2}) {
            auto g = s.group(pos == 1 ? "A" : "B");
            g->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
            g->keySwitch->enabled = true;
            g->keySwitch->seqLength = 2;
            g->keySwitch->seqPos = std::uint8_t(pos);
            g->keySwitch->roundRobinSource = c.source;
            s.region(*g, s.wave(), {60, 0, 64, 127});
        }
        s.region(*s.group("C"), s.wave(), {67, 0, 67, 127});
        Rig rig;
        rig.install(s);
        std::string played;
        for (int key : {60, 67, 64, 60, 64}) {
            rig.send({on(key, 100)});
            rig.render();
            played += playing(rig);
            rig.q->killAllVoices();
            rig.send({off(key)});
            rig.render();
        }
        EXPECT_EQ(played, c.played);
    }
}

// A group that lays two regions over each key (a stereo pair of mono
// waves, or a sample and its noise layer) takes its turn with both: the
// group counts each note once, not once per layer.
TEST(RoundRobin, AGroupOfLayeredRegionsCountsANoteOnce) {
    for (RRSource source : {RRSource::Default, RRSource::Group}) {
        SCOPED_TRACE(int(source));
        Sines s;
        for (int pos : {1, 2}) {
            auto g = s.group(pos == 1 ? "A" : "B");
            g->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
            g->keySwitch->enabled = true;
            g->keySwitch->seqLength = 2;
            g->keySwitch->seqPos = std::uint8_t(pos);
            g->keySwitch->roundRobinSource = source;
            s.region(*g, s.wave(), {60, 0, 64, 127});
            s.region(*g, s.wave(), {60, 0, 64, 127});
        }
        Rig rig;
        rig.install(s);
        std::string played;
        for (int n = 0; n < 4; ++n) {
            rig.send({on(60, 100)});
            rig.render();
            played += playing(rig) + " ";
            rig.q->killAllVoices();
            rig.send({off(60)});
            rig.render();
        }
        EXPECT_EQ(played, "AA BB AA BB ");
    }
}

TEST(RoundRobin, AWaveMatrixAxisCountsEachKeyByTheMidiSource) {
    Sines s;
    auto matrix = KRLib::make_ref<WaveMatrix>();
    matrix->xinsert(40);
    matrix->xinsert(80);
    matrix->xaxis.roundRobinSource = RRSource::MIDI;
    std::vector<KRLib::Ref<QX::Wave>> waves{s.wave(), s.wave(), s.wave()};
    for (int c = 0; c < 3; ++c) matrix->cell(c, 0).wave(waves[std::size_t(c)]);
    s.bank.add(matrix);
    auto g = s.group();
    g->regions.push_back(KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<1>, matrix), Mapping::Mode::RAM,
                                                 std::nullopt, ZEZuvu::Midi::Bounds{}));
    Rig rig;
    rig.install(s);
    std::vector<int> columns;
    for (int key : {60, 62, 60, 60, 62}) {
        rig.send({on(key, 100)});
        rig.render();
        ASSERT_EQ(rig.sounding(), 1);
        for (int c = 0; c < 3; ++c)
            if (rig.q->voices[0].wave() == waves[std::size_t(c)].get()) columns.push_back(c);
        rig.q->killAllVoices();
        rig.send({off(key)});
        rig.render();
    }
    EXPECT_EQ(columns, (std::vector<int>{0, 0, 1, 2, 1}));
}
