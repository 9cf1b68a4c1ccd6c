// The program document: written from a program built in code, read back,
// written again byte for byte; what each element carries and what the
// reader makes of groups, sets, regions and trigger conditions.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/resourceid.h"
#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"

namespace {

using B = ZEZuvu::Midi::Bounds;
using formatsfixture::TableLoader;

// A gain whose decibel text reads back as the same number.
float db(float decibels) { return float(std::pow(10.0, double(decibels) / 20)); }

struct ProgramDocument : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    TableLoader loader;

    KRLib::Ref<QX::Wave> wave(const std::string& url, modelfixture::Note note = {}) {
        auto w = modelfixture::memoryWave(*context, note, url);
        loader.items[url] = w;
        return w;
    }
    static QX::RegionRef region(const QX::Mapping::Mapped& item, B bounds) {
        return KRLib::make_ref<QX::Region>(item, QX::Mapping::Mode::RAM, std::nullopt, bounds);
    }
    static QX::Mapping::Mapped waveItem(const KRLib::Ref<QX::Wave>& w) {
        return QX::Mapping::Mapped(std::in_place_index<QX::Mapping::WaveType>, w);
    }

    // Two sets (the second shared by two groups), three groups of which
    // one has no set and one trigger conditions, regions on two waves and
    // a wave matrix, an icon.
    KRLib::Ref<QX::Program> build() {
        auto p = KRLib::make_ref<QX::Program>(KRLib::URL("file:///docs/pad.qxprog"));
        p->name = "Pad & <Strings> \"2\"";
        p->quality = QX::Quality::High;
        p->bounds = B{24, 1, 100, 126};
        p->icon = KRLib::make_ref<QX::Icon>(KRLib::ResourceID("#icons/pad.png").url());

        auto s1 = KRLib::make_ref<QX::SoundParams>("Soft");
        s1->volume = db(-6);
        s1->pan = -0.25f;
        s1->glide = 1500;
        s1->glideMode = QX::GlideMode::All;
        s1->velocity = 0.75f;
        s1->velocityOffset = 10;
        s1->velocityMode = QX::VelMode::VelAft;
        s1->start = 20;
        s1->delay = 90000;
        s1->sends[0] = QX::Send{13, db(-6), true};
        s1->sends[2] = QX::Send{3, db(6), false};
        auto s2 = KRLib::make_ref<QX::SoundParams>("Hard");
        p->sounds = {s1, s2};

        auto a = wave("file:///docs/a.wav", modelfixture::Note{1000, 1, 60, 5, {ZEZuvu::Wave::Loop("sustain", 100, 900, 1)}});
        auto b = wave("file:///docs/b.wav", modelfixture::Note{2000, 2});
        auto m = KRLib::make_ref<QX::WaveMatrix>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/m.qxmatrix")));
        loader.items[m->url.str()] = m;

        auto g1 = KRLib::make_ref<QX::Group>(s2);
        g1->name = "Layer";
        g1->volume = 1.5f;
        g1->pan = 0.5f;
        g1->coarse = -12;
        g1->fine = 7;
        g1->scale = 50;
        g1->playMode = QX::GroupParams::PlayMode::Oneshot;
        g1->polyMode = QX::GroupParams::PolyMode::Legato;
        g1->notePrio = QX::GroupParams::NotePrio::Highest;
        g1->chokeGroup = 3;
        g1->transposer = QX::GroupParams::Transposer::Timestretch;
        g1->output = 14;
        g1->quality = QX::Quality::Offline2;
        g1->color = QX::Color(10, 20, 30, 255);
        auto m1 = region(QX::Mapping::Mapped(std::in_place_index<QX::Mapping::MatrixType>, m), B{0, 0, 35, 127});
        auto r1 = region(waveItem(a), B{36, 0, 60, 127});
        r1->fade = B{40, 0, 60, 127};
        r1->loop(0);
        r1->release(0);
        r1->root(48);
        r1->attenuation = db(-6);
        r1->pan = -1;
        r1->shift = -12;
        r1->tune = 25;
        r1->mode(QX::Mapping::Mode::Slice);
        r1->mute = true;
        g1->regions = {m1, r1};

        auto g2 = KRLib::make_ref<QX::Group>(s2);
        g2->name = "Switch";
        g2->muted = QX::Soloable::Muted::BySolo;
        g2->solo = true;
        g2->color = QX::Color(200, 100, 0, 128);
        auto k = new QX::KeySwitch;
        k->source = QX::Modulation::Source(44);
        k->rangeLo = 10;
        k->rangeHi = 20;
        k->randLo = 0.25f;
        k->randHi = 0.75f;
        k->bpmLo = 90;
        k->bpmHi = 140;
        k->seqLength = 4;
        k->seqPos = 2;
        k->keyLo = 24;
        k->keyHi = 35;
        k->keyDown = 24;
        k->keyUp = 25;
        k->keyLast = 30;
        k->keyPrev = 31;
        k->enabled = false;
        k->roundRobinSource = QX::RRSource::Program;
        g2->keySwitch = KRLib::copy_ptr<QX::KeySwitch>(k);
        g2->regions = {region(waveItem(b), B{0, 0, 127, 127}), region(waveItem(a), B{61, 64, 72, 127})};

        auto g3 = KRLib::make_ref<QX::Group>(std::string("Bare"));
        g3->color = QX::Color(0, 0, 255, 255);
        g3->regions = {region(waveItem(QX::Wave::none()), B{0, 0, 127, 127})};
        g3->soundParams = nullptr;
        p->groups = {g1, g2, g3};
        return p;
    }
};

} // namespace

TEST_F(ProgramDocument, SurvivesWriteReadWriteByteForByte) {
    auto program = build();
    const std::string first = formatsfixture::store(*program);
    auto read = formatsfixture::parseProgram(loader, first);
    const std::string second = formatsfixture::store(*read);
    EXPECT_EQ(first, second);

    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(first, QX::Kind::program, &lint), 0) << lint << first;
}

// A state's document leaves out the settings that hold what the reader
// starts each group, region, bounds and sound from; read back, it gives
// what the file's document gives, which its own form then shows.
TEST_F(ProgramDocument, AStateDocumentReadsBackAsTheFileDocument) {
    auto plain = KRLib::make_ref<QX::Program>(KRLib::URL("file:///docs/plain.qxprog"));
    auto g = KRLib::make_ref<QX::Group>(KRLib::make_ref<QX::SoundParams>("Plain"));
    g->color = QX::Color(1, 2, 3, 255);
    g->regions = {region(waveItem(wave("file:///docs/p.wav")), B{0, 0, 127, 127})};
    plain->sounds = {g->soundParams};
    plain->groups = {g};
    struct Case {
        const char* name;
        KRLib::Ref<QX::Program> program;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"built", build(), {"\n"}},
        {"plain", plain,
         {"\n", "qx:volume=", "qx:pan=", "qx:coarse=", "qx:playmode=", "qx:polymode=", "qx:playback=", "qx:noteprio=",
          "qx:choke-group=", "qx:output=", "qx:scale=", "qx:attenuation=", "qx:low-key=", "qx:high-vel=", "qx:glide="}},
    };
    for (const Case& c : cases) {
        const std::string file = formatsfixture::store(*c.program);
        const std::string state = formatsfixture::store(*c.program, QX::Builder::Form::State);
        EXPECT_LT(state.size(), file.size()) << c.name;
        for (const char* text : c.absent) EXPECT_EQ(state.find(text), std::string::npos) << c.name << ": " << text;
        auto fromFile = formatsfixture::parseProgram(loader, file);
        auto fromState = formatsfixture::parseProgram(loader, state);
        EXPECT_EQ(formatsfixture::store(*fromState), formatsfixture::store(*fromFile)) << c.name << "\n" << state;
        std::string lint;
        EXPECT_EQ(formatsfixture::xmllint(state, QX::Kind::program, &lint), 0) << c.name << lint << state;
    }
}

TEST_F(ProgramDocument, ReadsBackGroupsSetsRegionsAndConditions) {
    auto program = build();
    auto read = formatsfixture::parseProgram(loader, formatsfixture::store(*program));
    ASSERT_EQ(read->groups.size(), 3u);
    ASSERT_EQ(read->sounds.size(), 2u);
    EXPECT_EQ(read->name, program->name);
    EXPECT_EQ(read->url.str(), "file:///docs/item");
    EXPECT_EQ(read->quality, QX::Quality::High);
    EXPECT_EQ(read->bounds, program->bounds);
    ASSERT_TRUE(read->icon);
    EXPECT_TRUE(read->icon->preset());
    EXPECT_EQ(KRLib::URLDecoder::decode(read->icon->ident()), "icons/pad.png");

    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(read->sounds[i]->sameSound(*program->sounds[i])) << i;
        EXPECT_EQ(read->sounds[i]->uuid, program->sounds[i]->uuid) << "the stored identity is kept";
    }
    const QX::Group& g1 = *read->groups[0];
    const QX::Group& g2 = *read->groups[1];
    const QX::Group& g3 = *read->groups[2];
    EXPECT_EQ(static_cast<const QX::GroupParams&>(g1).name, "Layer");
    EXPECT_EQ(g1.soundParams.get(), read->sounds[1].get());
    EXPECT_EQ(g2.soundParams.get(), read->sounds[1].get()) << "a set shared by two groups stays shared";
    EXPECT_FALSE(g3.soundParams) << "a group without a set gets none";
    EXPECT_EQ(g1.output, 14);
    EXPECT_EQ(g1.chokeGroup, 3);
    EXPECT_EQ(g1.color, QX::Color(10, 20, 30, 255));
    EXPECT_EQ(g2.muted, QX::Soloable::Muted::BySolo);
    EXPECT_TRUE(g2.solo);
    ASSERT_TRUE(g2.keySwitch);
    EXPECT_TRUE(g2.keySwitch->sameValues(*program->groups[1]->keySwitch));
    EXPECT_FALSE(g1.keySwitch);

    ASSERT_EQ(g1.regions.size(), 2u);
    const QX::Region& r1 = *g1.regions[1];
    const QX::Region& o1 = *program->groups[0]->regions[1];
    EXPECT_EQ(r1.wave().get(), o1.wave().get());
    EXPECT_EQ(g1.regions[0]->matrix().get(), program->groups[0]->regions[0]->matrix().get());
    EXPECT_EQ(r1.bounds, o1.bounds);
    EXPECT_EQ(r1.fade, o1.fade);
    EXPECT_EQ(r1.loop(), 0u);
    EXPECT_EQ(r1.release(), 0u);
    EXPECT_TRUE(r1.hasRootOverride());
    EXPECT_EQ(r1.root(), 48);
    EXPECT_EQ(r1.fine(), 5);
    EXPECT_EQ(r1.shift, -12);
    EXPECT_EQ(r1.tune, 25);
    EXPECT_EQ(r1.mode(), QX::Mapping::Mode::Slice);
    EXPECT_TRUE(r1.mute);
    EXPECT_EQ(r1.attenuation, o1.attenuation);
    EXPECT_EQ(g3.regions[0]->wave().get(), QX::Wave::none().get());
    EXPECT_EQ(g2.regions[1]->fade, g2.regions[1]->bounds) << "no fade element: fades equal the bounds";
}

TEST_F(ProgramDocument, ListsEachItemOnceNumberedInOrderOfFirstUse) {
    const std::string doc = formatsfixture::store(*build());
    auto count = [&](const std::string& s) {
        std::size_t n = 0;
        for (std::size_t at = doc.find(s); at != std::string::npos; at = doc.find(s, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<qx:wave "), 2u);
    EXPECT_EQ(count("<qx:wavematrix "), 1u);
    EXPECT_NE(doc.find("<qx:wavematrix qx:id=\"1\" qx:path=\"file:///docs/m.qxmatrix\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<qx:wave qx:id=\"2\" qx:path=\"file:///docs/a.wav\" qx:fine=\"5\" qx:root=\"C4\">"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("<qx:loop qx:name=\"sustain\" qx:mode=\"Forward\" qx:start=\"100\" qx:end=\"900\"/>"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("<qx:wave qx:id=\"3\" qx:path=\"file:///docs/b.wav\"/>"), std::string::npos) << doc;
    EXPECT_EQ(count("qx:wave=\"2\""), 2u) << "both regions on a.wav name the same element";
    EXPECT_NE(doc.find("<qx:region qx:mode=\"RAM\" qx:attenuation=\"0 dB\" qx:pan=\"0%\">"), std::string::npos)
        << "a region of the none wave names nothing\n"
        << doc;
    EXPECT_NE(doc.find("<qx:switcher qx:source=\"Midi CC 7\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("qx:enabled=\"false\""), std::string::npos);
}

TEST_F(ProgramDocument, NeutralValuesAreLeftOut) {
    auto p = KRLib::make_ref<QX::Program>();
    auto g = KRLib::make_ref<QX::Group>(std::string("g"));
    g->soundParams = nullptr;
    auto w = wave("file:///docs/plain.wav");
    g->regions = {region(waveItem(w), B{})};
    g->keySwitch = KRLib::copy_ptr<QX::KeySwitch>(new QX::KeySwitch);
    g->keySwitch->enabled = true;
    p->groups = {g};
    const std::string doc = formatsfixture::store(*p);
    EXPECT_NE(doc.find("<qx:wave qx:id=\"1\" qx:path=\"file:///docs/plain.wav\"/>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("qx:soundshape="), std::string::npos);
    EXPECT_EQ(doc.find("qx:mute"), std::string::npos);
    EXPECT_EQ(doc.find("qx:solo"), std::string::npos);
    EXPECT_EQ(doc.find("qx:root="), std::string::npos);
    EXPECT_EQ(doc.find("qx:shift"), std::string::npos);
    EXPECT_EQ(doc.find("qx:loop="), std::string::npos);
    EXPECT_EQ(doc.find("<qx:fade"), std::string::npos);
    EXPECT_NE(doc.find("<qx:switcher/>"), std::string::npos) << doc;

    auto read = formatsfixture::parseProgram(loader, doc);
    ASSERT_TRUE(read->groups[0]->keySwitch);
    EXPECT_TRUE(read->groups[0]->keySwitch->enabled);
    EXPECT_EQ(read->groups[0]->keySwitch->keyLo, -1);
    EXPECT_EQ(read->groups[0]->regions[0]->loop(), QX::Mapping::npos);
}

TEST_F(ProgramDocument, ANaNTempoIsLeftOutSoTheDocumentReadsBack) {
    auto p = KRLib::make_ref<QX::Program>();
    auto w = wave("file:///docs/t.wav");
    w->info().tempo = std::nanf("");
    auto g = KRLib::make_ref<QX::Group>(std::string("g"));
    g->regions = {region(waveItem(w), B{})};
    p->groups = {g};
    const std::string doc = formatsfixture::store(*p);
    EXPECT_EQ(doc.find("tempo"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("nan"), std::string::npos) << doc;
    EXPECT_NO_THROW(formatsfixture::parseProgram(loader, doc));

    w->info().tempo = 96.5f;
    EXPECT_NE(formatsfixture::store(*p).find("qx:tempo=\"96.5 BPM\""), std::string::npos);
}

TEST_F(ProgramDocument, NamesWithCharactersXmlCannotCarryStillReadBack) {
    auto p = KRLib::make_ref<QX::Program>();
    p->name = std::string("Bell\x01\x1f") + "\t<&>\"'\n\xC3\xA9";
    auto g = KRLib::make_ref<QX::Group>(std::string("tab\there"));
    p->groups = {g};
    const std::string doc = formatsfixture::store(*p);
    auto read = formatsfixture::parseProgram(loader, doc);
    EXPECT_EQ(read->name, "Bell??\t<&>\"'\n\xC3\xA9") << "control characters become '?', the rest reads back";
    EXPECT_EQ(read->groups[0]->name, "tab\there");
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::program, &lint), 0) << lint;
}

TEST_F(ProgramDocument, AGroupWithoutASetDoesNotTakeThePreviousOne) {
    // The sets precede the groups; a group that names none has none, not
    // the set read last.
    auto p = KRLib::make_ref<QX::Program>();
    auto s = KRLib::make_ref<QX::SoundParams>("only");
    p->sounds = {s};
    auto g1 = KRLib::make_ref<QX::Group>(std::string("without"));
    g1->soundParams = nullptr;
    auto g2 = KRLib::make_ref<QX::Group>(s);
    auto g3 = KRLib::make_ref<QX::Group>(std::string("without again"));
    g3->soundParams = nullptr;
    // Deleting a program's last set leaves its groups on the placeholder.
    auto g4 = KRLib::make_ref<QX::Group>(QX::SoundParams::none());
    p->groups = {g1, g2, g3, g4};
    std::string const doc = formatsfixture::store(*p);
    auto read = formatsfixture::parseProgram(loader, doc);
    EXPECT_FALSE(read->groups[0]->soundParams);
    EXPECT_EQ(read->groups[1]->soundParams.get(), read->sounds[0].get());
    EXPECT_FALSE(read->groups[2]->soundParams);
    EXPECT_FALSE(read->groups[3]->soundParams);
    EXPECT_EQ(doc.find(QX::SoundParams::none()->uuid.str()), std::string::npos)
        << "the placeholder is named nowhere\n" << doc;
    EXPECT_EQ(formatsfixture::store(*read), doc) << "a second writing gives the same document";
}

TEST_F(ProgramDocument, SetsWithoutAnIdentityAndGroupsEachGetANewOne) {
    // A document may leave a set's identity out: each such set gets its own
    // random one, never the same as another's, and one given stays. Groups
    // are given theirs as they are read.
    auto p = KRLib::make_ref<QX::Program>();
    p->sounds = {KRLib::make_ref<QX::SoundParams>("a"), KRLib::make_ref<QX::SoundParams>("b"),
                 KRLib::make_ref<QX::SoundParams>("c")};
    p->groups = {KRLib::make_ref<QX::Group>(p->sounds[2]), KRLib::make_ref<QX::Group>(p->sounds[2])};
    const KRLib::UUID kept = p->sounds[2]->uuid;
    std::string doc = formatsfixture::store(*p);
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = doc.find("qx:id=\"");
        ASSERT_NE(at, std::string::npos);
        doc.erase(at, doc.find('"', at + 7) + 1 - at);
    }
    auto read = formatsfixture::parseProgram(loader, doc);
    ASSERT_EQ(read->sounds.size(), 3u);
    const KRLib::UUID nil(std::array<std::uint8_t, 16>{});
    EXPECT_NE(read->sounds[0]->uuid, nil);
    EXPECT_NE(read->sounds[1]->uuid, nil);
    EXPECT_NE(read->sounds[0]->uuid, read->sounds[1]->uuid);
    EXPECT_NE(read->sounds[0]->uuid, p->sounds[0]->uuid);
    EXPECT_EQ(read->sounds[2]->uuid, kept);
    ASSERT_EQ(read->groups.size(), 2u);
    EXPECT_NE(read->groups[0]->uuid, nil);
    EXPECT_NE(read->groups[1]->uuid, nil);
    EXPECT_NE(read->groups[0]->uuid, read->groups[1]->uuid);
    EXPECT_EQ(read->groups[1]->soundParams.get(), read->sounds[2].get());
}

// What a program's document says of a wave is applied over what the wave's
// file says: taking away the file's loops, root, fine tune or tempo is an
// edit the document must carry as well, or the file's come back.
TEST_F(ProgramDocument, AWaveWhoseFileValuesWereTakenAwayKeepsThemAwayThroughItsDocument) {
    const std::string url = "file:///docs/looped.wav";
    const modelfixture::Note file{1000, 1, 60, 5, {ZEZuvu::Wave::Loop("sustain", 100, 900, 1)}};
    struct Case {
        const char* what;
        void (*edit)(ZEZuvu::Wave::Info&);
        bool (*kept)(const ZEZuvu::Wave::Info&);
    };
    const Case cases[] = {
        {"no loops", [](ZEZuvu::Wave::Info& i) { i.loops.clear(); },
         [](const ZEZuvu::Wave::Info& i) { return i.loops.empty(); }},
        {"no root", [](ZEZuvu::Wave::Info& i) { i.root = -1; }, [](const ZEZuvu::Wave::Info& i) { return i.root == -1; }},
        {"no fine tune", [](ZEZuvu::Wave::Info& i) { i.fine = 0; },
         [](const ZEZuvu::Wave::Info& i) { return i.fine == 0 && i.root == 60; }},
        {"no tempo", [](ZEZuvu::Wave::Info& i) { i.tempo = 0; }, [](const ZEZuvu::Wave::Info& i) { return i.tempo == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fileWave = [&] {
            ZEZuvu::Wave::DataInfo info = modelfixture::infoOf(file);
            info.tempo = 120;
            ZEZuvu::Wave::File source(
                std::make_shared<ZEZuvu::Wave::RamSource>(info, modelfixture::sine(file.frames, file.channels)));
            return KRLib::make_ref<QX::Wave>(KRLib::URL(url), std::move(source), *context);
        };
        auto edited = fileWave();
        c.edit(edited->info());
        auto p = KRLib::make_ref<QX::Program>();
        auto g = KRLib::make_ref<QX::Group>(std::string("g"));
        g->regions = {region(waveItem(edited), B{})};
        p->groups = {g};
        const std::string doc = formatsfixture::store(*p);

        // Read again as a new project would: the wave fresh from its file.
        TableLoader fresh;
        fresh.items[url] = fileWave();
        auto read = formatsfixture::parseProgram(fresh, doc);
        const ZEZuvu::Wave::Info& info = read->groups.at(0)->regions.at(0)->wave()->info();
        EXPECT_TRUE(c.kept(info)) << doc;
        EXPECT_EQ(info, edited->info()) << doc;

        std::string lint;
        EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::program, &lint), 0) << lint << doc;
    }
}

TEST_F(ProgramDocument, ALoopsCrossfadeAndRepeatCountReadBack) {
    const std::string url = "file:///docs/faded.wav";
    auto w = wave(url, modelfixture::Note{1000, 1, 60, 0, {ZEZuvu::Wave::Loop("sustain", 100, 900, 1)}});
    ZEZuvu::Wave::Loop held("held", 200, 800, ZEZuvu::Wave::LoopBase::Forward);
    held.xfade = 64;
    held.repeat = 2;
    w->info().loops = {held, ZEZuvu::Wave::Loop("tail", 800, 1000, 3)};
    auto p = KRLib::make_ref<QX::Program>();
    auto g = KRLib::make_ref<QX::Group>(std::string("g"));
    g->regions = {region(waveItem(w), B{})};
    p->groups = {g};
    const std::string doc = formatsfixture::store(*p);

    TableLoader fresh;
    fresh.items[url] = modelfixture::memoryWave(*context, modelfixture::Note{1000, 1, 60, 0, {ZEZuvu::Wave::Loop("sustain", 100, 900, 1)}}, url);
    auto read = formatsfixture::parseProgram(fresh, doc);
    EXPECT_EQ(read->groups.at(0)->regions.at(0)->wave()->info().loops, w->info().loops) << doc;
    EXPECT_EQ(formatsfixture::store(*read), doc);
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::program, &lint), 0) << lint << doc;
}

// A group's and a region's pan, set by a fine drag between whole percents,
// read back as set, in a file and in a state; whole percents keep their
// percent text.
TEST_F(ProgramDocument, PansFinerThanAWholePercentReadBackAsSet) {
    struct Case {
        float pan;
        const char* written;
    } const cases[] = {{0.3732f, "qx:pan=\"0.3732\""}, {-0.004f, "qx:pan=\"-0.004\""}, {-0.37f, "qx:pan=\"-37%\""}};
    for (const Case& c : cases)
        for (QX::Builder::Form form : {QX::Builder::Form::File, QX::Builder::Form::State}) {
            SCOPED_TRACE(std::to_string(c.pan) + (form == QX::Builder::Form::File ? ", file" : ", state"));
            auto program = KRLib::make_ref<QX::Program>(KRLib::URL("file:///docs/pan.qxprog"));
            auto g = KRLib::make_ref<QX::Group>(KRLib::make_ref<QX::SoundParams>("Pan"));
            g->regions = {region(waveItem(wave("file:///docs/p.wav")), B{0, 0, 127, 127})};
            program->sounds = {g->soundParams};
            program->groups = {g};
            g->pan = decltype(g->pan)(c.pan);
            g->regions[0]->pan = decltype(g->regions[0]->pan)(c.pan);
            const std::string doc = formatsfixture::store(*program, form);
            auto back = formatsfixture::parseProgram(loader, doc);
            ASSERT_EQ(back->groups.size(), 1u);
            EXPECT_EQ(float(back->groups[0]->pan), c.pan) << doc;
            EXPECT_EQ(float(back->groups[0]->regions.at(0)->pan), c.pan) << doc;
            EXPECT_NE(doc.find(c.written), std::string::npos) << doc;
            EXPECT_EQ(formatsfixture::store(*back, form), doc);
        }
}
