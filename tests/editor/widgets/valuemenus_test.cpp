// Value menus as a user meets them: the closed face with its short form,
// the pop-up's entries with the selected one ticked, and a choice that
// writes the model.
#include "editor/widgets/valuemenus.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

using namespace KRUi;
using QX::Ui::QualityParam;
using QX::Ui::RRSourceParam;

namespace {

// Members are destroyed in reverse order, so the window goes before the rig whose editor the menu
// was given. Call make once before anything that uses menu, since it is null until then.
template <class P>
struct MenuSetup {
    editorfixture::EditorRig rig;
    WidgetWindow win{Point(80, 40)};
    // Shared with the menu, so a test can write a value here and see it on the face, or choose an
    // entry and read the value back here.
    std::shared_ptr<SimpleModel<P>> model = std::make_shared<SimpleModel<P>>(P(0));
    Menu* menu = nullptr;
    template <class M>
    void make() {
        // Rect takes two corners, so the menu covers x 10 to 60 and y 10 to 30, and the tests'
        // click at (30, 20) lands on it.
        menu = &win.put(KRLib::make_ref<M>(model, rig.editor()), Rect(10, 10, 60, 30));
        win.open();
    }
    // The cast is unchecked: it holds only for menus whose content is a Label.
    std::string face() const { return static_cast<Label*>(menu->content())->text(); }
};

struct Shown {
    std::string title;
    bool ticked;
};

// Copies titles and ticks out, so a test can check them after the pop-up has closed. Any state
// other than 0 counts as ticked, and submenus are not descended into.
std::vector<Shown> shownEntries(NSMenu const& m) {
    std::vector<Shown> out;
    for (auto const* i : m.items) out.push_back({i->title, i->state != 0});
    return out;
}

class ValueMenuTest : public ::testing::Test {
protected:
    // An answer still pending means an expected pop-up never opened. EXPECT rather than ASSERT
    // lets clearScript run even then, so a leftover answer cannot reach the next test.
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }
};

} // namespace

TEST_F(ValueMenuTest, QualityFaceShowsTheShortForm) {
    MenuSetup<QualityParam> s;
    s.make<QX::Ui::QualityMenu>();
    struct Case {
        QX::Quality quality;
        char const* face;
    } const cases[] = {{QX::Quality::Default, "--"}, {QX::Quality::Draft, "Lo"},   {QX::Quality::Normal, "M"},
                       {QX::Quality::High, "Hi"},     {QX::Quality::Higher, "H+"}, {QX::Quality::Offline1, "O1"},
                       {QX::Quality::Offline2, "O2"}};
    for (auto const& c : cases) {
        // Only the model is written, so the face has to follow it without any click on the menu.
        s.model->value(Value(QualityParam(int(c.quality))));
        EXPECT_EQ(s.face(), c.face) << int(c.quality);
    }
    TestImage img = s.win.shot("qualitymenu-o2");
    EXPECT_GT(countPixels(img, Rect(10, 10, 60, 30), isInk), 10) << "the face shows its text";
    // The model still holds Offline2 from the last case, so "--" here comes from the disabled
    // state and not from the value, though Default has the same face.
    s.menu->enabled(false);
    s.win.run();
    EXPECT_EQ(s.face(), "--") << "a disabled menu shows no value";
}

TEST_F(ValueMenuTest, QualityPopupTicksTheSelectionAndAChoiceWritesTheModel) {
    MenuSetup<QualityParam> s;
    s.make<QX::Ui::QualityMenu>();
    s.model->value(Value(QualityParam(int(QX::Quality::Normal))));
    std::vector<Shown> shown;
    // The answer must be queued before the click that opens the pop-up. The callback notes the
    // entries as they were shown, so the tick is expected on Normal although the answer picks
    // Offline 1.
    qxpanels::script(qxpanels::MenuAnswer{{"Offline 1"}, [&](NSMenu& m) { shown = shownEntries(m); }});
    s.win.click(Point(30, 20));
    s.win.run();
    const std::vector<std::string> titles{"Default", "Draft", "Normal", "High", "Higher", "Offline 1", "Offline 2"};
    // ASSERT, because the loop below indexes shown by the positions in titles.
    ASSERT_EQ(shown.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(shown[i].title, titles[i]);
        EXPECT_EQ(shown[i].ticked, titles[i] == "Normal") << titles[i];
    }
    // The Value stays in a local while held is used, because get hands back a pointer and not a
    // copy.
    Value const now = s.model->value();
    auto const* held = now.get<QualityParam>();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->value(), int(QX::Quality::Offline1));
    EXPECT_EQ(s.face(), "O1");
    s.win.shot("qualitymenu-chosen");
    // The first 22 characters end exactly after "Sets". The later wording is free to change, but
    // the number of line breaks is not.
    EXPECT_EQ(s.menu->tooltip().substr(0, 22), "Playback quality. Sets");
    EXPECT_EQ(std::count(s.menu->tooltip().begin(), s.menu->tooltip().end(), '\n'), 7);
    const auto classes = s.menu->styleclass();
    EXPECT_NE(std::find(classes.begin(), classes.end(), "quality-menu"), classes.end());
}

TEST_F(ValueMenuTest, RoundRobinFaceShowsOneLetter) {
    MenuSetup<RRSourceParam> s;
    s.make<QX::Ui::RRSourceMenu>();
    // Indexed by the parameter's value. The loop ends on 3, "M", so choosing Group afterwards is a
    // real change of the model.
    const char* faces[] = {"-", "G", "P", "M"};
    for (int v = 0; v < 4; ++v) {
        s.model->value(Value(RRSourceParam(v)));
        EXPECT_EQ(s.face(), faces[v]) << v;
    }
    s.win.shot("rrsourcemenu-midi");
    qxpanels::script(qxpanels::MenuAnswer{{"Group"}, {}});
    s.win.click(Point(30, 20));
    s.win.run();
    Value const now = s.model->value();
    ASSERT_NE(now.get<RRSourceParam>(), nullptr);
    EXPECT_EQ(now.get<RRSourceParam>()->value(), int(QX::RRSource::Group));
    EXPECT_EQ(s.face(), "G");
}

TEST_F(ValueMenuTest, TransposerMenuListsTheModesByName) {
    using TP = QX::Ui::TransposerParam;
    editorfixture::EditorRig rig;
    WidgetWindow win{Point(140, 40)};
    // The modes' values match their positions in the menu: 2 shows Timestretch and ticks shown[2],
    // and choosing Timeshift, the fourth entry, stores 3.
    auto model = std::make_shared<SimpleModel<TP>>(TP(2));
    auto& menu = win.put(KRLib::make_ref<QX::Ui::TransposerMenu>(model, rig.editor(), 12u), Rect(10, 10, 130, 30));
    win.open();
    EXPECT_EQ(static_cast<Label*>(menu.content())->text(), "Timestretch");
    std::vector<Shown> shown;
    qxpanels::script(qxpanels::MenuAnswer{{"Timeshift"}, [&](NSMenu& m) { shown = shownEntries(m); }});
    win.click(Point(50, 20));
    win.run();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].title, "Resample");
    EXPECT_TRUE(shown[2].ticked);
    Value const now = model->value();
    ASSERT_NE(now.get<TP>(), nullptr);
    EXPECT_EQ(now.get<TP>()->value(), 3);
    win.shot("transposermenu-timeshift");
}

TEST_F(ValueMenuTest, ModulationSourcesShowControllersShortAndShareTheirEntries) {
    using MP = QX::Ui::ModSourceParam;
    WidgetWindow win{Point(140, 40)};
    auto model = std::make_shared<SimpleModel<MP>>(MP(0));
    auto& menu = win.put(KRLib::make_ref<QX::Ui::ModSourceMenu>(model, 12u), Rect(10, 10, 130, 30));
    win.open();
    auto face = [&] { return static_cast<Label*>(menu.content())->text(); };
    // The cases probe both ends of each run: controllers take 37 to 164 (164 - 37 = 127) and
    // parameters 165 to 292 (292 - 165 = 127). Parameter numbers are padded to two digits,
    // controller numbers are not.
    struct Case {
        int source;
        char const* face;
    } const cases[] = {{36, "Ext Ctrl 16"}, {37, "Midi CC 0"}, {164, "Midi CC 127"}, {165, "Param 00"},
                       {292, "Param 127"},  {4, "LFO1"}};
    for (auto const& c : cases) {
        model->value(Value(MP(c.source)));
        EXPECT_EQ(face(), c.face) << c.source;
    }
    // Far fewer entries than source values, since long runs such as the controllers sit in
    // submenus.
    ASSERT_EQ(menu.entries.size(), 39u);
    QX::Ui::ModSourceMenu second(std::make_shared<SimpleModel<MP>>(MP(0)), 8u);
    // Compares pointers, not titles: both menus must hold the very same entry objects, even though
    // their models differ.
    for (std::size_t i = 0; i < 39; ++i) EXPECT_EQ(second.entries[i].get(), menu.entries[i].get()) << i;

    // Controller 39 sits on the second level of the "Midi CC" submenu.
    std::string first, levelStart;
    qxpanels::script(qxpanels::MenuAnswer{{"Midi CC", "", "039: Main volume LSB"}, [&](NSMenu& m) {
                                              // Here 37 is the position of "Midi CC" in the top
                                              // menu, not a source value. The last item of its
                                              // submenu opens the next level, which starts at
                                              // controller 32.
                                              NSMenu const* cc = m.items.at(37)->submenu;
                                              first = cc->items.front()->title;
                                              levelStart = cc->items.back()->submenu->items.front()->title;
                                          }});
    win.click(Point(50, 20));
    win.run();
    EXPECT_EQ(first, "000: Bank Select");
    EXPECT_EQ(levelStart, "032: Bank Select LSB");
    Value const now = model->value();
    ASSERT_NE(now.get<MP>(), nullptr);
    // Controller 39 is stored as 37 + 39 = 76.
    EXPECT_EQ(now.get<MP>()->value(), 76);
    EXPECT_EQ(face(), "Midi CC 39");
    win.shot("modsourcemenu-cc39");
}

TEST_F(ValueMenuTest, OutputAndBusMenusFollowThePluginsBusses) {
    editorfixture::EditorRig rig;
    auto titles = [](Menu const& m) {
        std::vector<std::string> out;
        for (auto const& e : m.entries) out.push_back(e->title());
        return out;
    };
    auto values = [](Menu const& m) {
        std::vector<int> out;
        for (auto const& e : m.entries) out.push_back(int(e->tag));
        return out;
    };
    using OP = QX::Ui::OutputParam;
    // The flag adds the leading "--", which shifts positions but not values: Out 1 counts as 0, so
    // FX 1 at index 13 carries 12. Without it the last of the 12 outputs and 6 effects carries 17.
    QX::Ui::OutputMenu with(std::make_shared<SimpleModel<OP>>(OP(0)), rig.editor(), true, 6u);
    QX::Ui::OutputMenu without(std::make_shared<SimpleModel<OP>>(OP(0)), rig.editor(), false, 6u);
    auto t = titles(with);
    ASSERT_EQ(t.size(), 19u);
    EXPECT_EQ(t[0], "--");
    EXPECT_EQ(t[1], "Out 1");
    EXPECT_EQ(t[12], "Out 12");
    EXPECT_EQ(t[13], "FX 1");
    EXPECT_EQ(values(with)[13], 12);
    EXPECT_EQ(titles(without).front(), "Out 1");
    EXPECT_EQ(values(without).back(), 17);

    using BP = QX::Ui::BusParam;
    WidgetWindow win{Point(120, 40)};
    // Busses count from In 1 as 0, so value and position agree: Out 3 is 3, and FX 1 is 13, one
    // more than in the output menu.
    auto model = std::make_shared<SimpleModel<BP>>(BP(13));
    auto& bus = win.put(KRLib::make_ref<QX::Ui::BusMenu>(model, static_cast<QX::Ui::Editor&>(rig.editor()).plugin(), 6u), Rect(10, 10, 100, 30));
    win.open();
    auto b = titles(bus);
    ASSERT_EQ(b.size(), 19u);
    EXPECT_EQ(b[0], "In 1");
    EXPECT_EQ(b[1], "Out 1");
    EXPECT_EQ(b[18], "FX 6");
    EXPECT_EQ(static_cast<Label*>(bus.content())->text(), "FX 1");
    qxpanels::script(qxpanels::MenuAnswer{{"Out 3"}, {}});
    win.click(Point(50, 20));
    win.run();
    Value const now = model->value();
    ASSERT_NE(now.get<BP>(), nullptr);
    EXPECT_EQ(int(*now.get<BP>()), 3);
    win.shot("busmenu-out3");
}

TEST_F(ValueMenuTest, ControllerMenusShowTheNumberAndNameOrTheBareNumber) {
    // The flag changes only the closed face. Both cases expect the same 128 entries, placed by
    // controller number and titled with three digits.
    struct Case {
        StyleFlags flags;
        char const* face;
    } const cases[] = {{0, "064: Damper pedal on/off (sustain)"}, {QX::Ui::MidiCCMenu::NumberFace, "64"}};
    for (auto const& c : cases) {
        // Window, model and menu are built anew for each case, because the flags are given to the
        // menu's constructor.
        WidgetWindow win{Point(260, 40)};
        auto model = std::make_shared<SimpleModel<ZEZuvu::pfx_midi_cc>>(ZEZuvu::pfx_midi_cc{64});
        auto& menu = win.put(KRLib::make_ref<QX::Ui::MidiCCMenu>(model, 24u, c.flags), Rect(10, 10, 250, 30));
        win.open();
        EXPECT_EQ(static_cast<Label*>(menu.content())->text(), c.face);
        EXPECT_EQ(menu.entries.size(), 128u);
        EXPECT_EQ(menu.entries[7]->title(), "007: Main volume");
        // The flag also picks the picture's name, so the second case does not overwrite the first.
        win.shot(std::string("midiccmenu-") + (c.flags ? "number" : "named"));
    }
}
