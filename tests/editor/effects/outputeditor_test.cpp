// The output bus editor: a row per output bus with its name, the layout in
// use and the one kept in the settings; a click on the layout in use moves
// the bus to its next layout and keeps it, and a host opening the instance
// again gets the kept layout.
#include "editor/effects/outputeditor.h"

#include "sampler/settings.h"
#include "tests/editor/effects/fxfixture.h"
#include "ui/graphics.h"
#include "ui/label.h"
#include "tests/plugin/testhost.h"

#include <gtest/gtest.h>

using namespace fxfixture;
using QX::Ui::OutputEditor;
using ZEZuvu::BusMode;
using Scope = ZEZuvu::AudioPlugin::BusScope;

namespace {

// Two pictures: frame 0 black ("Mono"), frame 1 white ("Stereo").
class TwoFrames : public KRUi::Background {
public:
    using Background::paint;
    void paint(KRUi::Graphics& g, KRUi::Rect const& r, int frame, KRUi::PsuedoClass) const override {
        auto const v = std::uint8_t(frame == 0 ? 0 : 255);
        g.fillColor(KRUi::Color(v, v, v, 255));
        g.drawRect(r, KRUi::Filled);
    }
    KRUi::Point size() const override { return {16, 16}; }
    int length() const override { return 2; }
    KRUi::Resize resizeFlags() const override { return KRUi::ResizeNone; }
};

// A host that takes every layout change, or refuses them all.
class Host final : public qxtest::QuietHost {
public:
    explicit Host(ZEZuvu::AudioPlugin* p) : QuietHost(p) {}
    void try_update(ZEZuvu::AudioPlugin::Bus& bus, BusMode mode, std::optional<std::uint8_t> channels,
                    std::optional<std::string> name) override {
        if (accepts) update(bus, mode, channels, std::move(name));
    }
    bool accepts = true;
};

struct OutputRig : FreshHome, editorfixture::EditorRig {
    QX::Ui::Ui& ui = editor();
    Host host{q.get()};
    WidgetWindow win{{260, 400}};
    OutputEditor* panel = nullptr;
    OutputRig() {
        panel = &win.put(KRLib::make_ref<OutputEditor>(ui), KRUi::Rect(0, 0, 260, 400));
        win.open();
        win.skinnedShots = false; // the icons below are the test's own
        auto strip = KRLib::make_ref<TwoFrames>();
        for (std::size_t r = 0; r < buses(); ++r) {
            panel->current(r).background(strip);
            panel->stored(r).background(strip);
        }
        win.run();
    }
    std::size_t buses() const { return q->busses(Scope::Output).size(); }
    ZEZuvu::AudioPlugin::Bus& bus(std::size_t r) const { return q->busses(Scope::Output)[r]; }
    BusMode kept(std::size_t r) const { return ui.settings().outputModes.at(r); }
    void click(KRUi::Component const& c) {
        win.click(middle(c));
        win.run();
    }
    // The grey in the middle of an icon.
    int shade(TestImage const& img, KRUi::Component const& c) {
        KRUi::Point const p = middle(c);
        return img.at(int(p.x), int(p.y)).r;
    }
};

} // namespace

TEST(OutputEditor, ARowPerOutputBusWithItsNameAndBothLayouts) {
    OutputRig rig;
    ASSERT_EQ(rig.buses(), 12u);
    for (std::size_t r = 0; r < rig.buses(); ++r) {
        SCOPED_TRACE(r);
        bool const switchable = rig.bus(r).supported.size() > 1;
        EXPECT_EQ(rig.panel->current(r).enabled(), switchable);
        EXPECT_TRUE(rig.panel->stored(r).enabled());
        EXPECT_DOUBLE_EQ(rig.panel->current(r).area().top, rig.panel->stored(r).area().top) << "one row";
        EXPECT_LT(rig.panel->current(r).area().left, rig.panel->stored(r).area().left);
        if (r > 0) {
            EXPECT_GT(rig.panel->current(r).area().top, rig.panel->current(r - 1).area().top);
        }
    }
    std::vector<std::string> texts;
    std::vector<KRUi::Rect> places;
    for (auto const& c : rig.panel->children())
        if (auto* l = dynamic_cast<KRUi::Label*>(c.get())) {
            texts.push_back(l->text());
            places.push_back(l->area());
        }
    ASSERT_GE(texts.size(), 14u);
    // The titles stand on the row over the first bus, as one row follows another.
    double const pitch = places[3].top - places[2].top;
    EXPECT_DOUBLE_EQ(places[0].top, places[1].top);
    EXPECT_LE(places[2].top - places[0].top, pitch) << "the titles float above their columns";
    EXPECT_EQ(texts[0], "Plugin");
    EXPECT_EQ(texts[1], "Settings");
    EXPECT_EQ(texts[2], "Out 1");
    EXPECT_EQ(texts.back(), "Out 12");
}

TEST(OutputEditor, AClickMovesTheBusToItsNextLayoutAndKeepsIt) {
    OutputRig rig;
    std::size_t const fixed = 0, free = 4; // "Out 1" is stereo only, "Out 5" also mono
    ASSERT_EQ(rig.bus(fixed).supported.size(), 1u);
    ASSERT_EQ(rig.bus(free).supported.size(), 2u);

    rig.click(rig.panel->current(fixed));
    EXPECT_EQ(rig.bus(fixed).mode, BusMode::Stereo) << "one layout: nothing to switch to";
    EXPECT_EQ(rig.kept(fixed), BusMode::Stereo);

    struct Step {
        bool accepts;
        BusMode kept, used;
        int shades[2]; // the icon of the layout in use, of the kept one
    };
    Step const steps[] = {
        {true, BusMode::Mono, BusMode::Mono, {0, 0}},
        {true, BusMode::Stereo, BusMode::Stereo, {255, 255}},
        {false, BusMode::Mono, BusMode::Stereo, {255, 0}},
        {false, BusMode::Mono, BusMode::Stereo, {255, 0}},
        {true, BusMode::Mono, BusMode::Mono, {0, 0}},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.accepts ? "the host takes it" : "the host refuses");
        rig.host.accepts = s.accepts;
        rig.click(rig.panel->current(free));
        EXPECT_EQ(rig.kept(free), s.kept) << "the settings keep the choice either way";
        EXPECT_EQ(rig.bus(free).mode, s.used);
        TestImage const img = rig.win.shot("output-editor");
        EXPECT_EQ(rig.shade(img, rig.panel->current(free)), s.shades[0]);
        EXPECT_EQ(rig.shade(img, rig.panel->stored(free)), s.shades[1]);
        EXPECT_EQ(rig.shade(img, rig.panel->current(free + 1)), 255) << "the other buses stay";
    }
    // The kept layout's icon takes no clicks.
    rig.click(rig.panel->stored(free));
    EXPECT_EQ(rig.kept(free), BusMode::Mono);
    EXPECT_EQ(rig.bus(free).mode, BusMode::Mono);
    EXPECT_EQ(QX::Ui::next_layout(BusMode::Stereo, ZEZuvu::AudioPlugin::BusModes{BusMode::Stereo}), BusMode::Stereo);
}

TEST(OutputEditor, TheHostSeesTheKeptLayoutWhenItOpensTheInstanceAgain) {
    qxtest::TempDir home;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    {
        struct Rig : editorfixture::EditorRig {
        } rig;
        WidgetWindow win({260, 400});
        auto& panel = win.put(KRLib::make_ref<OutputEditor>(rig.editor()), KRUi::Rect(0, 0, 260, 400));
        win.open();
        win.click(middle(panel.current(6)));
        win.run();
        ASSERT_EQ(rig.editor().settings().outputModes.at(6), BusMode::Mono);
        // The settings reach their file when the instance goes.
    }
    std::string out;
    std::string const host = std::string(QX_BIN_DIR) + "/qxhost";
    ASSERT_EQ(qxtest::runCommand({host, "info", QX_BUNDLE_DIR}, &out), 0) << out;
    EXPECT_NE(out.find("\"Out 7\": 1 channels"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Out 6\": 2 channels"), std::string::npos) << out;
}
