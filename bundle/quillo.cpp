// The product's plug-in record and, until the sampler engine stands, a
// silent instrument in its place: stereo output, no sound, a bank state of
// its own so hosts can save and restore it.
#include "foundation/stream.h"
#include "foundation/productinfo.h"
#include "plugin/instrument.h"
#include "plugin/registry.h"

#include <cstring>
#include <map>

namespace QX {

namespace {

using namespace ZEZuvu;

// Host automation slots that nothing is mapped to yet.
class Automation final : public ParameterHandler {
public:
    int size() const override { return 4; }
    KRLib::Ref<Parameter> parameter(int) const override { return {}; }
    std::vector<KRLib::Ref<Parameter>> parameters() const override { return std::vector<KRLib::Ref<Parameter>>(4); }
    bool can_assign(int) const override { return false; }
    KRLib::Ref<Parameter> assign(int, KRLib::Ref<Parameter>) override { return {}; }
    void clear() override {}
    double unregisteredParameterValue(int i) const override {
        auto it = values_.find(i);
        return it == values_.end() ? 0 : it->second;
    }
    void unregisteredParameterValue(int i, double x) override { values_[i] = x; }

private:
    std::map<int, double> values_;
};

KRLib::ProductInfo const& quilloProduct() {
    static const KRLib::ProductInfo info;
    return info;
}

AudioPlugin::Busses stereoBusses() {
    AudioPlugin::Busses b;
    b[0].push_back({"In", BusMode::Stereo, {BusMode::Stereo}});
    b[1].push_back({"Out", BusMode::Stereo, {BusMode::Mono, BusMode::Stereo}});
    return b;
}

constexpr char kMagic[4] = {'Q', 'X', 'S', '0'};

} // namespace

class Quillo final : public ZEZuvu::Async::Instrument {
public:
    Quillo()
        : Async::Instrument(noPoll_, std::make_shared<Automation>(), stereoBusses(), 1, quilloProduct(), 0,
                            {Flag::PerChannelMidi, Flag::MidiOutput}, 2, 0) {}

    void killVoices(Midi::Channel) override {}
    KRLib::Async::Future<> parallel_process(int, int) override { return KRLib::Async::Future<>(std::in_place); }

    std::string presetName(int) const override { return name_; }
    void presetName(int, std::string const& name) override { name_ = name; }

    // The state: a tag, the preset name and the automation values.
    bool storeBank(KRLib::IO::OutStream& out, std::string const&) const override {
        out.write(kMagic, sizeof kMagic);
        const std::uint32_t n = std::uint32_t(name_.size());
        out.write(&n, sizeof n);
        out.write(name_.data(), n);
        for (int i = 0; i < parameters()->size(); ++i) {
            const double x = parameters()->value(i);
            out.write(&x, sizeof x);
        }
        return true;
    }
    bool loadBank(KRLib::IO::InStream& in, std::string const&) override {
        char magic[4];
        std::uint32_t n = 0;
        if (in.read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) return false;
        if (in.read(&n, sizeof n) != sizeof n || n > 4096) return false;
        std::string name(n, '\0');
        if (in.read(name.data(), n) != n) return false;
        std::vector<double> values(std::size_t(parameters()->size()));
        for (double& x : values)
            if (in.read(&x, sizeof x) != sizeof x) return false;
        name_ = name;
        for (std::size_t i = 0; i < values.size(); ++i) parameters()->value(int(i), values[i]);
        return true;
    }
    bool storePreset(KRLib::IO::OutStream& out, std::string const& name) const override { return storeBank(out, name); }
    bool loadPreset(KRLib::IO::InStream& in, std::string const& name) override { return loadBank(in, name); }

private:
    KRLib::Async::NoPoll noPoll_;
    std::string name_ = "Init";
};

} // namespace QX

ZEZuvu::PluginInfo const& GetPluginInfo() {
    static const ZEZuvu::PluginInfo info{1, nullptr, [] { return KRLib::Ref<ZEZuvu::AudioPlugin>(KRLib::make_ref<QX::Quillo>()); }};
    return info;
}
