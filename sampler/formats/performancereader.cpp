// The performance document reader: slots with their programs, mix values,
// sends, arpeggiator patterns and velocity curves, and the MIDI learn and
// automation assignments, which name their sound sets by UUID.
#include <optional>

#include "foundation/log.h"
#include "sampler/automationtargets.h"
#include "sampler/formats/curveentry.h"
#include "sampler/formats/enumtext.h"
#include "sampler/formats/mappednames.h"
#include "sampler/formats/mappingcontainer.h"
#include "sampler/formats/readers.h"

namespace QX {

namespace performancereader_detail {

using Arp = ZEZuvu::FX::Arpeggiator;

// Documents from this version on name MIDI channels; older ones count them.
constexpr int NamedChannels = 30000;

KRLib::Logger& logger() {
    static KRLib::Logger log("Parser");
    return log;
}

// Binds the key with a parameter over its owner in the performance being
// read. An effect is stored at its bus only when its element ends, so a
// binding of its parameters waits without a parameter until the whole
// document is read (rebound at its end); the engine skips it meanwhile.
template <class K, class... Filters>
void assign(Performance& performance, AutomationMapping<K, Filters...>& table, const mapping_key& key, K control,
            Filters... filters) {
    KRLib::Ref<ZEZuvu::Parameter> parameter;
    if (find_holder(performance, key)) parameter = key_to_parameter(performance, key);
    if (parameter) {
        table.map(key, control, std::move(parameter), filters...);
        return;
    }
    table.erase(key);
    table.byKey[key] = control;
    table.byControl.emplace(control, typename AutomationMapping<K, Filters...>::Binding(key, {}, filters...));
}

class PerformanceReader final : public TBase<Performance> {
public:
    PerformanceReader() {
        mapNamespaces(Kind::performance, {"1.0", "2.0", "3.0"});
        bindSlot();
        bindValues();
        bindArpeggiator();
        bindEffects();
        bindAssignments();
        reset();
    }

    void cleanup() override {
        TBase::cleanup();
        reset();
    }

private:
    void reset() {
        slot_ = nullptr;
        sendCount_ = 0;
        send_ = Send();
        pattern_ = Arp::Params();
        patternNumber_ = 0;
        stepCount_ = 0;
        step_ = Arp::Step();
        controller_.reset();
        automation_.reset();
        color_.reset();
        pin_ = 0;
        pinText_.clear();
        target_ = NoSlot;
        targeted_ = false;
        programFilter_ = nullptr;
        named_.clear();
        curve_.reset();
        resetEffect();
    }

    void resetEffect() {
        effect_ = Effect();
        effectAssignments_.clear();
        bus_ = 0;
        dry_.reset();
        wet_.reset();
    }

    ProgramSlot& slot() {
        if (!slot_) throw std::invalid_argument("No slot");
        return *slot_;
    }

    void bindSlot() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.attribute("*/qx:performance/@qx:name", [this](const std::string& t) { item_.name = t; });
        h.endElement("*/qx:performance", [this] {
            assignNamed();
            rebind(item_);
        });
        h.startElement("*/qx:slot", [this](const KRLib::XML::Attributes&) {
            ProgramSlotRef made = KRLib::make_ref<ProgramSlot>();
            slot_ = made.get();
            item_.slots.push_back(std::move(made));
            patternNumber_ = 0;
            sendCount_ = 0;
        });
        h.attribute("*/qx:slot/@qx:program", [this](const std::string& t) {
            slot().program = load<Program>(Bank::Item::Program, t, Program::none());
        });
        h.attribute("*/qx:slot/@qx:channel", [this](const std::string& t) { slot().channel = readChannel(t); });
        h.attribute("*/qx:slot/@qx:output", [this](const std::string& t) { slot().output = read<Forms::Bus>(t); });
        h.attribute("*/qx:slot/@qx:interpolation|*/qx:slot/@qx:quality",
                    [this](const std::string& t) { slot().quality = read_quality(t); });
        h.attribute("*/qx:slot/@qx:velocitycurve", [this](const std::string& t) { curve_.shape(t); });
        curve_.init(h, {"*/qx:slot/qx:velocity-curve"});
        h.attribute("*/qx:slot/@qx:name", [this](const std::string& t) { slot().name = t; });
        h.attribute("*/qx:slot/@qx:poly", [this](const std::string& t) { slot().poly = read<Forms::Voices>(t); });
        h.attribute("*/qx:slot/@qx:solo", [this](const std::string& t) { slot().solo = read<Forms::Flag>(t); });
        h.attribute("*/qx:slot/@qx:mute", [this](const std::string& t) { slot().muted = read_muted(t); });
        h.attribute("*/qx:slot/@qx:id", [this](const std::string& t) { slot().uuid = read_uuid(t); });
        h.attribute("*/@qx:color", [this](const std::string& t) { color_ = read_color(t); });
        h.endElement("*/qx:slot", [this] { endSlot(); });
    }

    ZEZuvu::Midi::Channel readChannel(const std::string& text) const {
        if (version() >= NamedChannels)
            return ZEZuvu::Midi::Channel(read_enum(ZEZuvu::tables::midi_channel(), text));
        const int channel = read_number<int>(text);
        if (channel < 0 || channel > ZEZuvu::Midi::Omni) throw std::invalid_argument(text);
        return ZEZuvu::Midi::Channel(channel);
    }

    void bindValues() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.attribute("*/qx:slot/qx:amp/@qx:value|*/qx:slot/qx:volume/@qx:value",
                    [this](const std::string& t) { slot().volume = readVersioned<Forms::Gain>(t, 0.f, 2.f); });
        h.attribute("*/qx:slot/qx:pan/@qx:value",
                    [this](const std::string& t) { slot().pan = readVersioned<Forms::Bipolar>(t, -1.f, 1.f); });
        h.attribute("*/qx:slot/qx:transpose/@qx:value",
                    [this](const std::string& t) { slot().transpose = read<Forms::Semitones>(t); });
        h.attribute("*/qx:slot/qx:detune/@qx:value", [this](const std::string& t) { slot().detune = read<Forms::Fine>(t); });
        h.endElement("*/qx:slot/qx:amp|*/qx:slot/qx:volume", [this] { applyPending(MappedPin::Volume); });
        h.endElement("*/qx:slot/qx:pan", [this] { applyPending(MappedPin::Pan); });
        h.endElement("*/qx:slot/qx:transpose", [this] { applyPending(MappedPin::Transpose); });
        h.endElement("*/qx:slot/qx:detune", [this] { applyPending(MappedPin::Detune); });

        h.attribute("*/qx:slot/qx:send/@qx:dest", [this](const std::string& t) { send_.dest = read<Forms::Bus>(t); });
        h.attribute("*/qx:slot/qx:send/@qx:level|*/qx:slot/qx:send/qx:level/@qx:value",
                    [this](const std::string& t) { send_.level = readVersioned<Forms::Gain>(t, 0.f, 2.f); });
        h.attribute("*/qx:slot/qx:send/@qx:pre-fader",
                    [this](const std::string& t) { send_.preFader = read<Forms::Flag>(t); });
        // A slot holds three sends; further "send" elements are ignored.
        h.endElement("*/qx:slot/qx:send", [this] {
            if (sendCount_ < slot().sends.size()) {
                slot().sends[sendCount_] = send_;
                applyPending(MappedPin::sendLevel(sendCount_));
            }
            ++sendCount_;
            send_ = Send();
        });
    }

    void bindArpeggiator() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.attribute("*/qx:arpeggiator/@qx:enabled", [this](const std::string& t) { slot().arps.on = read_bool(t); });
        h.attribute("*/qx:arpeggiator/@qx:pattern", [this](const std::string& t) {
            slot().arps.pattern = patternIndex(read_number<unsigned>(t));
        });
        h.startElement("*/qx:pattern", [this](const KRLib::XML::Attributes&) { stepCount_ = 0; });
        h.attribute("*/qx:pattern/@qx:number",
                    [this](const std::string& t) { patternNumber_ = patternIndex(read_number<unsigned>(t)); });
        Arp::Params& p = pattern_;
        h.attribute("*/qx:pattern/@qx:size", whole(p.size));
        h.attribute("*/qx:pattern/@qx:rate", [this](const std::string& t) { pattern_.rate = read_beat(t); });
        h.attribute("*/qx:pattern/@qx:mode",
                    [this](const std::string& t) { pattern_.mode.value(read_enum(Arp::mode_table(), t)); });
        h.attribute("*/qx:pattern/@qx:octave", whole(p.octave));
        h.attribute("*/qx:pattern/@qx:length", set<Forms::Unit>(p.length));
        h.attribute("*/qx:pattern/@qx:shuffle", set<Forms::Unit>(p.shuffle));
        h.attribute("*/qx:pattern/@qx:strum", set<Forms::Unit>(p.strum));
        h.attribute("*/qx:pattern/@qx:loop", whole(p.loop));
        Arp::Step& s = step_;
        h.attribute("*/qx:step/@qx:velocity", limited(s.velocity, 0, 127));
        h.attribute("*/qx:step/@qx:on", [this](const std::string& t) { step_.on = read_bool(t); });
        h.attribute("*/qx:step/@qx:length", limited(s.length, 1, 128));
        h.attribute("*/qx:step/@qx:octave", limited(s.octave, -2, 2));
        h.attribute("*/qx:step/@qx:semi", limited(s.semi, -11, 11));
        // A pattern holds 32 steps; further "step" elements are ignored.
        h.endElement("*/qx:step", [this] {
            if (stepCount_ < pattern_.steps.size()) pattern_.steps[stepCount_] = step_;
            ++stepCount_;
            step_ = Arp::Step();
        });
        h.endElement("*/qx:pattern", [this] {
            slot().arps.patterns.at(patternNumber_) = pattern_;
            pattern_ = Arp::Params();
        });
    }

    // A whole number into a bounded parameter, which limits it.
    template <class P>
    static Text whole(P& target) {
        return [&target](const std::string& t) { target = P(read_number<int>(t)); };
    }
    template <class T>
    static Text limited(T& target, int lo, int hi) {
        return [&target, lo, hi](const std::string& t) { target = T(std::clamp(read_number<int>(t), lo, hi)); };
    }

    static std::uint8_t patternIndex(unsigned number) {
        if (number >= ProgramSlot::Arps::Patterns) throw std::out_of_range("array::at");
        return std::uint8_t(number);
    }

    // The "type" attribute gives the effect a new unit and keeps its bypass,
    // mute, output and identity, so the attributes may come in any order;
    // the parameters, children of "fx", always meet the unit of the type.
    void bindEffects() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.startElement("*/qx:fx", [this](const KRLib::XML::Attributes&) { resetEffect(); });
        h.attribute("*/qx:fx/@qx:id", [this](const std::string& t) { effect_.uuid = read_uuid(t); });
        h.attribute("*/qx:fx/@qx:bus", [this](const std::string& t) { bus_ = read<Forms::FxBus>(t); });
        h.attribute("*/qx:fx/@qx:mute", [this](const std::string& t) { effect_.mute = read<Forms::Flag>(t); });
        h.attribute("*/qx:fx/@qx:bypass", [this](const std::string& t) { effect_.bypass = read<Forms::Flag>(t); });
        h.attribute("*/qx:fx/@qx:output", [this](const std::string& t) { effect_.output = read<Forms::Bus>(t); });
        // Older levels: plain numbers in the documents that have them.
        h.attribute("*/qx:fx/@qx:level|*/qx:fx/@qx:dry",
                    [this](const std::string& t) { dry_ = readVersioned<Forms::Level>(t, 0.f, 1.f); });
        h.attribute("*/qx:fx/@qx:wet", [this](const std::string& t) { wet_ = readVersioned<Forms::Level>(t, 0.f, 1.f); });
        h.attribute("*/qx:fx/@qx:type",
                    [this](const std::string& t) { effect_ = read_enum_as<Effect::Type>(Effect::types(), t); });
        h.attribute("*/qx:fx/qx:param/@qx:name", [this](const std::string& t) { paramName_ = t; });
        h.attribute("*/qx:fx/qx:param/@qx:value", [this](const std::string& t) { paramValue_ = t; });
        h.endElement("*/qx:fx/qx:param", [this] { endEffectParam(); });
        h.endElement("*/qx:fx", [this] { endEffect(); });
    }

    // Older documents kept the wet and dry levels on the element; they
    // are the unit's first two parameters.
    void endEffect() {
        if (!effect_.empty() && older()) {
            if (wet_) effect_.param(0).value(ZEZuvu::ValueVariant(*wet_));
            if (dry_) effect_.param(1).value(ZEZuvu::ValueVariant(*dry_));
        }
        if (bus_ < 0 || std::size_t(bus_) >= item_.effects.size()) throw std::out_of_range("array::at");
        item_.effects[std::size_t(bus_)] = std::move(effect_);
        // Only now does the effect stand where its parameters are looked up.
        for (const EffectAssignment& a : effectAssignments_) {
            if (a.controller) assign(item_, item_.controllers, a.key, *a.controller, a.filter);
            if (a.automation) assign(item_, item_.automation, a.key, *a.automation);
        }
        effectAssignments_.clear();
        resetEffect();
    }

    void endEffectParam() {
        if (effect_.empty()) {
            clearPending();
            return;
        }
        const std::string name = paramName_ == "level" ? "dry" : paramName_;
        if (setEffectParam(name, paramValue_)) return;
        if (effect_.type() == Effect::Type::Delay && name == "delay") {
            // A delay time for both sides, or, when it is no time, a beat.
            bool beat = false;
            try {
                if (setEffectParam("Delay (L)", paramValue_) && setEffectParam("Delay (R)", paramValue_, false))
                    return;
            } catch (const std::invalid_argument&) {
                beat = true;
            } catch (const KRLib::bad_lexical_cast&) {
                beat = true;
            }
            if (beat && setEffectParam("Beat (L)", paramValue_) && setEffectParam("Beat (R)", paramValue_, false)) return;
        }
        clearPending();
        if (!older()) throw std::invalid_argument("No such FX parameter: " + name);
    }

    // Sets the first parameter of that name and gives it the pending
    // assignments, unless `assignments` is off; false when none matched.
    bool setEffectParam(const std::string& name, const std::string& value, bool assignments = true) {
        std::uint32_t position = 0;
        for (ZEZuvu::VParam& param : effect_) {
            if (same_param_name(param.name(), name)) {
                read_param(param, value);
                if (assignments) applyEffectPending(position);
                return true;
            }
            ++position;
        }
        return false;
    }

    // The effect is keyed by its identity, which it keeps when it takes
    // its bus in the performance.
    void applyEffectPending(std::uint32_t position) {
        const mapping_key key{effect_.uuid, position};
        // Within a slot, as a slot value's: for that slot while it plays its
        // current program.
        const ControllerFilter filter = slot_ ? SlotFilter{slot_->uuid, slot_->program} : SlotFilter{NoSlot};
        effectAssignments_.push_back({key, controller_, automation_, filter});
        clearPending();
    }

    void clearPending() {
        controller_.reset();
        automation_.reset();
    }

    void bindAssignments() {
        KRLib::XML::HandlerImpl& h = *handlers_;
        h.attribute("*/@qx:midi-control|*/qx:midi-control/@qx:source",
                    [this](const std::string& t) { controller_ = read_cc(t); });
        h.attribute("*/@qx:automation|*/qx:automation/@qx:source",
                    [this](const std::string& t) { automation_ = read_autoparam(t); });
        // Each assignment element names its own target; one inside a slot
        // that names none is of a value of that slot.
        h.startElement("*/qx:midi-control|*/qx:automation", [this](const KRLib::XML::Attributes&) {
            target_ = NoSlot;
            targeted_ = false;
            pinText_.clear();
        });
        h.attribute("*/@qx:pin", [this](const std::string& t) {
            pin_ = read_mapped(t);
            pinText_ = t;
        });
        h.attribute("*/@qx:target", [this](const std::string& t) {
            target_ = read_uuid(t);
            targeted_ = true;
        });
        h.attribute("*/qx:slot/qx:midi-control/@qx:program", [this](const std::string& t) {
            programFilter_ = load<Program>(Bank::Item::Program, t, Program::none());
        });
        h.endElement("*/qx:midi-control", [this] {
            ControllerFilter filter = SlotFilter{NoSlot};
            if (slot_) filter = SlotFilter{slot_->uuid, programFilter_ ? programFilter_ : slot_->program};
            programFilter_ = nullptr;
            const auto [pin, owner] = assignmentTarget();
            named_.push_back({pin, owner, controller_.value(), std::nullopt, filter});
            controller_.reset();
        });
        h.endElement("*/qx:automation", [this] {
            const auto [pin, owner] = assignmentTarget();
            named_.push_back({pin, owner, std::nullopt, automation_.value(), SlotFilter{NoSlot}});
            automation_.reset();
        });
    }

    // The value an assignment element names: of its target, or of the slot
    // it stands in, by the name of the slot's own value.
    std::pair<std::uint32_t, KRLib::UUID> assignmentTarget() const {
        if (slot_ && !targeted_) return {pinText_.empty() ? pin_ : read_slot_mapped(pinText_), slot_->uuid};
        return {pin_, target_};
    }

    // A slot may control a sound set that a later slot plays: the
    // assignments that name their owner are bound once every slot is read,
    // in the order the document gives them.
    void assignNamed() {
        for (const NamedAssignment& a : named_) {
            const std::optional<mapping_key> key = target(a.pin, a.owner);
            if (!key) continue;
            if (a.controller) assign(item_, item_.controllers, *key, *a.controller, a.filter);
            if (a.automation) assign(item_, item_.automation, *key, *a.automation);
        }
        named_.clear();
    }

    // The key of the value a "midi-control" or "automation" element names.
    // An owner that is not in the performance (its program failed to load,
    // or was edited elsewhere) drops the assignment, not the document.
    std::optional<mapping_key> target(std::uint32_t pin, const KRLib::UUID& owner) const {
        try {
            return find_automation_target(item_, pin, owner);
        } catch (const std::invalid_argument& e) {
            logger().warn("Dropped an assignment of \"{}\": no sound set or slot {}", text_mapped(pin), e.what());
            return std::nullopt;
        }
    }

    void applyPending(std::uint32_t pin) { applyPending(mapping_key{slot().uuid, pin}); }

    // The sources that rode on a value's element, bound to that value (a
    // slot value, or an effect parameter by effect_key). A controller on a
    // slot value holds for that slot while it plays its current program.
    void applyPending(const mapping_key& key) {
        if (controller_ || automation_) {
            ControllerFilter filter = SlotFilter{NoSlot};
            if (slot_) filter = SlotFilter{slot_->uuid, slot_->program};
            if (controller_) assign(item_, item_.controllers, key, *controller_, filter);
            if (automation_) assign(item_, item_.automation, key, *automation_);
        }
        controller_.reset();
        automation_.reset();
    }

    void endSlot() {
        ProgramSlot& s = slot();
        if (color_) {
            s.color = *color_;
            color_.reset();
        } else {
            const std::vector<ProgramSlotRef> before(item_.slots.begin(), item_.slots.end() - 1);
            Parser::next_color(s, before);
        }
        s.velocityCurve = curve_.curve(true);
        curve_.reset();
        slot_ = nullptr;
        sendCount_ = 0;
    }

    ProgramSlot* slot_ = nullptr;
    std::size_t sendCount_ = 0;
    Send send_;
    Arp::Params pattern_;
    std::size_t patternNumber_ = 0;
    std::size_t stepCount_ = 0;
    Arp::Step step_;
    std::optional<std::uint8_t> controller_;
    std::optional<int> automation_;
    std::optional<Color> color_;
    std::uint32_t pin_ = 0;
    std::string pinText_;
    KRLib::UUID target_ = NoSlot;
    bool targeted_ = false;
    ProgramRef programFilter_;
    struct NamedAssignment {
        std::uint32_t pin;
        KRLib::UUID owner;
        std::optional<std::uint8_t> controller;
        std::optional<int> automation;
        ControllerFilter filter;
    };
    std::vector<NamedAssignment> named_;
    CurveEntry<ZEZuvu::Modulation::Curve::VelMapping> curve_;
    Effect effect_;
    struct EffectAssignment {
        mapping_key key;
        std::optional<std::uint8_t> controller;
        std::optional<int> automation;
        ControllerFilter filter;
    };
    std::vector<EffectAssignment> effectAssignments_;
    int bus_ = 0;
    std::optional<float> dry_;
    std::optional<float> wet_;
    std::string paramName_;
    std::string paramValue_;
};

} // namespace performancereader_detail

std::unique_ptr<Parser::Base> make_performance_reader() {
    return std::make_unique<performancereader_detail::PerformanceReader>();
}

} // namespace QX
