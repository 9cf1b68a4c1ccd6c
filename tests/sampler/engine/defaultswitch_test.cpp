// A key-switched program sounds before any switch key is played: its
// default switch counts as the last one played until a key of the switch
// range is.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

namespace {

std::vector<std::string> defaultSwitchGroups(Rig& rig) {
    std::vector<std::string> names;
    for (auto const& v : rig.q->voices)
        if (v.active()) names.push_back(v.playing().group->name);
    return names;
}

GroupRef switchedGroup(Sines& s, const std::string& name, int last, int byDefault) {
    auto g = s.group(name);
    g->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
    g->keySwitch->enabled = true;
    g->keySwitch->keyLo = 24;
    g->keySwitch->keyHi = 26;
    g->keySwitch->keyLast = std::int8_t(last);
    g->keySwitch->keyDefault = std::int8_t(byDefault);
    s.region(*g, s.wave(), {36, 0, 127, 127});
    return g;
}

} // namespace

TEST(DefaultSwitch, TheDefaultSwitchPlaysUntilASwitchKeyIs) {
    Sines s;
    switchedGroup(s, "sustain", 24, 25);
    switchedGroup(s, "staccato", 25, 25);
    Rig rig;
    rig.install(s);
    auto play = [&](std::initializer_list<MidiEvent> events) {
        rig.send(events);
        rig.render();
        auto groups = defaultSwitchGroups(rig);
        rig.q->killAllVoices();
        rig.send({off(60)});
        rig.render();
        return groups;
    };
    EXPECT_EQ(play({on(60, 100)}), (std::vector<std::string>{"staccato"}));
    EXPECT_EQ(play({on(24, 100), off(24, 10), on(60, 100, 20)}), (std::vector<std::string>{"sustain"}));
    // A key outside the switch range changes nothing.
    EXPECT_EQ(play({on(30, 100), off(30, 10), on(60, 100, 20)}), (std::vector<std::string>{"sustain"}));
}

TEST(DefaultSwitch, WithoutADefaultASwitchedGroupWaitsForItsKey) {
    Sines s;
    switchedGroup(s, "sustain", 24, -1);
    Rig rig;
    rig.install(s);
    rig.send({on(60, 100)});
    rig.render();
    EXPECT_TRUE(defaultSwitchGroups(rig).empty());
}
