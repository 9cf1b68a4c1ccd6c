/*
 * Implements the test plug-in and the means to open it as an Audio Unit. A test edits the shared
 * configuration and then opens a Unit; while the host call runs, the plug-in is constructed from
 * that configuration and notes itself in a global pointer, from which Unit takes it. Blocks,
 * events and state that arrive through the adapter are then recorded in plain members for the test
 * to compare. Configuration changes must therefore come before the opening, and closing a Unit
 * restores the defaults.
 */
#include "tests/plugin/audiounit/probe.h"

#include "foundation/stream.h"
#include "foundation/bundle.h"
#include "foundation/productinfo.h"
#include "plugin/plugineditor.h"
#include "plugin/registry.h"
#include "tests/support/testenv.h"

#include <filesystem>

#include <stdexcept>

namespace probe {

namespace {

// Vendor "Vendor", product "Probe", version 1.2.3, read from a bundle of its own.
KRLib::ProductInfo const& probeProduct() {
    // Built once, on first use. The directory is a static too and is complete before info is, so
    // it is destroyed after info and the bundle path outlives the object made from it.
    static const KRLib::ProductInfo info = [] {
        static qxtest::TempDir dir;
        std::filesystem::create_directories(dir / "Probe.component/Contents");
        qxtest::writeFile(dir / "Probe.component/Contents/Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                          "<key>CFBundleName</key><string>Probe</string>"
                          "<key>vendor</key><string>Vendor</string>"
                          "<key>CFBundleShortVersionString</key><string>1.2.3</string>"
                          "<key>CFBundleVersion</key><string>0</string>"
                          "<key>productuuid</key><string>00010203-0405-0607-0809-0a0b0c0d0e0f</string>"
                          "</dict></plist>");
        return KRLib::ProductInfo(KRLib::Bundle((dir / "Probe.component").string()));
    }();
    return info;
}

// An editor whose native view is the probe's view object.
class ProbeEditor final : public PluginEditor {
public:
    explicit ProbeEditor(Probe* p) : PluginEditor(p, KnobMode::Host), probe_(p) {}
    void implOpen(void*, bool) override { ++probe_->viewsOpened; }
    void implClose() override {}
    bool implSize(int& w, int& h) override {
        w = 400;
        h = 300;
        return true;
    }
    bool implCheckSize(int&, int&) override { return true; }
    bool implResize(int, int) override { return true; }
    // The address of a member of the probe, so a test can compare it with what the host receives;
    // null while the editor is not open.
    void* wnd() const override { return open ? &probe_->view : nullptr; }

private:
    Probe* probe_;
};

// Three parameters that differ on purpose: 0 has a short name of its own, 1 reports a range of
// mixed value kinds, and 2 is the only one in a group. Names are copied from the configuration on
// construction, which needs at least three of them.
class Table final : public ParameterHandler {
public:
    Table() {
        auto group = KRLib::make_ref<ParameterGroup>("Filter", "Flt", 7);
        for (int i = 0; i < 3; ++i) params.push_back(KRLib::make_ref<Param>(i == 2 ? group : KRLib::Ref<ParameterGroup>(), i));
        for (int i = 0; i < 3; ++i) params[std::size_t(i)]->text = config().names[std::size_t(i)];
        params[0]->shortText = config().firstShortName;
        groupList.push_back(group);
    }
    struct Param final : Parameter {
        Param(KRLib::Ref<ParameterGroup> g, int i) : Parameter(std::move(g)), index(i) {}
        int index;
        std::string text, shortText;
        double x = 0.25;
        std::unique_ptr<VParam> copy() const override { return nullptr; }
        std::string_view name() const override { return text; }
        ValueVariant value() const override { return x; }
        // On the range 0 to 127 this is 64 / 127, about 0.504, and so can be told from the 0.5 of
        // normalized_default.
        ValueVariant default_value() const override { return 64.0; }
        // std::get throws if v holds another kind than double.
        void value(ValueVariant const& v) override { x = std::get<double>(v); }
        Info info() const override {
            // An integer minimum beside a floating-point maximum, which lets a test see how the
            // adapter answers a range it cannot convert.
            if (index == 1) return Info{std::int32_t(0), 1.0, 0.5};
            return Info{0.0, 127.0, 64.0};
        }
        // Plain and normalized value share x without scaling, so 0.75 set either way reads back as
        // 0.75 and prints as "v0.75".
        double normalized() const override { return x; }
        void normalized(double v) override { x = v; }
        double normalized_default() const override { return 0.5; }
        void print(std::ostream& out) const override { out << "v" << x; }
        void read(std::istream& in) override { in >> x; }
        std::string shortName() const override { return index == 0 ? shortText : std::string(name()); }
    };
    int size() const override { return int(params.size()); }
    // An index outside the table gives an empty reference; name and format dereference the result
    // and so need a valid index.
    KRLib::Ref<Parameter> parameter(int i) const override {
        return i >= 0 && i < size() ? KRLib::Ref<Parameter>(params[std::size_t(i)]) : KRLib::Ref<Parameter>();
    }
    std::vector<KRLib::Ref<Parameter>> parameters() const override {
        return {params.begin(), params.end()};
    }
    std::vector<KRLib::Ref<ParameterGroup>> groups() const override { return groupList; }
    bool can_assign(int) const override { return false; }
    KRLib::Ref<Parameter> assign(int, KRLib::Ref<Parameter>) override { return {}; }
    void clear() override {}
    std::string name(int i, NameFormat f) const override {
        auto p = parameter(i);
        return f == Short ? p->shortName() : std::string(p->name());
    }
    std::string format(int i) const override { return parameter(i)->str(); }

    std::vector<KRLib::Ref<Param>> params;
    std::vector<KRLib::Ref<ParameterGroup>> groupList;
};

Probe* g_last = nullptr;

} // namespace

// One stereo input and two outputs, of which Main may be mono or stereo and Second only mono. The
// tests' expected layout tags, element limits and refused channel counts follow from this.
Config::Config() {
    busses[0].push_back({"In", BusMode::Stereo, {BusMode::Stereo}});
    busses[1].push_back({"Main", BusMode::Stereo, {BusMode::Mono, BusMode::Stereo}});
    busses[1].push_back({"Second", BusMode::Mono, {BusMode::Mono}});
}

Config& config() {
    static Config c;
    return c;
}

Probe::Probe()
    : Instrument(std::make_shared<Table>(), config().busses, config().presets, probeProduct(), 0, config().flags, 0, 0) {
    // Runs once the base class is built, so a hook that throws also makes the finished Instrument
    // unwind.
    if (config().construct) config().construct();
    if (config().editor) editor(new ProbeEditor(this));
    framePositions.reserve(64); // the render path allocates nothing
    // Set last: a constructor that throws leaves the pointer as it was.
    g_last = this;
}

void Probe::processMidiEvents(MidiEvent const* e, std::size_t count) {
    // Copied before the base class gets them, so the record shows the events as they arrived.
    events.insert(events.end(), e, e + count);
    Instrument::processMidiEvents(e, count);
}

// Each output channel c carries c + 1; the first output also adds the input.
void Probe::process(int offset, int frames) {
    // Offset 0 marks the start of a block; a later part of a divided block is rendered but not
    // counted again. toSend is not emptied here, so its events go out with each block until a test
    // clears it.
    if (offset == 0) {
        ++processed;
        framePositions.push_back(context().framePosition);
        if (!toSend.empty()) sendMidiEvents(toSend.data(), toSend.size());
    }
    auto in = pins(BusScope::Input);
    auto out = pins(BusScope::Output);
    for (std::size_t c = 0; c < out.size(); ++c) {
        float* b = buffer(out[c].index);
        for (int i = offset; i < offset + frames; ++i) b[i] = float(c + 1);
    }
    // Input samples go into one running total over channels and blocks; this loop writes to no
    // buffer.
    for (std::size_t c = 0; c < in.size(); ++c) {
        float const* b = buffer(in[c].index);
        for (int i = offset; i < offset + frames; ++i) inputSum += b[i];
    }
}

bool Probe::storeBank(KRLib::IO::OutStream& out, std::string const&) const {
    out.write(bank.data(), bank.size());
    return true;
}
bool Probe::storePreset(KRLib::IO::OutStream& out, std::string const&) const {
    // A marker byte and the preset index cut to 8 bits: preset 1 is stored as 'P', 1.
    const std::uint8_t p[2] = {'P', std::uint8_t(preset)};
    out.write(p, 2);
    return true;
}
bool Probe::loadBank(KRLib::IO::InStream& in, std::string const&) {
    loaded.assign(256, 0);
    // Shrunk to the number of bytes read, so a test sees the exact data; one read takes at most
    // 256 bytes.
    loaded.resize(std::size_t(in.read(loaded.data(), loaded.size())));
    loadedAs = "bank";
    // An empty bank is reported as a failure, whereas loadPreset accepts empty data.
    return !loaded.empty();
}
bool Probe::loadPreset(KRLib::IO::InStream& in, std::string const&) {
    loaded.assign(256, 0);
    loaded.resize(std::size_t(in.read(loaded.data(), loaded.size())));
    loadedAs = "preset";
    return true;
}

Probe* last() { return g_last; }

AudioComponentDescription description() { return {FourCC("aumu"), FourCC("Prob"), FourCC("Test"), 0, 0}; }

// The first call registers both components, whichever is asked for, and later calls reuse them.
// They share one description, so the returned handle is what tells them apart.
AudioComponent component(bool viaDispatch) {
    static AudioComponent factory = [] {
        auto d = description();
        return AudioComponentRegister(&d, nullptr, 0x10203, &AUDispatcher::AUFactory);
    }();
    static AudioComponent entry = [] {
        auto d = description();
        return AudioComponentRegisterEntry(&d, nullptr, 0x10203, &AUDispatcher::AUDispatch);
    }();
    return viaDispatch ? entry : factory;
}

Unit::Unit(bool viaDispatch) {
    // Cleared first so that plugin cannot point to the probe of an earlier unit.
    g_last = nullptr;
    OSStatus s = AudioComponentInstanceNew(component(viaDispatch), &unit);
    if (s != 0) throw std::runtime_error("open failed " + std::to_string(s));
    plugin = g_last;
}

Unit::~Unit() {
    if (unit) AudioComponentInstanceDispose(unit);
    config() = Config();
}

AUDispatcher* Unit::adapter() const { return AUDispatcher::from(GetComponentInstanceStorage(unit)); }

// Leaves the configuration as it is, so a caller that changed it must reset it.
OSStatus openStatus(bool viaDispatch) {
    AudioUnit u = nullptr;
    OSStatus s = AudioComponentInstanceNew(component(viaDispatch), &u);
    if (u) AudioComponentInstanceDispose(u);
    return s;
}

} // namespace probe

// Links the adapter to the probe. The info is built once, but its callback makes a new Probe on
// each call, which reads the configuration of that moment.
ZEZuvu::PluginInfo const& GetPluginInfo() {
    static const ZEZuvu::PluginInfo info{1, nullptr, [] { return KRLib::Ref<ZEZuvu::AudioPlugin>(KRLib::make_ref<probe::Probe>()); }};
    return info;
}
