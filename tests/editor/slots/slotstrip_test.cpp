// The strip's value controls as a user meets them: a typed value, a drag or
// a menu choice reads and writes its slot field with the field's range and
// text, is one undo step that undo takes back exactly, and the instance
// plays what the edit changed; the level controls carry their mapping
// targets; mute and solo act at once, without an undo step.
#include "tests/editor/slots/slotstripfixture.h"

#include "editor/widgets/labeledvalue.h"
#include "sampler/automationtargets.h"
#include "sampler/performance.h"
#include "ui/button.h"
#include "ui/colorswatch.h"
#include "ui/dial.h"
#include "ui/fader.h"
#include "ui/moviebitmap.h"
#include "ui/textedit.h"
#include "ui/textslider.h"

#include <functional>

using namespace slotstripfixture;

namespace {

using editorfixture::BankImage;
using LabeledSlider = QX::Ui::LabeledValue<KRUi::TextSlider>;
using Read = std::function<double(QX::ProgramSlot const&)>;

// Zero crossings per second of a signal.
double pitchOf(std::vector<float> const& x, double rate) {
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings / 2.0 / (double(x.size()) / rate);
}

struct Typed {
    char const* control;
    std::size_t index; // among the labelled sliders of that style name
    std::string text;
    Read read;
    double stored;
    std::string shown; // empty: the field keeps its value
};

Read const poly = [](QX::ProgramSlot const& s) { return double(s.poly); };
Read const transpose = [](QX::ProgramSlot const& s) { return double(s.transpose); };
Read const detune = [](QX::ProgramSlot const& s) { return double(s.detune); };
Read const volume = [](QX::ProgramSlot const& s) { return double(s.volume); };
Read const pan = [](QX::ProgramSlot const& s) { return double(s.pan); };
Read const send2 = [](QX::ProgramSlot const& s) { return double(s.sends[1].level); };

} // namespace

// Each typed value lands in its field limited to the field's range, shows
// in the field's text, and is one undo step; text that reads as nothing is
// ignored without a step.
TEST(SlotStripValues, TypedTextIsReadLimitedShownAndUndone) {
    Typed const cases[] = {
        {"poly", 0, "12", poly, 12, "12"},
        {"poly", 0, "300", poly, 256, "256"},
        {"poly", 0, "unlimited", poly, 0, ""},
        {"poly", 0, "lots", poly, 0, ""},
        {"transpose", 0, "-128", transpose, -127, "-127"},
        {"transpose", 0, "200", transpose, 127, "127"},
        {"transpose", 0, "7", transpose, 7, "7"},
        {"detune", 0, "75", detune, 50, "50"},
        {"detune", 0, "-20", detune, -20, "-20"},
        {"slot-volume", 0, "-inf", volume, 0, "-inf dB"},
        {"slot-volume", 0, "20", volume, 2, "6 dB"},
        {"slot-volume", 0, "0", volume, 1, ""},
        {"slot-pan", 0, "50", pan, 0.5, "50%"},
        {"slot-pan", 0, "0.5", pan, 0.5, "50%"},
        {"slot-pan", 0, "50 %", pan, 0.5, "50%"},
        {"slot-pan", 0, "150", pan, 1, "100%"},
        {"send-level", 1, "-inf", send2, 0, "-inf dB"},
    };
    StripRig r;
    for (Typed const& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.text);
        auto& slider = r.control<LabeledSlider>(c.control, c.index);
        BankImage const before(r.bank());
        double const was = c.read(r.programSlot());
        std::string const shownBefore = slider.model()->value().text();
        std::size_t const steps = r.steps();
        r.type(slider, c.text);
        r.idle();
        EXPECT_NEAR(c.read(r.programSlot()), c.stored, 1e-4);
        if (c.shown.empty()) {
            EXPECT_EQ(r.steps(), steps);
            EXPECT_NEAR(c.read(r.programSlot()), was, 1e-6);
            continue;
        }
        EXPECT_EQ(slider.model()->value().text(), c.shown);
        ASSERT_EQ(r.steps(), steps + 1);
        r.queue().undo();
        r.idle();
        EXPECT_EQ(BankImage(r.bank()).difference(before), "");
        EXPECT_EQ(slider.model()->value().text(), shownBefore);
    }
}

// Untouched, every value field of the strip reads its name over its
// value, and the painted value follows the field: a person reads the
// levels and settings without hovering over them.
TEST(SlotStripValues, EveryValueFieldReadsItsValueAtRest) {
    StripRig r;
    using Set = std::function<void(QX::ProgramSlot&, bool)>;
    struct Field {
        char const* control;
        std::size_t index;
        char const* name;
        Set set; // the first or the second value
        char const* first;
        char const* second;
    };
    Field const fields[] = {
        {"poly", 0, "Poly", [](QX::ProgramSlot& s, bool b) { s.poly = b ? 12 : 0; }, "-", "12"},
        {"transpose", 0, "Tr.", [](QX::ProgramSlot& s, bool b) { s.transpose = b ? -12 : 0; }, "0", "-12"},
        {"detune", 0, "Fine", [](QX::ProgramSlot& s, bool b) { s.detune = b ? 25 : 0; }, "0", "25"},
        {"slot-volume", 0, "Vol", [](QX::ProgramSlot& s, bool b) { s.volume = b ? 0.5f : 1; }, "0 dB", "-6 dB"},
        {"slot-pan", 0, "Pan", [](QX::ProgramSlot& s, bool b) { s.pan = b ? -0.5f : 0; }, "0%", "-50%"},
        {"send-level", 0, "Level", [](QX::ProgramSlot& s, bool b) { s.sends[0].level = b ? 0.25f : 1; }, "0 dB", "-12 dB"},
        {"send-level", 1, "Level", [](QX::ProgramSlot& s, bool b) { s.sends[1].level = b ? 0 : 1; }, "0 dB", "-inf dB"},
        {"send-level", 2, "Level", [](QX::ProgramSlot& s, bool b) { s.sends[2].level = b ? 2 : 1; }, "0 dB", "6 dB"},
    };
    // Polled, then left alone until the field has stopped showing the change.
    auto rest = [&] {
        for (int t = 0; t <= LabeledSlider::ShowTicks; ++t) r.idle();
    };
    auto picture = [&](bool second) {
        for (Field const& f : fields) f.set(r.programSlot(), second);
        rest();
        return r.win.shot(second ? "slot-strip-at-rest-changed" : "slot-strip-at-rest");
    };
    TestImage const before = picture(false);
    TestImage const after = picture(true);
    for (Field const& f : fields) {
        SCOPED_TRACE(std::string(f.control) + " " + std::to_string(f.index));
        auto& slider = r.control<LabeledSlider>(f.control, f.index);
        EXPECT_FALSE(slider.showsValue());
        EXPECT_EQ(slider.restingText(), std::make_pair(std::string(f.name), std::string(f.second)));
        f.set(r.programSlot(), false);
        rest();
        EXPECT_EQ(slider.restingText().second, f.first);
        // The name's line (the upper part) stays, the value's line under it
        // changes.
        Rect const field = slider.localToFrame(slider.area());
        double const nameFoot = std::floor(field.top + field.height() * 0.4);
        double const valueTop = std::floor(field.top + field.height() / 2);
        auto cut = [&](TestImage const& img, double top, double bottom) {
            TestImage part(int(field.width()), int(bottom - top));
            for (int y = 0; y < part.height; ++y)
                for (int x = 0; x < part.width; ++x)
                    part.pixels[std::size_t(y * part.width + x)] = img.at(int(field.left) + x, int(top) + y);
            return part;
        };
        EXPECT_EQ(differingPixels(cut(before, field.top, nameFoot), cut(after, field.top, nameFoot), 24), 0);
        EXPECT_GT(differingPixels(cut(before, valueTop, field.bottom), cut(after, valueTop, field.bottom), 24), 0);
    }
}

// The integer scales the sliders, dials and faders drag over.
TEST(SlotStripValues, ControlsWorkInTheFieldsIntegerScales) {
    StripRig r;
    struct Scale {
        char const* control;
        long long min, max;
    };
    Scale const scales[] = {{"poly", 0, 256},       {"transpose", -127, 127}, {"detune", -50, 50},
                            {"slot-volume", 0, 100000}, {"slot-pan", -5000, 5000}, {"send-level", 0, 100000}};
    for (Scale const& s : scales) {
        SCOPED_TRACE(s.control);
        auto const& model = *r.control<LabeledSlider>(s.control).model();
        EXPECT_EQ(model.minValue(), s.min);
        EXPECT_EQ(model.maxValue(), s.max);
    }
    r.programSlot().volume = 1;
    r.idle();
    EXPECT_EQ(r.control<KRUi::Dial>("slot-volume").model()->typeValue(), 50000);
    EXPECT_EQ(r.control<LabeledSlider>("poly").model()->value().text(), "-");
}

// A drag of the volume dial is one step; after undo the dial and the "Vol"
// slider, which share the field, show the old value at the next idle tick;
// the instance plays each state at its level.
TEST(SlotStripValues, VolumeDragIsOneStepAndSounds) {
    StripRig r;
    double const loud = rms(r.play());
    BankImage const before(r.bank());
    auto& dial = r.control<KRUi::Dial>("slot-volume");
    auto& slider = r.control<LabeledSlider>("slot-volume");
    std::size_t const steps = r.steps();
    r.dragUp(dial, -60);
    r.idle();
    EXPECT_EQ(r.steps(), steps + 1);
    float const dragged = r.programSlot().volume;
    EXPECT_LT(dragged, 1.0f);
    EXPECT_EQ(slider.model()->typeValue(), (long long)std::trunc(double(dragged) * 50000));
    EXPECT_LT(rms(r.play()), loud * 0.9);
    r.queue().undo();
    r.idle();
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
    EXPECT_EQ(dial.model()->typeValue(), 50000);
    EXPECT_EQ(slider.model()->typeValue(), 50000);
    EXPECT_NEAR(rms(r.play()), loud, loud * 0.02);
}

// Transposing the slot by an octave doubles the pitch that plays; undo
// brings the old pitch back.
TEST(SlotStripValues, TransposePlaysAtTheNewPitch) {
    StripRig r;
    double const rate = r.q->context().samplerate;
    double const base = pitchOf(r.play(60), rate);
    EXPECT_NEAR(base, 440, 10);
    r.type(r.control<LabeledSlider>("transpose"), "12");
    EXPECT_EQ(r.programSlot().transpose, 12);
    EXPECT_NEAR(pitchOf(r.play(60), rate), 880, 20);
    r.queue().undo();
    EXPECT_NEAR(pitchOf(r.play(60), rate), base, 10);
}

// The menus offer the field's values and a choice is one step.
TEST(SlotStripValues, MenuChoicesSetTheirFields) {
    StripRig r;
    struct Choice {
        char const* control;
        std::size_t index;
        std::vector<std::string> path;
        Read read;
        double stored;
    };
    Read const quality = [](QX::ProgramSlot const& s) { return double(int(s.quality)); };
    Read const channel = [](QX::ProgramSlot const& s) { return double(s.channel); };
    Read const dest3 = [](QX::ProgramSlot const& s) { return double(s.sends[2].dest); };
    auto& outputMenu = r.control<KRUi::Menu>("output");
    ASSERT_GE(outputMenu.entries.size(), 2u);
    std::string const secondOutput = outputMenu.entries[1]->title();
    Choice const choices[] = {
        {"quality", 0, {"High"}, quality, double(int(QX::Quality::High))},
        {"channel", 0, {"3"}, channel, 2},
        {"channel", 0, {"Omni"}, channel, 16},
        {"output", 0, {secondOutput}, [](QX::ProgramSlot const& s) { return double(s.output); }, 1},
        {"send-dest", 2, {secondOutput}, dest3, 1},
    };
    for (Choice const& c : choices) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.path.back());
        BankImage const before(r.bank());
        std::size_t const steps = r.steps();
        r.choose(r.control<KRUi::Menu>(c.control, c.index), c.path);
        EXPECT_EQ(qxpanels::pending(), 0u);
        EXPECT_EQ(c.read(r.programSlot()), c.stored);
        EXPECT_EQ(r.steps(), steps + 1);
        r.queue().undo();
        EXPECT_EQ(BankImage(r.bank()).difference(before), "");
    }
    // The channel menu lists the sixteen channels and omni; the send
    // destinations start with none.
    auto& channelMenu = r.control<KRUi::Menu>("channel");
    ASSERT_EQ(channelMenu.entries.size(), 17u);
    EXPECT_EQ(channelMenu.entries.front()->title(), "1");
    EXPECT_EQ(channelMenu.entries.back()->title(), "Omni");
    EXPECT_EQ(r.control<KRUi::Menu>("send-dest").entries.front()->title(), "--");
    EXPECT_NE(outputMenu.entries.front()->title(), "--");
}

// The send switches and destination menus show what undo and redo give
// back: a click after an undo turns the switch on again, instead of
// writing the value the slot already has.
TEST(SlotStripValues, SendControlsFollowUndoAndRedo) {
    StripRig r;
    auto& pre = r.control<KRUi::Button>("send-pre-fader", 1);
    ASSERT_FALSE(r.programSlot().sends[1].preFader);
    r.click(pre);
    r.idle();
    EXPECT_TRUE(r.programSlot().sends[1].preFader);
    EXPECT_EQ(r.steps(), 1u);
    r.queue().undo();
    r.idle();
    EXPECT_FALSE(r.programSlot().sends[1].preFader);
    EXPECT_FALSE(pre.state());
    r.queue().redo();
    r.idle();
    EXPECT_TRUE(pre.state());
    r.queue().undo();
    r.idle();
    r.click(pre);
    EXPECT_TRUE(r.programSlot().sends[1].preFader);
    EXPECT_TRUE(pre.state());

    auto& dest = r.control<KRUi::Menu>("send-dest", 2);
    std::string const before = dest.selected() ? dest.selected()->title() : std::string();
    ASSERT_GE(dest.entries.size(), 3u);
    std::string const other = dest.entries[2]->title();
    ASSERT_NE(before, other);
    r.choose(dest, {other});
    r.idle();
    ASSERT_NE(dest.selected(), nullptr);
    EXPECT_EQ(dest.selected()->title(), other);
    r.queue().undo();
    r.idle();
    ASSERT_NE(dest.selected(), nullptr);
    EXPECT_EQ(dest.selected()->title(), before);
    r.queue().redo();
    r.idle();
    ASSERT_NE(dest.selected(), nullptr);
    EXPECT_EQ(dest.selected()->title(), other);
}

// Choosing another channel moves the slot to it: a note on the old
// channel is silent, one on the new channel plays.
TEST(SlotStripValues, ChannelChoiceMovesWhatPlays) {
    StripRig r;
    EXPECT_GT(rms(r.play()), 0.01);
    r.choose(r.control<KRUi::Menu>("channel"), {"5"});
    ASSERT_EQ(r.programSlot().channel, 4);
    EXPECT_GT(rms(r.play()), 0.01);
    {
        std::lock_guard lock(r.q->processLock);
        r.q->killAllVoices();
    }
    r.left.clear();
    r.send({enginefixture::on(60, 127, 0, 0)});
    r.renderSeconds(0.2);
    EXPECT_LT(rms(r.left), 1e-4);
}

// Colour and name: a colour chosen in the chooser and a typed name are one
// step each; the swatch shows the new colour.
TEST(SlotStripValues, ColourAndNameAreOneStepEach) {
    StripRig r;
    BankImage const before(r.bank());
    qxpanels::script(qxpanels::ColorAnswer{std::array<CGFloat, 4>{1.0, 0.5, 0.0, 1.0}, {}});
    r.click(r.control<KRUi::ColorSwatch>("color"));
    EXPECT_EQ(qxpanels::pending(), 0u);
    KRUi::Color const chosen = r.programSlot().color;
    EXPECT_EQ(chosen.r, 255);
    EXPECT_NEAR(chosen.g, 128, 1);
    EXPECT_EQ(chosen.b, 0);
    EXPECT_EQ(r.steps(), 1u);
    r.idle();
    TestImage const shot = r.win.shot("slotstrip-orange");
    auto& swatch = r.control<KRUi::ColorSwatch>("color");
    Rect const face = swatch.localToFrame(swatch.area());
    EXPECT_GT(countPixels(shot, face, [](Rgba p) { return nearColor(p, Rgba{255, 128, 0, 255}, 40); }), 20);

    r.type(r.control<KRUi::TextField>("slot-name"), "Lead", false);
    EXPECT_EQ(r.programSlot().name, "Lead");
    EXPECT_EQ(r.steps(), 2u);
    r.queue().undo();
    r.queue().undo();
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// The level controls are mapped under their slot targets: the tag is the
// target, and a secondary click opens the menu named after it.
TEST(SlotStripValues, LevelControlsCarryTheirMappingTargets) {
    StripRig r;
    struct Target {
        char const* control;
        std::size_t index;
        QX::Mapped target;
    };
    Target const targets[] = {
        {"slot-volume", 0, QX::Mapped::Slot_Volume}, {"slot-volume", 1, QX::Mapped::Slot_Volume},
        {"slot-pan", 0, QX::Mapped::Slot_Pan},       {"slot-pan", 1, QX::Mapped::Slot_Pan},
        {"send-level", 0, QX::Mapped::Slot_Send_Level_1}, {"send-level", 1, QX::Mapped::Slot_Send_Level_1},
        {"send-level", 2, QX::Mapped::Slot_Send_Level_2}, {"send-level", 3, QX::Mapped::Slot_Send_Level_2},
        {"send-level", 4, QX::Mapped::Slot_Send_Level_3}, {"send-level", 5, QX::Mapped::Slot_Send_Level_3},
    };
    for (Target const& t : targets) {
        KRUi::Component& c = r.control(t.control, t.index);
        std::string const name(QX::mapped_name(std::uint32_t(t.target)));
        SCOPED_TRACE(name + " " + std::to_string(t.index));
        EXPECT_EQ(c.tag(), KRUi::Tag(std::uint32_t(t.target)));
        std::string const title = r.mappingTitle(c);
        EXPECT_TRUE(paneldriver::ends_with(title, name)) << title;
    }
}

// The activity light is lit while a note of the slot's channel is held;
// the model cannot be written.
TEST(SlotStripValues, ActivityFollowsHeldNotesOfTheChannel) {
    StripRig r;
    auto& light = r.control<KRUi::MovieBitmap>("active");
    auto& model = *light.model();
    EXPECT_EQ(model.maxValue(), 10000);
    r.send({enginefixture::on(60, 100)});
    r.render();
    r.idle();
    EXPECT_EQ(model.typeValue(), 10000);
    r.send({enginefixture::off(60)});
    r.render();
    r.idle();
    EXPECT_EQ(model.typeValue(), 0);
    try {
        model.typeValue0(10000);
        FAIL() << "the activity was written";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "read-only value");
    }
}

namespace {

using Muted = QX::Soloable::Muted;

struct SoloStep {
    char const* what;
    std::function<void(StripRig&)> act;
    std::array<Muted, 3> muted; // the strip's slot, then the two others
};

} // namespace

// Mute and solo act on the slot at once and leave no undo step; a solo
// mutes the other slots of the performance (never touching a user's mute)
// until the last solo ends.
TEST(SlotStripValues, MuteAndSoloFollowTheSoloRules) {
    StripRig r;
    auto& slots = r.bank().current->slots;
    for (int i = 0; i < 2; ++i)
        slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(2 + i), r.bank().programs.front(), 0));
    QX::ProgramSlot& b = *slots[1];
    QX::ProgramSlot& c = *slots[2];
    auto clickSolo = [](StripRig& s) { s.click(s.control<KRUi::Button>("solo")); };
    auto clickMute = [](StripRig& s) { s.click(s.control<KRUi::Button>("mute")); };
    auto soloB = [&b, &slots](bool on) { return [&b, &slots, on](StripRig&) { QX::solo_in_group(b, slots, on); }; };
    SoloStep const steps[] = {
        {"B muted by the user", [&b](StripRig&) { b.mute(true); }, {Muted::False, Muted::True, Muted::False}},
        {"solo A", clickSolo, {Muted::False, Muted::True, Muted::BySolo}},
        {"unsolo A", clickSolo, {Muted::False, Muted::True, Muted::False}},
        {"B unmuted", [&b](StripRig&) { b.mute(false); }, {Muted::False, Muted::False, Muted::False}},
        {"solo A", clickSolo, {Muted::False, Muted::BySolo, Muted::BySolo}},
        {"solo B", soloB(true), {Muted::False, Muted::False, Muted::BySolo}},
        {"unsolo A", clickSolo, {Muted::BySolo, Muted::False, Muted::BySolo}},
        {"A's mute off while B is solo", clickMute, {Muted::False, Muted::False, Muted::BySolo}},
        {"A's mute on", clickMute, {Muted::True, Muted::False, Muted::BySolo}},
        {"unsolo B", soloB(false), {Muted::True, Muted::False, Muted::False}},
    };
    for (SoloStep const& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(r);
        r.idle();
        EXPECT_EQ(r.programSlot().muted, s.muted[0]);
        EXPECT_EQ(b.muted, s.muted[1]);
        EXPECT_EQ(c.muted, s.muted[2]);
        EXPECT_EQ(r.control<KRUi::Button>("mute").state(), r.programSlot().muted != Muted::False);
        EXPECT_EQ(r.steps(), 0u);
    }
    // A's user mute silences it; switching it off makes it sound again.
    EXPECT_LT(rms(r.play()), 1e-4);
    r.click(r.control<KRUi::Button>("mute"));
    EXPECT_GT(rms(r.play()), 0.01);
}
