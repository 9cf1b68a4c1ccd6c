// Groups, sound-parameter sets and programs: defaults, equality by value
// and by identity, copies that share and clones that do not, merging of
// duplicates, and change tracking through the parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sampler/model.h"
#include "tests/sampler/modelfixture.h"

namespace {

using B = ZEZuvu::Midi::Bounds;

// gtest builds a new fixture for each test, so waves made through this context are not carried
// from one test to the next.
struct ProgramTest : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();

    // Makes a region that covers one key at velocities 0 to 127. The bounds are given as low key,
    // low velocity, high key, high velocity, so the key appears twice. Tests later read lowKey as
    // a label that tells which group a region came from.
    QX::RegionRef region(int key) {
        auto w = modelfixture::memoryWave(*context, modelfixture::Note{100, 1, std::int8_t(key)});
        return KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<QX::Mapping::WaveType>, w),
                                           QX::Mapping::Mode::RAM, std::nullopt,
                                           B{std::int8_t(key), 0, std::int8_t(key), 127});
    }
    // A program of `n` groups, each with its own set and one region.
    KRLib::Ref<QX::Program> program(int n) {
        auto p = KRLib::make_ref<QX::Program>();
        for (int i = 0; i < n; ++i) {
            // The sets differ only in this name and the groups only in their set and region, so
            // simplify() can fold a fresh program of any size into one set and one group. Tests
            // that expect groups to stay apart must add a difference.
            auto s = KRLib::make_ref<QX::SoundParams>("sound " + std::to_string(i));
            auto g = KRLib::make_ref<QX::Group>(s);
            g->regions.push_back(region(60 + i));
            // The same set is held by the list and by its group. The clone and simplify tests
            // check that the two still point to one object afterwards.
            p->sounds.push_back(s);
            p->groups.push_back(g);
        }
        return p;
    }
};

TEST_F(ProgramTest, ANewGroupHasTheDocumentedDefaults) {
    auto s = KRLib::make_ref<QX::SoundParams>("s");
    QX::Group g(s);
    EXPECT_EQ(g.volume, 1.0f);
    EXPECT_EQ(g.pan, 0.0f);
    EXPECT_EQ(g.coarse, 0);
    EXPECT_EQ(g.fine, 0);
    EXPECT_EQ(g.scale, 100);
    EXPECT_EQ(g.playMode, QX::GroupParams::PlayMode::Normal);
    EXPECT_EQ(g.polyMode, QX::GroupParams::PolyMode::Poly);
    EXPECT_EQ(g.notePrio, QX::GroupParams::NotePrio::Last);
    EXPECT_EQ(g.chokeGroup, 0);
    EXPECT_EQ(g.transposer, QX::GroupParams::Transposer::Resample);
    EXPECT_EQ(g.output, -1);
    EXPECT_EQ(g.quality, QX::Quality::Default);
    EXPECT_EQ(g.color, KRUi::Color::Blue);
    EXPECT_FALSE(g.keySwitch);
    EXPECT_TRUE(g.empty());
    EXPECT_TRUE(g.name.empty());
    EXPECT_EQ(g.soundParams.get(), s.get());
    // Two groups made from the same set still get different uuids.
    EXPECT_NE(QX::Group(s).uuid, g.uuid);
    EXPECT_EQ(QX::Group::none()->soundParams.get(), QX::SoundParams::none().get());

    QX::KeySwitch k;
    EXPECT_FALSE(k.enabled);
    // -1 stands for no key, because 0 is a playable MIDI key.
    for (std::int8_t key : {k.keyLo, k.keyHi, k.keyDown, k.keyUp, k.keyLast, k.keyPrev}) EXPECT_EQ(key, -1);
    EXPECT_EQ(k.rangeLo + k.rangeHi + k.randLo + k.randHi + k.bpmLo + k.bpmHi + k.seqLength + k.seqPos, 0);
}

TEST_F(ProgramTest, GroupCopiesShareRegionsAndDuplicateTriggerConditions) {
    auto s = KRLib::make_ref<QX::SoundParams>("s");
    QX::Group g(s);
    g.regions.push_back(region(60));
    QX::Group copy(g);
    EXPECT_TRUE(copy == g);
    // Copying a group copies the list of regions but not the regions, so an edit to a region shows
    // in both groups. clone() below is the way to separate them.
    EXPECT_EQ(copy.regions[0].get(), g.regions[0].get());
    copy.sequenceCounter = 9;
    EXPECT_TRUE(copy == g) << "run-time state";
    copy.transposer = QX::GroupParams::Transposer::Timestretch;
    EXPECT_FALSE(copy == g);

    // From here on copies of g are no longer equal to it. The key switch is duplicated with each
    // copy and equality compares its pointer, so sameValues() is needed to see that the contents
    // agree.
    g.keySwitch = KRLib::make_copy_ptr<QX::KeySwitch>();
    g.keySwitch->keyDown = 36;
    QX::Group conditioned(g);
    ASSERT_TRUE(conditioned.keySwitch);
    EXPECT_NE(conditioned.keySwitch.get(), g.keySwitch.get());
    EXPECT_TRUE(conditioned.keySwitch->sameValues(*g.keySwitch));
    EXPECT_FALSE(conditioned == g) << "conditions compare by identity";

    // clone() goes deeper than a copy but not all the way: the regions are new, while the uuid and
    // the sound set stay those of g. Moving the clone's low key to 10 leaves the original at 60.
    QX::Group clone = g.clone();
    EXPECT_EQ(clone.uuid, g.uuid);
    EXPECT_EQ(clone.soundParams.get(), s.get());
    EXPECT_NE(clone.regions[0].get(), g.regions[0].get());
    clone.regions[0]->update_low_key(10);
    EXPECT_EQ(g.regions[0]->bounds.lowKey, 60);
}

TEST_F(ProgramTest, GroupModifiedFollowsItsRegions) {
    QX::Group g(QX::SoundParams::none());
    g.regions.push_back(region(60));
    g.reset();
    EXPECT_FALSE(g.modified());
    // Only the region is touched, so the group has to ask its regions when it answers modified().
    g.regions[0]->touch();
    EXPECT_TRUE(g.modified());
    // reset() must reach the regions as well, otherwise the touched region would keep the group
    // modified.
    g.reset();
    EXPECT_FALSE(g.modified());
    // The usage of a group counts itself and its regions; the wave behind the region is not part
    // of the sum.
    EXPECT_EQ(g.usage(), sizeof(QX::Group) + sizeof(QX::Region));
}

TEST_F(ProgramTest, SoundSetsCompareEverySettingAndCopiesKeepTheirIdentity) {
    QX::SoundParams a("pad");
    EXPECT_EQ(a.volume, 1.0f);
    EXPECT_EQ(a.velocity, 1.0f);
    EXPECT_EQ(a.glideMode, QX::GlideMode::Held);
    EXPECT_EQ(a.velocityMode, QX::VelMode::VelOnly);
    for (const QX::Send& s : a.sends) EXPECT_EQ(s, QX::Send{});
    QX::SoundParams b(a);
    // A copied set keeps the uuid, unlike a newly made one, so the uuid alone does not tell a copy
    // from its source.
    EXPECT_EQ(b.uuid, a.uuid);
    EXPECT_TRUE(b.sameSound(a));
    b.sends[2].preFader = true;
    EXPECT_FALSE(b.sameSound(a));
    QX::SoundParams c(a);
    // sameSound() counts the name, whereas simplify() merges sets whose names differ. The two
    // comparisons are not interchangeable.
    c.name = "other";
    EXPECT_FALSE(c.sameSound(a));
    a.touch();
    // The modified state travels with the copy, so copying an edited set does not hide the edit.
    QX::SoundParams d(a);
    EXPECT_TRUE(d.modified());
    EXPECT_EQ(QX::SoundParams::none()->name, "<none>");
}

TEST_F(ProgramTest, ANewProgramIsEmptyAndEqualToAnotherOfTheSameName) {
    QX::Program a(KRLib::URL("mem:///a.qxprog")), b(KRLib::URL("mem:///a.qxprog"));
    EXPECT_EQ(a.bounds, B{});
    EXPECT_EQ(a.quality, QX::Quality::Default);
    EXPECT_FALSE(a.icon);
    EXPECT_TRUE(a.sounds.empty());
    EXPECT_TRUE(a == b);
    auto g = KRLib::make_ref<QX::Group>(QX::SoundParams::none());
    a.groups.push_back(g);
    // This group is a copy with the same values but another address. Programs compare their groups
    // by pointer, which is why a and b stop being equal here.
    b.groups.push_back(KRLib::make_ref<QX::Group>(*g));
    EXPECT_FALSE(a == b) << "equal but distinct groups";
    // Copying a program copies the pointers to its groups, so the copy is equal and shares its
    // parts with a.
    QX::Program copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_TRUE(copy.shares(a));
}

TEST_F(ProgramTest, CloneOwnsItsSetsGroupsAndRegions) {
    auto p = program(2);
    p->groups.push_back(KRLib::make_ref<QX::Group>(QX::SoundParams::none())); // a set outside the list
    QX::Program clone = p->clone();
    ASSERT_EQ(clone.groups.size(), 3u);
    // Only the first two groups have a set from the list and a region; the third is checked on its
    // own below.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(clone.sounds[i].get(), p->sounds[i].get());
        EXPECT_EQ(clone.sounds[i]->uuid, p->sounds[i]->uuid);
        // The cloned group must point at the cloned set. If it kept the original's, changing
        // clone.sounds[0] would have no effect on the clone's own group.
        EXPECT_EQ(clone.groups[i]->soundParams.get(), clone.sounds[i].get());
        EXPECT_NE(clone.groups[i]->regions[0].get(), p->groups[i]->regions[0].get());
        // Waves stay shared between a program and its clone, so cloning does not duplicate sample
        // data.
        EXPECT_EQ(clone.groups[i]->regions[0]->wave().get(), p->groups[i]->regions[0]->wave().get());
    }
    // A set that is not in the program's list has no clone to be redirected to, so the group keeps
    // the pointer it had.
    EXPECT_EQ(clone.groups[2]->soundParams.get(), QX::SoundParams::none().get());
    clone.sounds[0]->volume = 0.5f;
    EXPECT_EQ(p->sounds[0]->volume, 1.0f);
    clone.groups[0]->regions[0]->mute = true;
    EXPECT_FALSE(p->groups[0]->regions[0]->mute) << "editing the clone leaves the original alone";
    // The qualified call asks only the program's own change record. The groups are asked one by
    // one in the next line.
    EXPECT_FALSE(clone.KRLib::ModCounted::modified());
    for (const auto& g : clone.groups) EXPECT_FALSE(g->modified());
}

TEST_F(ProgramTest, SimplifyMergesSetsEqualButForTheirNamesThenEqualGroups) {
    auto p = program(3);
    // Neither a name nor a colour keeps groups apart; both are lost when the group is merged into
    // the first.
    p->groups[1]->name = "b";
    p->groups[2]->color = KRUi::Color::Red;
    // The sets have to be merged before the groups: each group starts with a set of its own, and
    // only when all three point to "sound 0" are the groups equal.
    p->simplify();
    ASSERT_EQ(p->sounds.size(), 1u);
    EXPECT_EQ(p->sounds[0]->name, "sound 0");
    ASSERT_EQ(p->groups.size(), 1u);
    EXPECT_EQ(p->groups[0]->regions.size(), 3u);
    // Regions are appended in group order, so the third one is key 60 + 2 = 62.
    EXPECT_EQ(p->groups[0]->regions[2]->bounds.lowKey, 62);

    auto q = program(2);
    // The conditions are all defaults, and still the group is kept. The sets merge as before,
    // leaving one set used by two groups.
    q->groups[1]->keySwitch = KRLib::make_copy_ptr<QX::KeySwitch>();
    q->simplify();
    EXPECT_EQ(q->sounds.size(), 1u);
    EXPECT_EQ(q->groups.size(), 2u) << "groups with trigger conditions never merge";
}

// A muted or soloed group merged into a plain one would sound its regions
// (or silence the others') where the player switched them off.
TEST_F(ProgramTest, SimplifyKeepsGroupsOfAnotherMuteOrSoloApart) {
    struct Case {
        QX::Soloable::Muted muted;
        bool solo;
    } const cases[] = {{QX::Soloable::Muted::True, false}, {QX::Soloable::Muted::BySolo, false},
                       {QX::Soloable::Muted::False, true}};
    // The odd group sits in the middle on purpose. Groups 0 and 2 merge past it, giving two
    // regions, while group 1 keeps its state and its single region at key 61.
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.muted) * 10 + int(c.solo));
        auto p = program(3);
        p->groups[1]->muted = c.muted;
        p->groups[1]->solo = c.solo;
        p->simplify();
        ASSERT_EQ(p->groups.size(), 2u);
        EXPECT_EQ(p->groups[0]->regions.size(), 2u);
        EXPECT_EQ(p->groups[1]->muted, c.muted);
        EXPECT_EQ(p->groups[1]->solo, c.solo);
        ASSERT_EQ(p->groups[1]->regions.size(), 1u);
        EXPECT_EQ(p->groups[1]->regions[0]->bounds.lowKey, 61);
    }
}

TEST_F(ProgramTest, SimplifyMergesEachIntoTheFirstOfItsKindAmongDistinctOnes) {
    // Sets of three kinds, interleaved; the third differs from the first
    // only in a modulator, which no cheap key sees.
    enum Kind { A, B, C };
    // Kind A is at positions 0, 2 and 5, B at 1 and 4, C at 3 and 6. With keys counted from 60,
    // the merged groups must hold 60, 62, 65, then 61, 64, then 63, 66.
    const Kind kinds[] = {A, B, A, C, B, A, C};
    auto p = program(7);
    for (std::size_t i = 0; i < 7; ++i) {
        if (kinds[i] == B) p->sounds[i]->volume = 0.5f;
        if (kinds[i] == C) p->sounds[i]->lfo[1].sync = QX::Sync::Voice;
    }
    // Taken before simplify(), while the indices still match the order of kinds: 0, 1 and 3 are
    // where A, B and C first appear.
    QX::SoundParams* const first[] = {p->sounds[0].get(), p->sounds[1].get(), p->sounds[3].get()};
    // Group 5 is of kind A and must still end up in the first group in spite of its new name,
    // which is why 65 is expected there.
    p->groups[5]->name = "renamed";
    p->simplify();
    ASSERT_EQ(p->sounds.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(p->sounds[k].get(), first[k]) << "the first of each kind stays, in order";
    ASSERT_EQ(p->groups.size(), 3u);
    const std::vector<int> keys[] = {{60, 62, 65}, {61, 64}, {63, 66}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p->groups[k]->soundParams.get(), first[k]);
        std::vector<int> got;
        for (const auto& r : p->groups[k]->regions) got.push_back(r->bounds.lowKey);
        EXPECT_EQ(got, keys[k]) << "regions in the order of their groups";
    }
}

TEST_F(ProgramTest, UniqueFindsEqualSetsAndGroupsOrAddsCopies) {
    auto p = program(1);
    QX::SoundParams same(*p->sounds[0]);
    EXPECT_EQ(p->unique(same).get(), p->sounds[0].get());
    QX::SoundParams other("else");
    // No listed set equals this one, so it is added to the program, and the result carries the
    // uuid of the set passed in.
    auto added = p->unique(other);
    EXPECT_EQ(p->sounds.size(), 2u);
    EXPECT_EQ(added->uuid, other.uuid);

    QX::Group likeFirst(*p->groups[0]);
    likeFirst.regions = {region(70)};
    // Groups are matched without looking at their regions. The regions of the group passed in are
    // then appended to the match, so the one at key 70 joins the one at key 60.
    EXPECT_EQ(p->unique(likeFirst).get(), p->groups[0].get());
    EXPECT_EQ(p->groups[0]->regions.size(), 2u);
    QX::Group different(QX::SoundParams::none());
    p->unique(different);
    EXPECT_EQ(p->groups.size(), 2u);
}

// A group of the program asked for again is that group as it is: its
// regions are not appended to themselves.
TEST_F(ProgramTest, UniqueOfAListedGroupKeepsItsRegionsOnce) {
    auto p = program(1);
    const QX::GroupRef g = p->groups[0];
    g->regions.push_back(region(70));
    // A copy of the list, not a reference, since the list itself might be what changes.
    const std::vector<QX::RegionRef> before = g->regions;
    // Here the argument and the match are the same object. Appending as for any other match would
    // turn two regions into four, while reading from the vector that grows.
    EXPECT_EQ(p->unique(*g).get(), g.get());
    EXPECT_EQ(g->regions, before);
    EXPECT_EQ(p->groups.size(), 1u);
}

TEST_F(ProgramTest, ModifiedAsksGroupsAndSetsUnderItsOwnRecord) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "p.qxprog", "saved");
    auto p = program(1);
    p->update(KRLib::FS::Filename((dir / "p.qxprog").string()), std::string("p"));
    auto wave = p->groups[0]->regions[0]->wave();
    wave->info().root = 30;
    // Records the wave's present state, root 30, for this program. Later answers compare the wave
    // with that record.
    wave->mapped_to(*p);
    p->reset();
    EXPECT_FALSE(p->modified()) << "the wave matches what the program recorded";
    p->sounds[0]->touch();
    EXPECT_TRUE(p->modified());
    p->reset();
    EXPECT_FALSE(p->modified());
    // Nothing in the program is touched; the wave's root of 31 just no longer fits the recorded
    // 30. Mapping it again below records 31 and settles the difference.
    wave->info().root = 31;
    EXPECT_TRUE(p->modified()) << "a wave edited after the program was mapped";
    // Asking modified() must leave no mapper current behind it.
    EXPECT_EQ(QX::WaveMapper::current(), nullptr);
    wave->mapped_to(*p);
    EXPECT_FALSE(p->modified());
    EXPECT_FALSE(QX::Program::none()->modified());
    // The none program is shared, so a touch must not make it count as modified.
    QX::Program::none()->touch();
    EXPECT_FALSE(QX::Program::none()->modified());
    QX::Program::none()->reset();
    EXPECT_GT(p->usage(), sizeof(QX::Program));
}

// A black RGB PNG of width by height pixels whose header claims another
// size, written by Python's zlib.
void writePng(const std::filesystem::path& path, int width, int height, int claimedWidth, int claimedHeight) {
    // The claimed size goes only into the header, while the rows use the real one: a zero filter
    // byte and three bytes per pixel. The checksums are correct, so a refusal can only come from
    // the sizes. ASSERT_EQ leaves just this helper; the calling test goes on.
    ASSERT_EQ(qxtest::runCommand({"python3", "-c",
                                  "import struct,sys,zlib\n"
                                  "w,h,cw,ch=map(int,sys.argv[2:6])\n"
                                  "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                                  "raw=b''.join(b'\\0'+bytes(3*w) for _ in range(h))\n"
                                  "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',cw,ch,8,2,0,0,0))"
                                  "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))",
                                  path.string(), std::to_string(width), std::to_string(height),
                                  std::to_string(claimedWidth), std::to_string(claimedHeight)}),
              0);
}

TEST(Icon, FilesShowTheirPictureWhenFirstAskedAndBuiltInIconsAreNamedByTheirResource) {
    // The part after the # becomes the identifier, and such an icon carries no bitmap of its own.
    QX::Icon builtin(KRLib::URL("res:#piano.png"));
    EXPECT_TRUE(builtin.preset());
    EXPECT_EQ(builtin.ident(), "piano.png");
    EXPECT_FALSE(builtin.bitmap());
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "broken.png", "not a picture");
    QX::Icon broken(modelfixture::urlOf(dir / "broken.png"));
    EXPECT_FALSE(broken.preset());
    EXPECT_FALSE(broken.bitmap()) << "an unreadable file leaves no bitmap and no error";

    // Made before its file exists: nothing is read until the picture shows.
    QX::Icon later(modelfixture::urlOf(dir / "later.png"));
    // The icon above was made while this file did not exist, so a picture now proves that reading
    // waits for the first request. Unequal sides would reveal swapped width and height.
    writePng(dir / "later.png", 5, 7, 5, 7);
    ASSERT_TRUE(later.bitmap());
    EXPECT_EQ(later.bitmap()->size(), KRUi::Point(5, 7));
    // The file now holds another picture, but the icon keeps the 5 by 7 bitmap it has already
    // decoded.
    writePng(dir / "later.png", 2, 2, 2, 2);
    EXPECT_EQ(later.bitmap()->size(), KRUi::Point(5, 7)) << "decoded once";

    // A small file whose header claims 8192 by 8192 pixels is refused
    // before a surface is made for it.
    writePng(dir / "bomb.png", 8, 8, 8192, 8192);
    // The data is 8 rows of 25 bytes, but at four bytes a pixel the claimed size would ask for 256
    // MiB.
    QX::Icon bomb(modelfixture::urlOf(dir / "bomb.png"));
    EXPECT_FALSE(bomb.bitmap());
}

} // namespace
