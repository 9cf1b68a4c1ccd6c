#include "sampler/quillo.h"

#include "foundation/bundle.h"
#include "foundation/uuid.h"
#include "platform/foundation/folders.h"
#include "plugin/wave/rex.h"
#include "sampler/buslayout.h"

#include <mutex>

namespace QX {

namespace {

constexpr char kMaker[] = "Quillo Audio";
constexpr char kProduct[] = "Quillo";

ZEZuvu::AudioPlugin::Flags quilloFlags() {
    using F = ZEZuvu::AudioPlugin::Flag;
    return {F::Flag0, F::PerChannelMidi, F::Flag2, F::MidiOutput};
}

// The application-data folder. A user whose application-support folder
// cannot be made (no writable home) still gets an instance: the folder is
// then where the settings would be, and they say that they cannot be
// written there.
KRLib::AppDir applicationData() {
    try {
        return KRLib::AppDir(kProduct, KRLib::moduleLocation(), "settings.ini", true);
    } catch (std::runtime_error const&) {
        const auto folders = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask);
        return KRLib::AppDir::at(KRLib::FS::Path(folders.empty() ? "" : folders.front()).add(kProduct).str());
    }
}

// Every instance holds a share; the handler goes with the last one.
std::shared_ptr<ZEZuvu::Wave::File::Parser> shareRex2() {
    static std::mutex lock;
    static std::weak_ptr<ZEZuvu::Wave::Rex2Handler> shared;
    std::lock_guard hold(lock);
    auto handler = shared.lock();
    if (!handler) {
        handler = std::make_shared<ZEZuvu::Wave::Rex2Handler>();
        shared = handler;
    }
    return handler;
}

struct LoadDefaults {
    ProgramRef program;
    PerformanceRef performance;
};

// Nothing changed since it was made: its own counter and its slots'. What
// the slots play may have been edited; the performance still goes.
bool untouched(Performance const& p) {
    if (p.KRLib::ModCounted::modified()) return false;
    for (auto const& slot : p.slots)
        if (slot->KRLib::ModCounted::modified()) return false;
    return true;
}

// Whether a slot of one of the bank's performances plays the program.
bool plays(Bank const& bank, Program const& program) {
    for (auto const& p : bank.performances)
        for (auto const& slot : p->slots)
            if (slot->program.get() == &program) return true;
    return false;
}

// Made on the first load and kept for the process.
LoadDefaults const& loadDefaults() {
    static const LoadDefaults d = [] {
        LoadDefaults out;
        out.program = KRLib::make_ref<Program>(ZEZuvu::SoundItem(KRLib::URL(), "New Program"));
        out.performance = KRLib::make_ref<Performance>(ZEZuvu::SoundItem(KRLib::URL(), "New Performance"));
        return out;
    }();
    return d;
}

} // namespace

void Quillo::load(Bank incoming, bool replace, bool addDefaults) {
    LoadDefaults const& defaults = loadDefaults();
    if (!replace) {
        Bank merged = bank_;
        if (!incoming.performances.empty() && merged.performances.size() == 1 &&
            merged.performances[0]->path().empty() && untouched(*merged.performances[0])) {
            merged.performances.clear();
            merged.current = Performance::none();
        }
        // The default program goes only when no slot that stays plays it:
        // a slot must play a program the bank lists, or the state could not
        // name it.
        if (!incoming.programs.empty() && merged.programs.size() == 1 && *merged.programs[0] == *defaults.program &&
            !plays(merged, *merged.programs[0]))
            merged.programs.clear();
        if (incoming.current != Performance::none()) merged.current = incoming.current;
        incoming = merged + incoming;
    }
    if (addDefaults) {
        if (incoming.programs.empty()) {
            auto program = KRLib::make_ref<Program>(*defaults.program);
            program->reset();
            incoming.add(program);
        }
        if (incoming.performances.empty()) {
            auto performance = KRLib::make_ref<Performance>(*defaults.performance);
            performance->slots.push_back(KRLib::make_ref<ProgramSlot>(0, incoming.programs.back(), 0));
            // As made, so that a later merge still finds it untouched.
            performance->reset();
            incoming.add(performance);
        }
        if (incoming.current == Performance::none() && !incoming.performances.empty())
            incoming.current = incoming.performances.back();
    }
    if (settings->loadOutputs.value() == SettingsBase::kLoadOutputsNever) incoming.outputs.clear();
    automation().stop();
    Bank previous = bank(std::move(incoming));
    automation().mapped();
    if (replace) {
        std::lock_guard lock(processLock);
        killAllVoices();
    }
    bankListeners.notify(bank_, previous);
}

KRLib::ProductInfo const& Quillo::product_info() {
    static const KRLib::ProductInfo info = []() -> KRLib::ProductInfo {
        try {
            return KRLib::ProductInfo(KRLib::Bundle::globalBundle());
        } catch (std::exception const&) {
            return KRLib::ProductInfo(kProduct, kMaker, QX_VERSION_MAJOR, QX_VERSION_MINOR, QX_VERSION_PATCH);
        }
    }();
    return info;
}

Quillo::Quillo()
    : Plugin(std::make_shared<Automation>(Automation::kHostParameters), kVoices, kStreamReaderSize, bus_layout(),
             kPresets, product_info(), quilloFlags(), 0, 0),
      appDir(applicationData()),
      installDir(kMaker, kProduct),
      settings(std::make_unique<Settings>(appDir)),
      identity(KRLib::UUID().str()) {
    automation().attach(*this);
    Plugin::editor(InstanceEditor::make(*this).get());
    quality = settings->quality;
    velocityCurve = settings->velocityCurve;
    try {
        rex2 = shareRex2();
    } catch (std::exception const& e) {
        logger.debug("No REX2 reader: {}", e.what());
        auto const& p = product_info();
        const std::uint32_t version = std::uint32_t(p.major * 10000 + p.minor * 100 + p.patch);
        if (settings->rexDLLFailed != version) settings->rexDLLFailed = version;
    }
}

Quillo::~Quillo() {
    closing.notify();
    // The editor stops what it auditions through the engine as it goes:
    // it goes while the engine still stands.
    Plugin::editor(nullptr);
}

Automation& Quillo::automation() const { return static_cast<Automation&>(*parameters()); }

InstanceEditor* Quillo::editor() const { return dynamic_cast<InstanceEditor*>(Plugin::editor()); }

void Quillo::onHostOpen() {
    auto const& outputs = bus_layout()[1];
    for (std::size_t i = 0; i < outputs.size() && i < settings->outputModes.size(); ++i)
        if (outputs[i].mode != settings->outputModes[i]) {
            apply(settings->outputModes);
            return;
        }
}

void Quillo::controller(ZEZuvu::MidiEvent const& e) {
    Plugin::controller(e);
    automation().controller(e);
}

std::atomic<float> const* Quillo::auto_mod(int index) const { return automation().value_at(index); }

} // namespace QX
