/*
 * Builds the panel that sets up and runs a recorder, and carries its finished takes over to the
 * editor. Widgets work on the recorder's own fields through getter and setter pairs, so the
 * recorder has to outlive them. Settings are wrapped to take part in the editor's transactions,
 * live switches are only kept in the view state, and the models are re-read on editor events or on
 * the render side's poll source. A binding on the mode buttons enables the generator controls.
 * Idle calls poll for a result, turn it into waves and offer these until they are taken; the
 * destructor hands over whatever is left.
 */
#include "editor/sampling/samplereditor.h"

#include "editor/core/wavebuffercache.h"
#include "editor/presets/presetbrowser.h"
#include "editor/sampling/samplerbindings.h"
#include "editor/sampling/samplingtake.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/midieditor.h"
#include "editor/window/models.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/quillo.h"
#include "ui/button.h"
#include "ui/fader.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/radiobutton.h"
#include "ui/textedit.h"
#include "ui/textslider.h"
#include "ui/vumeter.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace QX::Ui {

namespace {

using namespace sampler_bindings;
using Ctl = SamplerEditor::Control;
using Mode = SamplerPreset::Mode;
using AxisType = SamplerPreset::MidiAxis::Type;
using Duration = SamplerPreset::Duration;

constexpr KRUi::StyleFlags FieldFlags = 0x4000;
constexpr KRUi::StyleFlags ThresholdFieldFlags = 0x10000;
constexpr KRUi::StyleFlags FaderFlags = 2;
constexpr KRUi::StyleFlags MeterFlags = 0x22;
constexpr std::size_t CCGroup = 32;
constexpr int CCDigits = 3;

using Cell = std::optional<KRUi::GridBagContraints>;
Cell at(int column, int row, int columns = 1, int rows = 1) { return grid_place(column, row, columns, rows); }
// The column after the previous child's, in its row.
Cell const next = KRUi::GridBagContraints{};

// A tag of three letters: a zero first byte.
constexpr KRUi::Tag three_cc(char const* s) {
    // Each char goes through an unsigned byte first, so that one above 127 is not sign-extended
    // over the other letters. "MCC" gives 0x004D4343.
    return KRUi::Tag(std::uint32_t(std::uint8_t(s[0])) << 16 | std::uint32_t(std::uint8_t(s[1])) << 8 |
                     std::uint32_t(std::uint8_t(s[2])));
}

// The getter and setter of a value of type P.
template <class P, class G, class S>
auto access(G get, S set) {
    using W = KRUi::get_set_wrapper<G, S>;
    // The wrapper takes its value type from the getter's return type; a lambda that returned a raw
    // byte by mistake would otherwise give the model another value type without notice.
    static_assert(std::is_same_v<typename W::value_type, P>, "the getter returns the value type");
    return W{std::move(get), std::move(set)};
}

// A key or velocity over a signed byte; a negative byte reads and stores as 0.
template <class P>
auto byte_access(std::int8_t& field) {
    // Both lambdas hold the field by reference: the model must be gone before the recorder that
    // owns the field.
    return access<P>([&field] { return P(std::max<std::int8_t>(0, field)); },
                     [&field](P p) { field = std::max<std::int8_t>(0, p.value()); });
}

// The low 8 bits of an integer as a signed byte, 0 when that is negative:
// what the integer view of every byte field of the panel stores.
std::int8_t low_byte(long long v) {
    // Going through unsigned types makes the cut to 8 bits well defined for negative input too. 60
    // stays 60, 300 (0x12C) becomes 44 (0x2C), and 200 (0xC8) reads as -56 and so stores 0.
    auto const b = std::int8_t(std::uint8_t(std::uint64_t(v) & 0xFF));
    return b < 0 ? std::int8_t(0) : b;
}

// The key step of the key axis. It reads a stored 0 as 1 and 24 or more
// (every negative byte among them) as 24. The integer view stores what it
// is given as the other byte fields do, unclamped, so a step stored by a
// preset or a host reads back as it was stored; text is held to 1 to 24.
template <class A>
class KeyStepModel : public ZEZuvu::Uix::ParamModel<A> {
public:
    // The field comes in twice: inside the accessor, for reading and for text, and as step_, for
    // the writes that must go round the accessor's bounds.
    KeyStepModel(A a, std::int8_t& step) : ZEZuvu::Uix::ParamModel<A>(std::move(a)), step_(step) {}
    // 30 is stored as 30 though it shows as 24; 200 is stored as 0 and shows as 1.
    void typeValue0(long long v) override { step_ = low_byte(v); }
    void value0(KRUi::Value const& v) override {
        // A typed step or a bare unsigned takes the same raw route as the integer view. Other
        // values fall through to the base model, whose setter receives a KeyStep.
        if (auto const* p = v.get<KeyStep>()) return void(step_ = low_byte(p->value()));
        if (auto const* u = v.get<unsigned>()) return void(step_ = low_byte(*u));
        ZEZuvu::Uix::ParamModel<A>::value0(v);
    }

private:
    std::int8_t& step_;
};

auto flag_access(bool& field) {
    return access<FlagParam>([&field] { return FlagParam(field); }, [&field](FlagParam p) { field = p.value(); });
}

// Parameter models and 0-or-1 switch models of an access, re-read on
// editor events or on the instance's poll source.
template <class A>
auto edited_param(Editor& editor, A a) {
    return on_edits<ZEZuvu::Uix::ParamModel<A>>(editor, std::move(a));
}
template <class A>
auto edited_switch(Editor& editor, A a) {
    return on_edits<KRUi::NumberModelImpl<A>>(editor, std::move(a), 0LL, 1LL, 0LL);
}
template <class A>
auto rendered_switch(Editor& editor, A a) {
    return on_renders<KRUi::NumberModelImpl<A>>(editor, std::move(a), 0LL, 1LL, 0LL);
}

// The trigger channel: a text reads as a channel's name ("1" to "16",
// "Omni"), as the menu prints it, not as the channel's number.
template <class A>
class ChannelModel : public ZEZuvu::Uix::ParamModel<A> {
public:
    using ZEZuvu::Uix::ParamModel<A>::ParamModel;
    void value0(KRUi::Value const& v) override {
        if (!v.get<ChannelParam>()) {
            auto const& table = ZEZuvu::tables::midi_channel();
            std::string const text = v.text();
            // Names and values run in parallel, so the index of the matching name picks the
            // channel to store. Text that matches no name is left to the base model.
            for (std::size_t i = 0; i < table.names.size(); ++i)
                if (table.names[i] == text) return this->store(ChannelParam(table.values[i]));
        }
        ZEZuvu::Uix::ParamModel<A>::value0(v);
    }
};

// A switch button of the recorder. A switch restored from the view state
// before the host gave a sample rate stays off, and the rest is restored.
class SwitchButton final : public KRUi::Button {
public:
    using KRUi::Button::Button;

protected:
    void restoreStateBytes(KRUi::ModelState const& bytes) override {
        try {
            KRUi::Button::restoreStateBytes(bytes);
        } catch (std::exception const&) {
        }
    }
};

// The menu of a sequence axis: none, velocity, or one of the 128
// controllers; the closed menu shows a controller axis as "CC n".
KRLib::Ref<KRUi::Menu> axis_menu(std::shared_ptr<KRUi::ValueModel> model) {
    auto face = KRLib::make_ref<ShortFace>(
        [](KRUi::Value const& v) -> std::optional<KRUi::Value> {
            auto const* axis = v.get<Axis>();
            // Returning nothing leaves none and velocity to print as themselves; controller 7
            // shows as "CC 7" instead of its longer name.
            if (!axis || axis->type != AxisType::CC) return std::nullopt;
            return KRUi::Value("CC " + std::to_string(int(axis->ctrl.number)));
        },
        0u, KRUi::StyleFlags(0));
    auto menu = KRLib::make_ref<KRUi::Menu>(std::move(model), KRUi::Menu::Entries{},
                                            KRLib::Ref<KRUi::Component>(face), KRUi::Menu::CheckSelected);
    // Axis equality ignores the controller unless the type is CC, so these entries equal the
    // current axis whatever controller number it still carries.
    menu->add(KRUi::Menu::Item(KRUi::Value(Axis{AxisType::None, {128}}), 0));
    menu->add(KRUi::Menu::Item(KRUi::Value(Axis{AxisType::Vel, {128}}), 0));
    auto controllers = KRLib::make_ref<KRUi::Menu>(KRUi::Menu::CheckSelected);
    for (int c = 0; c < 128; ++c)
        controllers->add(KRUi::Menu::Item(KRUi::Value(Axis{AxisType::CC, {std::uint8_t(c)}}), c));
    // 128 controllers in groups of 32 make four groups, and three digits fit the highest number,
    // 127.
    controllers->splitCount = CCGroup;
    controllers->numberingWidth = CCDigits;
    menu->add(KRUi::Menu::Item(KRUi::Value(std::string("Midi CC")), 0, controllers, {}, {}, {}));
    return menu;
}

KRLib::Ref<KRUi::Button> toggle(std::shared_ptr<KRUi::ValueModel> model, char const* id, char const* tip) {
    auto b = KRLib::make_ref<SwitchButton>(std::move(model), KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle);
    b->styleid(id);
    b->tooltip(tip);
    return b;
}

} // namespace

// The recorder has to exist before build(), which hands references to its fields to the models.
// The closing hook only sets a flag, which the destructor reads to decide whether the remaining
// takes are handed over. Idle calls are asked for last, once the panel is complete.
SamplerEditor::SamplerEditor(SlotEditor& editor)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth),
      controller_(editor), sampler_(std::make_unique<QX::Sampler>(editor.qx(), editor.waveContext())),
      closing_(editor.qx().closing.add([this] { closed_ = true; })) {
    styleclass(StyleClass);
    build();
    wantsIdle(true);
}

// Registers a widget and its model under its control number, then places it. controls_ holds a
// bare pointer, valid only while something else keeps the widget alive. An empty cell and `next`
// both end up as default constraints, which put the widget after the previous child.
template <class W>
KRLib::Ref<W> SamplerEditor::add(Control c, KRLib::Ref<W> widget, std::shared_ptr<KRUi::ValueModel> model,
                                 std::optional<KRUi::GridBagContraints> cell) {
    controls_[std::size_t(c)] = widget.get();
    models_[std::size_t(c)] = std::move(model);
    addChild(widget, cell ? std::any(*cell) : std::any(KRUi::GridBagContraints{}), nullptr, true);
    return widget;
}

// The order of the statements is part of the layout: whatever is added with `next` lands beside
// the child added just before it, so moving a call moves the widget. The generator binding comes
// at the end because it looks widgets up in controls_.
void SamplerEditor::build() {
    SlotEditor& ed = controller_.editor();
    QX::Sampler& s = *sampler_;
    auto& seq = s.sequence;
    // Axis 0 is the key axis; the loops over the two selectable axes therefore start at 1.
    auto& key = seq.axes[0];
    auto label = [this](char const* text, Cell cell) {
        addChild(KRLib::make_ref<KRUi::Label>(text), cell ? std::any(*cell) : std::any(KRUi::GridBagContraints{}),
                 nullptr, true);
    };
    // Setting controls bracket a Structure transaction; the view state keeps tagged ones.
    auto edit = [this](auto widget, char const* tag = nullptr) {
        // Without a tag a control still takes part in transactions but is not saved. The
        // threshold's text field does without one because the fader, which shares its model, is
        // tagged.
        if (tag) {
            widget->tag(four_cc(tag));
            widget->saveable(true);
        }
        return controller_.listen(std::move(widget), Editor::State::Structure);
    };
    // Not passed through listen(), so flipping a live switch opens no Structure transaction.
    auto live = [](auto widget, KRUi::Tag tag) {
        widget->tag(tag);
        widget->saveable(true);
        return widget;
    };
    auto slider = [](std::shared_ptr<KRUi::ValueModel> m, char const* tip) {
        // The cast is unchecked: callers must pass a model that really is a NumberModel, here and
        // in midi below.
        auto w = KRLib::make_ref<KRUi::TextSlider>(std::static_pointer_cast<KRUi::NumberModel>(m), 0u, FieldFlags);
        if (tip) w->tooltip(tip);
        return w;
    };
    auto midi = [](std::shared_ptr<KRUi::ValueModel> m, char const* tip) {
        auto w = KRLib::make_ref<MidiEditor>(std::static_pointer_cast<KRUi::NumberModel>(m), 0u, FieldFlags);
        if (tip) w->tooltip(tip);
        return w;
    };

    // The mode and the generator.
    auto modes = KRLib::make_ref<KRUi::ButtonGroup>();
    static char const* const modeTags[] = {"MOD0", "MOD1", "MOD2"};
    std::vector<std::shared_ptr<KRUi::ValueModel>> modeModels;
    for (int m = 0; m < 3; ++m) {
        const Mode mode = Mode(m);
        // Each mode has its own boolean model over the one mode field. Writing false is ignored,
        // because a button that goes off must not undo the choice of the button that went on.
        auto model = edited_switch(ed, access<bool>([&s, mode] { return s.mode == mode; }, [&s, mode](bool on) {
                                       if (on) s.mode = mode;
                                   }));
        modeModels.push_back(model);
        auto b = edit(KRLib::make_ref<KRUi::Radiobutton>(model, std::string(enum_name(mode)), 0u, KRUi::StyleFlags(0)),
                      modeTags[m]);
        b->group(modes);
        // Relies on the three mode controls being consecutive from Ctl::Record, in the order of
        // Mode's values.
        add(Ctl(std::size_t(Ctl::Record) + std::size_t(m)), b, model, at(0, m));
    }
    label("Generator", at(1, 0, 2));
    for (std::size_t i = 1; i <= 2; ++i) {
        auto& a = seq.axes[i];
        // Only the type and the controller are exchanged, so picking another axis type keeps the
        // axis' low, high and step values.
        auto axis = access<Axis>([&a] { return Axis{a.type, a.ctrl}; }, [&a](Axis v) {
            a.type = v.type;
            a.ctrl = v.ctrl;
        });
        auto model = on_edits<KRUi::SimpleModel<decltype(axis)>>(ed, std::move(axis));
        auto menu = edit(axis_menu(model), i == 1 ? "GAX0" : "GAX1");
        menu->tooltip("MIDI axis type");
        add(i == 1 ? Ctl::Axis1 : Ctl::Axis2, menu, model, next);
    }
    {
        // Wrapped by neither edit nor live: a test run makes no transaction and is not restored
        // with the view. The poll source lets the button follow test() when the run state changes
        // without a click.
        auto model = rendered_switch(ed, access<bool>([&s] { return s.test(); }, [&s](bool on) { s.test(on); }));
        auto b = KRLib::make_ref<KRUi::Button>(model, "Test", 0u, KRUi::StyleFlags(0));
        b->styleid("test-sequence");
        b->tooltip("Test MIDI sequence");
        add(Ctl::Test, b, model, at(6, 0));
    }
    // One line of the generator grid. The member pointer selects Hi or Lo, so a single loop can
    // read the same bound from the key axis and from both selectable axes.
    struct Row {
        char const* name;
        std::int8_t SamplerPreset::MidiAxisRange::*field;
        Ctl key, first, time;
        char const *keyTag, *tags[2], *timeName, *timeTag;
        Duration* duration;
        char const *keyTip, *axisTip;
    };
    Row const rows[] = {
        {"Hi", &SamplerPreset::MidiAxisRange::Hi, Ctl::HighKey, Ctl::High1, Ctl::Hold, "GHIK", {"GHI0", "GHI1"},
         "Hold", "GHOL", &seq.Hold, "High MIDI key", "High axis value"},
        {"Lo", &SamplerPreset::MidiAxisRange::Lo, Ctl::LowKey, Ctl::Low1, Ctl::Release, "GLOK", {"GLO0", "GLO1"},
         "Rel.", "GREL", &seq.Release, "Low MIDI key", "Low axis value"},
    };
    for (int r = 0; r < 2; ++r) {
        Row const& row = rows[r];
        label(row.name, at(1, r + 1));
        // key.*row.field is a reference to the recorder's byte, not to the table, so the model
        // stays valid after the local rows are gone.
        auto keyModel = edited_param(ed, byte_access<MidiKey>(key.*row.field));
        add(row.key, edit(midi(keyModel, row.keyTip), row.keyTag), keyModel, next);
        for (std::size_t i = 1; i <= 2; ++i) {
            auto m = edited_param(ed, byte_access<MidiVelocity>(seq.axes[i].*row.field));
            auto w = edit(midi(m, row.axisTip), row.tags[i - 1]);
            if (r == 1) w->styleid("low-axis-value");
            // Needs the control for the second axis to follow row.first directly: i = 1 gives
            // High1 or Low1, i = 2 gives High2 or Low2.
            add(Ctl(std::size_t(row.first) + i - 1), w, m, next);
        }
        label(row.timeName, next);
        // The reference type makes the model work on the recorder's duration itself; a plain
        // Duration would edit a copy.
        auto t = on_edits<ZEZuvu::Uix::ParamModel<Duration&>>(ed, *row.duration);
        add(row.time, edit(slider(t, nullptr), row.timeTag), t, next);
    }
    label("Step/Div", at(1, 3));
    {
        auto step = access<KeyStep>(
            [&key] {
                // Through an unsigned byte a stored -1 becomes 255 and is capped to 24, where a
                // signed comparison would have let it through as a negative step.
                const unsigned stored = std::uint8_t(key.Step);
                return KeyStep(stored == 0 ? 1u : std::min(stored, 24u));
            },
            [&key](KeyStep k) { key.Step = std::int8_t(k.value()); });
        auto m = on_edits<KeyStepModel<decltype(step)>>(ed, std::move(step), key.Step);
        add(Ctl::KeyStep, edit(slider(m, "MIDI key step"), "GSTK"), m, next);
        for (std::size_t i = 1; i <= 2; ++i) {
            auto steps = edited_param(ed, byte_access<MidiVelocity>(seq.axes[i].Step));
            add(i == 1 ? Ctl::Steps1 : Ctl::Steps2, edit(slider(steps, "Number of steps"), i == 1 ? "GST0" : "GST1"),
                steps, next);
        }
        label("Gap", next);
        auto gap = on_edits<ZEZuvu::Uix::ParamModel<Duration&>>(ed, seq.Gap);
        add(Ctl::Gap, edit(slider(gap, nullptr), "GGAP"), gap, next);
    }

    // Post-processing and the name pattern.
    auto option = [&](Ctl c, bool& field, char const* id, char const* tip, Cell cell) {
        auto m = edited_param(ed, flag_access(field));
        add(c, edit(toggle(m, id, tip)), m, cell);
    };
    option(Ctl::LoopDetect, s.LoopDetect, "loop-samples", "Auto-loop samples after sampling", at(7, 0));
    label("Loop", next);
    label("Layout", at(9, 0, 2));
    option(Ctl::Layout, s.Layout, "layout-samples", "Layout samples in program after sampling", at(7, 1));
    label("Hi", next);
    auto bound = [&](Ctl c, std::int8_t& field, bool velocity, char const* tag, char const* tip) {
        std::shared_ptr<KRUi::ValueModel> m;
        if (velocity) m = edited_param(ed, byte_access<MidiVelocity>(field));
        else m = edited_param(ed, byte_access<MidiKey>(field));
        add(c, edit(midi(m, tip), tag), m, next);
    };
    bound(Ctl::LayoutHighKey, s.bounds.highKey, false, "AHIK", "Auto mapping high key");
    bound(Ctl::LayoutHighVel, s.bounds.highVel, true, "AHIV", "Auto mapping high vel");
    option(Ctl::PitchDetect, s.PitchDetect, "detect-pitch", "Auto-detect sample root key(s) after sampling", at(7, 2));
    label("Lo", next);
    bound(Ctl::LayoutLowKey, s.bounds.lowKey, false, "ALOK", "Auto mapping low key");
    bound(Ctl::LayoutLowVel, s.bounds.lowVel, true, "ALOV", "Auto mapping low vel");
    {
        auto m = on_edits<KRUi::SimpleModel<std::string&>>(ed, s.NameTemplate);
        auto field = edit(KRLib::make_ref<KRUi::TextField>(m, 0u, KRUi::StyleFlags(0)));
        field->tooltip("New sample name pattern");
        add(Ctl::NamePattern, field, m, at(7, 3, 4));
    }

    // The input: bus, threshold and meters.
    {
        auto bus = access<BusParam>([&s] { return BusParam(s.Bus.value()); }, [&s](BusParam b) { s.Bus = b.value(); });
        auto m = on_edits<KRUi::SimpleModel<decltype(bus)>>(ed, std::move(bus));
        auto menu = edit(KRLib::make_ref<BusMenu>(m, ed.plugin(), 0u), "INBU");
        menu->styleid("bus");
        menu->tooltip("Input bus");
        add(Ctl::Bus, menu, m, at(11, 0, 2));
    }
    // One model serves both the text field and the fader, so a change made in either is heard by
    // the other.
    auto threshold = on_edits<ThresholdModel>(ed, s.Threshold);
    add(Ctl::ThresholdText, edit(KRLib::make_ref<KRUi::TextField>(threshold, 4u, ThresholdFieldFlags)), threshold,
        at(13, 0));
    {
        auto area = KRLib::make_ref<KRUi::Panel>();
        area->styleid("sampler-vu-area");
        for (int c = 0; c < 2; ++c) {
            auto m = on_renders<MeterModel>(ed, s, c);
            auto meter = edit(KRLib::make_ref<KRUi::VuMeter>(m, MeterFlags));
            meter->styleclass("input-vu");
            area->addChild(meter);
            // The meters sit in an inner panel and so bypass add(); their registry entries have to
            // be filled by hand.
            controls_[std::size_t(c == 0 ? Ctl::Meter1 : Ctl::Meter2)] = meter.get();
            models_[std::size_t(c == 0 ? Ctl::Meter1 : Ctl::Meter2)] = m;
        }
        addChild(area, std::any(*at(11, 1, 2, 4)), nullptr, true);
    }
    {
        auto fader = edit(KRLib::make_ref<KRUi::Fader>(threshold, FaderFlags), "THRS");
        fader->styleclass({"input-threshold", "input-volume"});
        fader->tooltip("Input volume threshold");
        add(Ctl::Threshold, fader, threshold, at(13, 1, 1, 4));
    }

    // Live switches, triggers and presets.
    {
        // Any channel count other than 1 shows as stereo, and switching mono off writes 2.
        auto m = edited_switch(ed, access<bool>([&s] { return s.NumChannels.value() == 1; },
                                                [&s](bool on) { s.NumChannels = std::uint8_t(on ? 1 : 2); }));
        add(Ctl::Mono, edit(toggle(m, "mono", "Mono/Stereo"), "MONO"), m, at(14, 0));
    }
    using Getter = bool (QX::Sampler::*)() const;
    using Setter = void (QX::Sampler::*)(bool);
    // Makes one recorder switch from a getter and a setter. Both members share a name, and the
    // parameter types Getter and Setter select the overload. `rendered` is for switches that the
    // render thread may change by itself, which have to be polled rather than re-read on editor
    // events.
    auto lever = [&](Ctl c, Getter get, Setter set, bool rendered, char const* tag, char const* id, char const* tip,
                     Cell cell) {
        auto raw = access<bool>([&s, get] { return (s.*get)(); }, [&s, set](bool on) { (s.*set)(on); });
        std::shared_ptr<KRUi::ValueModel> m;
        if (rendered) m = rendered_switch(ed, raw);
        else m = edited_switch(ed, raw);
        auto b = toggle(m, id, tip);
        if (tag) live(b, four_cc(tag));
        add(c, b, m, cell);
    };
    lever(Ctl::Listen, &QX::Sampler::listen, &QX::Sampler::listen, false, "LIST", "listen", "Input listen", at(14, 1));
    lever(Ctl::Thres, &QX::Sampler::thres, &QX::Sampler::thres, true, "TTRG", "trigg-threshold",
          "Trigger sampling when input volume exceeds threshold", at(14, 2));
    lever(Ctl::Trigg, &QX::Sampler::trigg, &QX::Sampler::trigg, true, "TTRA", "trigg-transport",
          "Trigger sampling on DAW transport", at(15, 1));
    // No tag here: the record button is left out of the view state, so restoring a view does not
    // start a recording.
    lever(Ctl::Sample, &QX::Sampler::sample, &QX::Sampler::sample, true, nullptr, "trigg-record",
          "Begin/end recording", at(15, 2));
    label("Ch.", at(17, 0));
    {
        auto channel = access<ChannelParam>([&s] { return ChannelParam(s.triggerChannel); },
                                            [&s](ChannelParam c) { s.triggerChannel = ZEZuvu::Midi::Channel(c.value()); });
        auto m = on_edits<ChannelModel<decltype(channel)>>(ed, std::move(channel));
        auto menu = live(KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(m, ChannelParam(), 0u, KRUi::StyleFlags(0)),
                         four_cc("MCHN"));
        menu->styleid("channel");
        menu->tooltip("Trigger/Output Midi Channel");
        add(Ctl::Channel, menu, m, next);
    }
    lever(Ctl::Ctrl, &QX::Sampler::ctrl, &QX::Sampler::ctrl, false, "TMCC", "use-midicc",
          "Sample when Midi CC goes above 63", at(16, 1));
    label("CC", next);
    {
        // The mask keeps the number within 0 to 127 in both directions; a stored 200 would read as
        // 72.
        auto cc = access<ZEZuvu::pfx_midi_cc>(
            [&s] { return ZEZuvu::pfx_midi_cc{std::uint8_t(s.triggerController.number & 0x7F)}; },
            [&s](ZEZuvu::pfx_midi_cc c) { s.triggerController.number = std::uint8_t(c.number & 0x7F); });
        auto m = std::make_shared<KRUi::SimpleModel<decltype(cc)>>(std::move(cc));
        add(Ctl::TriggerCC, live(KRLib::make_ref<MidiCCMenu>(m, 0u, MidiCCMenu::NumberFace), three_cc("MCC")), m, next);
    }
    lever(Ctl::Note, &QX::Sampler::note, &QX::Sampler::note, false, "TKEY", "use-midikey",
          "Sample when Midi note is held", at(16, 2));
    label("Key", next);
    {
        // The accessor is made of lambdas whose types have no name, so decltype has to supply it.
        // Both calls use the same instantiation of byte_access and therefore give the same type.
        auto m = std::make_shared<ZEZuvu::Uix::ParamModel<decltype(byte_access<MidiKey>(s.triggerKey))>>(
            byte_access<MidiKey>(s.triggerKey));
        add(Ctl::TriggerKey, live(midi(m, nullptr), three_cc("KEY")), m, next);
    }
    {
        auto& store = QX::Ui::presets(ed).samplerPresets();
        // Storing slices the recorder down to its SamplerPreset base. Loading assigns that base in
        // place: the fields keep their addresses, so the models' references stay good, and what
        // Sampler adds to the base is untouched. The notify afterwards makes the models on editor
        // events re-read; without it the widgets would go on showing the old settings.
        auto callbacks = store_callbacks<SamplerPreset>(
            store, [&s] { return SamplerPreset(s); },
            [&s, &ed](SamplerPreset const& p) {
                static_cast<SamplerPreset&>(s) = p;
                ed.notify();
            });
        auto browser = KRLib::make_ref<PresetBrowser>(ed, store.model(), std::move(callbacks), 0u);
        presets_ = browser.get();
        addChild(browser, std::any(*at(14, 3, 5)), nullptr, true);
    }

    // The generator section follows the mode.
    generator_ = make_change_binding(std::function<bool()>([&s] { return s.mode != Mode::Record; }), false);
    // All three models are bound, since a change of mode may be announced by whichever button was
    // used.
    for (auto const& m : modeModels) generator_->bind(*m);
    {
        // Covers the 15 generator controls, which are disabled in Record mode. The mode buttons
        // stay out, or there would be no way back.
        auto binder = generator_->binder(set_enabled);
        for (Ctl c : {Ctl::Axis1, Ctl::Axis2, Ctl::Test, Ctl::HighKey, Ctl::High1, Ctl::High2, Ctl::Hold, Ctl::LowKey,
                      Ctl::Low1, Ctl::Low2, Ctl::Release, Ctl::KeyStep, Ctl::Steps1, Ctl::Steps2, Ctl::Gap})
            binder(KRLib::Ref<KRUi::Component>(controls_[std::size_t(c)]));
    }
}

// Saves what is still due before taking the panel apart. Waves already taken, the pending result
// and the recorder's last result are moved into locals first, because the members they come from
// are about to go.
SamplerEditor::~SamplerEditor() {
    // Idle calls stop first, so that onIdle() cannot collect from a half-dismantled panel.
    wantsIdle(false);
    Sampler::Waves waiting = waiting_ ? std::move(*waiting_) : Sampler::Waves();
    std::vector<Sampler::Result> results;
    // The older result goes in before the recorder's latest one, which keeps the takes in
    // recording order.
    results.push_back(std::move(pending_));
    // A run still going ends with the recorder; its result comes too, since
    // it also carries the takes chained into it.
    results.push_back(sampler_->result());
    // Copied now, since the recorder is gone by the time the takes are handed over.
    const bool layout = sampler_->Layout;
    // The binding reads the recorder's mode and is bound to the buttons' models, so it goes before
    // either.
    generator_.reset();
    // The widgets go first: their models read the recorder and the presets.
    removeAllChildren();
    sampler_.reset();
    // Comes after the recorder's reset, which ends a run still going and so lets its result
    // arrive. Once the instance has signalled closing, the takes are dropped instead.
    if (!closed_) keep_takes(controller_.editor(), std::move(waiting), std::move(results), layout);
}

// False as well while no binding exists, before build() has made it and after the destructor has
// reset it.
bool SamplerEditor::generating() const { return generator_ && generator_->value(); }

bool SamplerEditor::takeOnItsWay() const {
    // A take still recording has not ended: its waves may be long to come.
    return waiting_ || (pending_.valid() && !sampler_->recording());
}

// Moves one take along by a step per idle call: fetch a result, wait until it is ready, turn it
// into waves, then offer these. No new result is fetched while waiting_ holds waves, so a deferred
// take is not overtaken by the next one.
void SamplerEditor::onIdle() {
    if (!waiting_) {
        if (!pending_.valid()) pending_ = sampler_->result();
        // A zero wait only asks for the state; blocking here would freeze the main thread for the
        // length of the recording.
        if (!pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        waiting_ = take_waves(controller_.editor(), pending_);
    }
    // Deferred keeps the same waves for the next idle call; any other outcome counts as settled
    // and frees the slot.
    if (collect_take(controller_.editor(), *waiting_, sampler_->Layout) == TakeCollection::Deferred) return;
    waiting_.reset();
}

} // namespace QX::Ui
