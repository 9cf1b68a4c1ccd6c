// MIDI-learn and automation assignments of a performance document: the
// bindings a reader rebuilds carry live parameters over the performance it
// read, a slot's controller filter keeps the program it was made for
// ("program" on the slot's "midi-control"), as does that of an effect a
// slot holds when the document is read without validation, and bindings
// whose owner left the performance are not written.
#include <gtest/gtest.h>

#include "foundation/env.h"
#include "sampler/automationparams.h"
#include "sampler/automationtargets.h"
#include "sampler/formats/mappednames.h"
#include "tests/sampler/formats/formatsfixture.h"

namespace {

using formatsfixture::TableLoader;

struct AssignmentDocument : ::testing::Test {
    TableLoader loader;
    QX::ProgramRef keys = program("file:///docs/keys.qxprog");
    QX::ProgramRef other = program("file:///docs/other.qxprog");

    QX::ProgramRef program(const std::string& url) {
        auto p = KRLib::make_ref<QX::Program>(KRLib::URL(url));
        p->name = url;
        p->sounds = {KRLib::make_ref<QX::SoundParams>("S")};
        loader.items[url] = p;
        return p;
    }
    KRLib::Ref<QX::Performance> read(const std::string& doc) {
        return formatsfixture::parse<QX::Performance>(loader, QX::Bank::Item::Performance, doc);
    }
};

template <class Table>
const typename Table::Binding& bindingOf(const Table& t, const QX::mapping_key& key) {
    const auto source = t.byKey.at(key);
    auto [first, last] = t.byControl.equal_range(source);
    for (auto it = first; it != last; ++it)
        if (std::get<0>(it->second) == key) return it->second;
    throw std::out_of_range("no binding");
}

} // namespace

TEST_F(AssignmentDocument, ReadBindingsDriveTheReadPerformance) {
    auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/p.qxperf")));
    auto slot = KRLib::make_ref<QX::ProgramSlot>(0, keys, 0);
    perf->slots = {slot};
    const QX::mapping_key cutoff{keys->sounds[0]->uuid, 7};
    const QX::mapping_key volume{slot->uuid, QX::MappedPin::Volume};
    perf->automation.map(cutoff, 2, QX::key_to_parameter(*perf, cutoff));
    perf->automation.map(volume, 3, QX::key_to_parameter(*perf, volume));
    perf->controllers.map(cutoff, std::uint8_t(74), QX::key_to_parameter(*perf, cutoff),
                          QX::ControllerFilter(QX::SlotFilter(slot->uuid, slot->program)));

    const std::string doc = formatsfixture::store(*perf);
    auto back = read(doc);
    EXPECT_EQ(formatsfixture::store(*back), doc);
    ASSERT_EQ(back->slots.size(), 1u);
    // Slots are not stored with their identity: the read slot has its own.
    const QX::mapping_key readVolume{back->slots[0]->uuid, QX::MappedPin::Volume};
    EXPECT_EQ(back->automation.byKey.at(readVolume), 3);
    EXPECT_EQ(back->automation.byKey.at(cutoff), 2);

    const auto& [k1, p1] = bindingOf(back->automation, cutoff);
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->name(), "Filter 1 Cutoff");
    p1->normalized(0);
    EXPECT_EQ(keys->sounds[0]->filter1.cutoff.value(), 20);
    const auto& [k2, p2] = bindingOf(back->automation, readVolume);
    ASSERT_TRUE(p2);
    p2->normalized(0.25);
    EXPECT_FLOAT_EQ(back->slots[0]->volume, 0.5f) << "the read slot, not the written one";
    EXPECT_FLOAT_EQ(slot->volume, 1.f);
    const auto& [k3, p3, filter] = bindingOf(back->controllers, cutoff);
    ASSERT_TRUE(p3);
    EXPECT_EQ(std::get<QX::SlotFilter>(filter).program.get(), keys.get());
}

TEST_F(AssignmentDocument, ASlotFilterKeepsTheProgramItWasMadeFor) {
    auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/p.qxperf")));
    auto slot = KRLib::make_ref<QX::ProgramSlot>(0, keys, 0);
    perf->slots = {slot};
    const QX::mapping_key a{keys->sounds[0]->uuid, 0}, b{keys->sounds[0]->uuid, 1};
    perf->controllers.map(a, std::uint8_t(20), QX::key_to_parameter(*perf, a),
                          QX::ControllerFilter(QX::SlotFilter(slot->uuid, other)));
    perf->controllers.map(b, std::uint8_t(21), QX::key_to_parameter(*perf, b),
                          QX::ControllerFilter(QX::SlotFilter(slot->uuid, keys)));

    const std::string doc = formatsfixture::store(*perf);
    EXPECT_NE(doc.find("qx:program=\"file:///docs/other.qxprog\"/>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("qx:program=\"file:///docs/keys.qxprog\"/>"), std::string::npos)
        << "the slot's own program is not repeated\n" << doc;
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::performance, &lint), 0) << lint << doc;

    auto back = read(doc);
    EXPECT_EQ(formatsfixture::store(*back), doc);
    EXPECT_EQ(std::get<QX::SlotFilter>(std::get<2>(bindingOf(back->controllers, a))).program.get(), other.get());
    EXPECT_EQ(std::get<QX::SlotFilter>(std::get<2>(bindingOf(back->controllers, b))).program.get(), keys.get());
}

TEST_F(AssignmentDocument, BindingsWhoseOwnerLeftAreNotWritten) {
    auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/p.qxperf")));
    auto slot = KRLib::make_ref<QX::ProgramSlot>(0, keys, 0);
    perf->slots = {slot};
    const QX::mapping_key kept{keys->sounds[0]->uuid, 51};
    perf->automation.map(kept, 9, QX::key_to_parameter(*perf, kept));
    perf->automation.map(QX::mapping_key{other->sounds[0]->uuid, 0}, 4, QX::make_sound_parameter(*other->sounds[0], 0));
    const std::string doc = formatsfixture::store(*perf);
    EXPECT_NE(doc.find("qx:pin=\"Lfo 1 Rate\" qx:source=\"9\""), std::string::npos) << doc;
    EXPECT_EQ(doc.find("qx:source=\"4\""), std::string::npos) << doc;
    EXPECT_TRUE(QX::prune(*perf));
    EXPECT_EQ(perf->automation.byKey.size(), 1u);
}

// The editor binds a control on the slot it shows to the sound set it
// shows; the slot may since play another program, and the sound set's own
// program play in a slot further down the document. A reader that bound
// each assignment as it came met that owner only later and dropped it.
TEST_F(AssignmentDocument, ASlotsControlOfASoundALaterSlotPlaysIsRead) {
    auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/p.qxperf")));
    auto first = KRLib::make_ref<QX::ProgramSlot>(0, keys, 0);
    auto later = KRLib::make_ref<QX::ProgramSlot>(1, other, 0);
    perf->slots = {first, later};
    struct Case {
        const char* what;
        QX::ProgramRef filtered;
    } const cases[] = {{"while the slot plays its own program", keys}, {"while it plays the other", other}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        const QX::mapping_key type{other->sounds[0]->uuid, 3};
        perf->controllers = {};
        perf->controllers.map(type, std::uint8_t(73), QX::key_to_parameter(*perf, type),
                              QX::ControllerFilter(QX::SlotFilter(first->uuid, c.filtered)));
        const std::string doc = formatsfixture::store(*perf);
        ASSERT_NE(doc.find("qx:source=\"Midi CC 73\""), std::string::npos) << doc;
        auto back = read(doc);
        EXPECT_EQ(formatsfixture::store(*back), doc);
        ASSERT_EQ(back->controllers.byKey.count(type), 1u);
        const auto& [key, parameter, filter] = bindingOf(back->controllers, type);
        EXPECT_TRUE(parameter);
        EXPECT_EQ(std::get<QX::SlotFilter>(filter).program.get(), c.filtered.get());
        EXPECT_EQ(std::get<QX::SlotFilter>(filter).slot, back->slots.at(0)->uuid);
    }
}

// The schema keeps effects out of a slot, but with validation switched off
// a reader may meet one there; it binds the effect's controllers as it binds
// the slot's values: for that slot while it plays its current program. The
// setting is read once per process, so the reading runs in a fresh run of
// this binary.
TEST(AssignmentDocumentUnvalidated, AnEffectsControllerWithinASlotKeepsTheSlotsProgram) {
    std::string output;
    const int rc = formatsfixture::runSelf(
        "AssignmentDocumentInRun.*", {{"NO_SCHEMA_VALIDATION", "1"}, {"QX_FORMATS_UNVALIDATED_RUN", "1"}}, &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

struct AssignmentDocumentInRun : AssignmentDocument {};

TEST_F(AssignmentDocumentInRun, AnEffectWithinASlot) {
    if (KRLib::EnvVar("QX_FORMATS_UNVALIDATED_RUN").empty()) GTEST_SKIP() << "run by the test above";
    auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/p.qxperf")));
    perf->slots = {KRLib::make_ref<QX::ProgramSlot>(0, keys, 0)};
    QX::Effect& delay = perf->effects[0];
    delay = QX::Effect::Type::Delay;
    const QX::mapping_key feedback{delay.uuid, 0};
    perf->controllers.map(feedback, std::uint8_t(74), QX::key_to_parameter(*perf, feedback),
                          QX::ControllerFilter(QX::SlotFilter{QX::NoSlot}));
    std::string doc = formatsfixture::store(*perf);
    const std::string fxEnd = "</qx:fx>";
    const std::size_t from = doc.find("<qx:fx "), to = doc.find(fxEnd), slotEnd = doc.find("</qx:slot>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && slotEnd < from) << doc;
    const std::string fx = doc.substr(from, to + fxEnd.size() - from);
    ASSERT_NE(fx.find("qx:midi-control=\"Midi CC 74\""), std::string::npos) << fx;
    doc.erase(from, fx.size());
    doc.insert(slotEnd, fx);

    auto back = read(doc);
    ASSERT_EQ(back->slots.size(), 1u);
    ASSERT_EQ(back->slots[0]->program.get(), keys.get());
    const auto& [key, parameter, filter] = bindingOf(back->controllers, QX::mapping_key{back->effects[0].uuid, 0});
    EXPECT_TRUE(parameter);
    EXPECT_EQ(std::get<QX::SlotFilter>(filter).slot, back->slots[0]->uuid);
    EXPECT_EQ(std::get<QX::SlotFilter>(filter).program.get(), keys.get()) << doc;
}

// Every value of a slot that MIDI learn or host automation can drive keeps
// its assignments through the document: the mix values, the sends' levels
// and pre-fader switches and the arpeggiator's controls alike.
TEST_F(AssignmentDocument, EverySlotValuesAssignmentsReadBack) {
    for (std::uint32_t pin = QX::FirstSlotTarget; pin < QX::MappedCount; ++pin) {
        SCOPED_TRACE(std::string(QX::mapped_name(pin)) + " (" + std::to_string(pin) + ")");
        auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/p.qxperf")));
        auto slot = KRLib::make_ref<QX::ProgramSlot>(0, keys, 0);
        perf->slots = {slot};
        const QX::mapping_key key{slot->uuid, pin};
        perf->automation.map(key, 7, QX::key_to_parameter(*perf, key));
        perf->controllers.map(key, std::uint8_t(70), QX::key_to_parameter(*perf, key),
                              QX::ControllerFilter(QX::SlotFilter(slot->uuid, slot->program)));

        const std::string doc = formatsfixture::store(*perf);
        auto back = read(doc);
        ASSERT_EQ(back->slots.size(), 1u);
        const QX::mapping_key readKey{back->slots[0]->uuid, pin};
        const auto automated = back->automation.byKey.find(readKey);
        const auto controlled = back->controllers.byKey.find(readKey);
        if (automated == back->automation.byKey.end() || controlled == back->controllers.byKey.end()) {
            ADD_FAILURE() << "the assignments are lost\n" << doc;
            continue;
        }
        EXPECT_EQ(automated->second, 7);
        EXPECT_EQ(controlled->second, 70);
        EXPECT_TRUE(std::get<1>(bindingOf(back->automation, readKey))) << "bound to the read slot";
        EXPECT_EQ(formatsfixture::store(*back), doc);
        std::string lint;
        EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::performance, &lint), 0) << lint << doc;
    }
}
