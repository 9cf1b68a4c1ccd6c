// A whole bank as the state container stores it: the bank document and the
// documents of its performances, programs and wave matrix, read back
// through a loader that reads each referenced document, and written again
// byte for byte.
#include <gtest/gtest.h>

#include "sampler/formats/mappednames.h"
#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"

namespace {

using B = ZEZuvu::Midi::Bounds;

// Reads the document stored under a reference the first time it is asked
// for, and hands out that item from then on.
class DocumentTable : public formatsfixture::TableLoader {
public:
    // Items already known are served first, so a document is parsed once and later references
    // share its object. A reference found in neither table goes to the base loader as it is.
    QX::LoadResult load(QX::Bank::Item kind, const std::string& reference) override {
        if (!items.count(reference))
            if (auto doc = documents.find(reference); doc != documents.end()) {
                KRLib::IO::ByteInStream in(doc->second.data(), doc->second.size());
                // The parser gets this loader, so references inside the document come back into
                // load(): a performance pulls in its programs, and a program its matrix and waves.
                // The entry is assigned only after the parse has returned, so a parse that throws
                // leaves no half-read item behind.
                items[reference] = QX::Parser(*this).parse(kind, ZEZuvu::SoundItem(KRLib::URL(reference)), in);
            }
        return TableLoader::load(kind, reference);
    }
    // Keyed by URL text and filled through keep() before the bank is parsed.
    std::map<std::string, std::string> documents;
};

struct WholeBank : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    DocumentTable loader;

    template <class Item>
    void keep(const KRLib::Ref<Item>& item) {
        // The text is a snapshot: changes made to the item afterwards do not reach the stored
        // document, so an item has to be complete when it is kept.
        loader.documents[item->url.str()] = formatsfixture::store(*item);
    }
    static QX::RegionRef region(QX::Mapping::Mapped item, B bounds) {
        return KRLib::make_ref<QX::Region>(std::move(item), QX::Mapping::Mode::RAM, std::nullopt, bounds);
    }

    QX::ProgramRef program(const std::string& url, QX::Mapping::Mapped item, QX::KeySwitch conditions) {
        auto p = KRLib::make_ref<QX::Program>(KRLib::URL(url));
        p->name = url.substr(url.rfind('/') + 1);
        auto sound = KRLib::make_ref<QX::SoundParams>("Sound");
        sound->filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
        // Both groups use this one sound, so its uuid is what the controller and automation keys
        // of the test refer to.
        p->sounds = {sound};
        auto g = KRLib::make_ref<QX::Group>(sound);
        g->name = "Switched";
        g->color = QX::Color(1, 2, 3, 255);
        // The group owns its own copy of the conditions; the caller's KeySwitch can be changed or
        // reused without affecting it.
        g->keySwitch = KRLib::copy_ptr<QX::KeySwitch>(new QX::KeySwitch(conditions));
        g->regions = {region(std::move(item), B{0, 0, 127, 127})};
        auto plain = KRLib::make_ref<QX::Group>(sound);
        plain->color = QX::Color(4, 5, 6, 255);
        // The second group has neither regions nor a key switch, so a group that is nearly empty
        // must survive the round trip as well.
        p->groups = {g, plain};
        return p;
    }

    // Keeps the two directions of a table in step: byKey leads from a parameter to its control,
    // byControl from a control to its binding. Automation passes no filter, controllers pass one,
    // hence the parameter pack.
    template <class Table, class... Filter>
    static void assign(Table& table, QX::mapping_key key, typename decltype(Table::byKey)::mapped_type control,
                       Filter... filter) {
        table.byKey[key] = control;
        // The binding is made with a null parameter reference; the key, an owner's uuid and a pin
        // number, is what identifies the target.
        table.byControl.emplace(control, typename Table::Binding(key, KRLib::Ref<ZEZuvu::Parameter>(), filter...));
    }
};

} // namespace

TEST_F(WholeBank, SurvivesWriteReadWriteWithEveryDocumentItHolds) {
    auto w1 = modelfixture::memoryWave(*context, modelfixture::Note{800, 1, 60}, "file:///docs/w1.wav");
    auto w2 = modelfixture::memoryWave(*context, modelfixture::Note{900, 2, 64}, "file:///docs/w2.wav");
    // The waves go in as finished items. They have no stored document, so load() must find them
    // here.
    loader.items[w1->url.str()] = w1;
    loader.items[w2->url.str()] = w2;

    auto matrix = KRLib::make_ref<QX::WaveMatrix>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/m.qxmatrix")));
    matrix->name = "Grid";
    matrix->xaxis.source = QX::Modulation::Source::Vel;
    matrix->xinsert(64);
    matrix->cell(0, 0).wave(w1);
    matrix->cell(1, 0).wave(w2);

    // The three sets divide the conditions among the programs: keys here, a random range with a
    // controller range in chance, speed and sequence position in tempo. The last leaves enabled at
    // its default, so conditions are also tested without it being switched on.
    QX::KeySwitch keys;
    keys.enabled = true;
    keys.keyLo = 24, keys.keyHi = 30, keys.keyDown = 25, keys.keyUp = 26, keys.keyLast = 27, keys.keyPrev = 28;
    keys.roundRobinSource = QX::RRSource::Program;
    QX::KeySwitch chance;
    chance.enabled = true;
    chance.randLo = 0.25f, chance.randHi = 0.5f;
    chance.source = QX::Modulation::midi_cc(1);
    chance.rangeLo = 10, chance.rangeHi = 90;
    QX::KeySwitch tempo;
    tempo.bpmLo = 80, tempo.bpmHi = 140;
    tempo.seqLength = 4, tempo.seqPos = 2;
    // The alternative is picked by index, not deduced from the argument; p2 uses the matrix index
    // in the same way, so both kinds of mapped item are covered.
    auto waveOf = [](const KRLib::Ref<QX::Wave>& w) {
        return QX::Mapping::Mapped(std::in_place_index<QX::Mapping::WaveType>, w);
    };
    auto p1 = program("file:///docs/p1.qxprog", waveOf(w1), keys);
    auto p2 = program("file:///docs/p2.qxprog", QX::Mapping::Mapped(std::in_place_index<QX::Mapping::MatrixType>, matrix), chance);
    auto p3 = program("file:///docs/p3.qxprog", waveOf(w2), tempo);
    // A reference, so the assignment below changes the insert inside p1's sound. The type is set
    // before the parameters, and the same reference gives the expected value after reading.
    QX::Insert& insert = p1->sounds[0]->insert;
    insert = QX::Insert::Type::Chorus;
    insert.param1().normalized(0.25);
    insert.param2().normalized(0.5);
    p3->sounds[0]->insert = QX::Insert::Type::Gloubi;

    auto f1 = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/f1.qxperf")));
    f1->name = "First";
    auto s1 = KRLib::make_ref<QX::ProgramSlot>(0, p1, 0);
    s1->sends[1] = QX::Send{12, 0.5f, true};
    s1->arps.on = true;
    s1->arps.patterns[3].mode.value(ZEZuvu::FX::Arpeggiator::Random);
    s1->arps.patterns[3].size = decltype(s1->arps.patterns[3].size)(8);
    s1->color = QX::Color(10, 10, 10, 255);
    auto s2 = KRLib::make_ref<QX::ProgramSlot>(1, p2, 1);
    s2->color = QX::Color(20, 20, 20, 255);
    f1->slots = {s1, s2};
    // The filter ties this controller to slot s1; the next line uses NoSlot instead, so both forms
    // of the filter are written and read.
    assign(f1->controllers, QX::mapping_key{p1->sounds[0]->uuid, 7}, std::uint8_t(74), QX::ControllerFilter(QX::SlotFilter{s1->uuid}));
    assign(f1->controllers, QX::mapping_key{p2->sounds[0]->uuid, 0}, std::uint8_t(7), QX::ControllerFilter(QX::SlotFilter{QX::NoSlot}));
    assign(f1->automation, QX::mapping_key{p2->sounds[0]->uuid, 1}, 5);
    // Here the key names the slot, not a sound, and the pin comes from MappedPin: slots, sounds
    // and effects all share one key type.
    assign(f1->automation, QX::mapping_key{s2->uuid, QX::MappedPin::Volume}, 6);
    QX::Effect& delay = f1->effects[0];
    delay = QX::Effect::Type::Delay;
    delay.bypass = true;
    delay.output = 1;
    delay.param(7).normalized(0.5);
    assign(f1->controllers, QX::mapping_key{delay.uuid, 7}, std::uint8_t(12), QX::ControllerFilter(QX::SlotFilter{QX::NoSlot}));
    assign(f1->automation, QX::mapping_key{delay.uuid, 2}, 20);

    auto f2 = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/f2.qxperf")));
    f2->name = "Second";
    auto s3 = KRLib::make_ref<QX::ProgramSlot>(2, p3, 3);
    s3->color = QX::Color(30, 30, 30, 255);
    // p1 already sits in the first performance. Using it here as well makes two documents refer to
    // one program.
    f2->slots = {s3, KRLib::make_ref<QX::ProgramSlot>(3, p1, 0)};
    f2->slots[1]->color = QX::Color(40, 40, 40, 255);
    assign(f2->automation, QX::mapping_key{p3->sounds[0]->uuid, 51}, 9);
    assign(f2->controllers, QX::mapping_key{s3->uuid, QX::MappedPin::Pan}, std::uint8_t(10), QX::ControllerFilter(QX::SlotFilter{s3->uuid}));
    f2->effects[5] = QX::Effect::Type::Reverb;
    f2->effects[5].mute = true;
    f2->effects[2] = QX::Effect::Type::Equalizer;

    QX::Bank bank;
    bank.xctrl[2] = QX::XControl{11, 0};
    bank.automationOffsets[9] = 0.75f;
    bank.outputs = {ZEZuvu::BusMode::Stereo, ZEZuvu::BusMode::Stereo};
    bank.waves = {w1, w2};
    bank.matrices = {matrix};
    bank.programs = {p1, p2, p3};
    bank.performances = {f1, f2};
    // The second performance, so that a reader which simply took the first as current would be
    // noticed.
    bank.current = f2;
    // Kept only now that every edit is done. The order of these calls does not matter, because the
    // loader parses a document when it is first asked for.
    keep(matrix);
    keep(p1), keep(p2), keep(p3);
    keep(f1), keep(f2);
    const std::string first = formatsfixture::store(bank);

    formatsfixture::parseBank(loader, first);
    const QX::Bank& read = loader.bank();
    EXPECT_EQ(formatsfixture::store(read), first);
    // ASSERT, because the lines below index into these lists and must not run past their ends.
    ASSERT_EQ(read.performances.size(), 2u);
    ASSERT_EQ(read.programs.size(), 3u);
    ASSERT_EQ(read.matrices.size(), 1u);
    EXPECT_EQ(formatsfixture::store(*read.matrices[0]), loader.documents["file:///docs/m.qxmatrix"]);
    // Matched by URL, not by position. A URL without a stored document would yield an empty string
    // here and fail the comparison.
    for (const auto& p : read.programs) EXPECT_EQ(formatsfixture::store(*p), loader.documents[p->url.str()]) << p->url.str();
    for (const auto& p : read.performances) EXPECT_EQ(formatsfixture::store(*p), loader.documents[p->url.str()]) << p->url.str();

    // Pointer equality: the current performance must be the object in the list, not a second copy
    // read from the same document.
    EXPECT_EQ(read.current.get(), read.performances[1].get());
    EXPECT_EQ(read.current->name, "Second");
    EXPECT_EQ(read.xctrl, bank.xctrl);
    const QX::Performance& g1 = *read.performances[0];
    EXPECT_EQ(g1.slots[0]->program.get(), read.programs[0].get()) << "one program object, however often it is named";
    // The key is built from the uuid of the original sound, so the lookup succeeds only if
    // identities are kept in the documents; at() throws when the key is missing.
    EXPECT_EQ(g1.controllers.byKey.at(QX::mapping_key{p1->sounds[0]->uuid, 7}), 74);
    EXPECT_EQ(g1.automation.byKey.at(QX::mapping_key{g1.slots[1]->uuid, QX::MappedPin::Volume}), 6);
    EXPECT_EQ(read.performances[1]->automation.byKey.at(QX::mapping_key{p3->sounds[0]->uuid, 51}), 9);
    const QX::Effect& readDelay = g1.effects[0];
    EXPECT_EQ(readDelay.type(), QX::Effect::Type::Delay);
    // Compared by text, so a difference too small to show in the written form does not count.
    EXPECT_EQ(QX::text_param(readDelay.param(7)), QX::text_param(delay.param(7)));
    EXPECT_TRUE(readDelay.bypass);
    EXPECT_EQ(g1.controllers.byKey.at(QX::mapping_key{readDelay.uuid, 7}), 12);
    EXPECT_EQ(g1.automation.byKey.at(QX::mapping_key{readDelay.uuid, 2}), 20);
    EXPECT_TRUE(read.performances[1]->effects[5].mute);
    EXPECT_EQ(read.performances[1]->effects[2].type(), QX::Effect::Type::Equalizer);
    EXPECT_EQ(QX::text_param(read.programs[0]->sounds[0]->insert.param2()), QX::text_param(insert.param2()));
    EXPECT_EQ(read.programs[2]->sounds[0]->insert.type(), QX::Insert::Type::Gloubi);
    // Program 1 is p2, and its first group carries the chance conditions.
    const QX::KeySwitch& back = *read.programs[1]->groups[0]->keySwitch;
    EXPECT_FLOAT_EQ(back.randHi, 0.5f);
    EXPECT_EQ(back.source, QX::Modulation::midi_cc(1));

    std::string bankLint;
    EXPECT_EQ(formatsfixture::xmllint(first, QX::Kind::bank, &bankLint), 0) << bankLint;
    // Covers six documents: three programs, two performances and the matrix. The ending of the URL
    // selects the schema, and whatever is neither .qxprog nor .qxperf is checked as a wave matrix.
    for (const auto& [url, doc] : loader.documents) {
        const std::string_view kind = url.ends_with(".qxprog") ? QX::Kind::program
                                 : url.ends_with(".qxperf") ? QX::Kind::performance
                                                            : QX::Kind::wavematrix;
        std::string lint;
        EXPECT_EQ(formatsfixture::xmllint(doc, kind, &lint), 0) << url << lint;
    }
}
