#pragma once
// The plug-in instance a host opens: the engine plus what an instance owns
// beside the audio side: the automation map, the user settings, the editor
// object, a logger, the application-data and installation folders, the
// instance identity and a share of the REX2 reader. Construction,
// destruction and the host-state calls run on the host's main thread.
#include "foundation/appdir.h"
#include "foundation/log.h"
#include "foundation/productinfo.h"
#include "plugin/wave/wavesource.h"
#include "sampler/automation.h"
#include "sampler/instanceeditor.h"
#include "sampler/plugin.h"
#include "sampler/settings.h"

#include <memory>
#include <string>

namespace QX {

class Quillo : public Plugin {
public:
    static constexpr int kVoices = 128;
    static constexpr std::size_t kStreamReaderSize = 0x4000;
    static constexpr int kPresets = 128;

    Quillo();
    ~Quillo() override;

    // The bundle's product information, or the product's own identity when
    // the code runs outside the bundle.
    static KRLib::ProductInfo const& product_info();

    // Installs a bank: merged into the current one unless `replace`; with
    // `addDefaults` a bank without programs or performances gets the
    // defaults. The bank listeners hear of it afterwards.
    void load(Bank bank, bool replace, bool addDefaults);

    Automation& automation() const;
    InstanceEditor* editor() const;
    // The installed bank, for the editor's edits in place: what the render
    // thread reads changes only under the plug-in lock.
    Bank& editedBank() noexcept { return bank_; }

    void onHostOpen() override;
    void controller(ZEZuvu::MidiEvent const& e) override;
    std::atomic<float> const* auto_mod(int index) const override;
    int presets() const override { return kPresets; }
    int midiChannel(int) const override { return 16; }
    int channelPrograms() const override { return 0; }

    // The host state. The formats library installs the bank container;
    // without it the state is a tag, the preset name and the automation
    // values.
    struct StateCodec {
        bool (*store)(Quillo const& instance, KRLib::IO::OutStream& out, std::string const& path, bool bank);
        bool (*load)(Quillo& instance, KRLib::IO::InStream& in, std::string const& path, bool bank);
    };
    static void installStateCodec(StateCodec codec);
    bool storeChunk(KRLib::IO::OutStream& out, std::string const& path, bool bank) const;
    bool loadChunk(KRLib::IO::InStream& in, std::string const& path, bool bank);
    bool storeBank(KRLib::IO::OutStream& out, std::string const& name) const override { return storeChunk(out, name, true); }
    bool loadBank(KRLib::IO::InStream& in, std::string const& name) override { return loadChunk(in, name, true); }
    bool storePreset(KRLib::IO::OutStream& out, std::string const& name) const override { return storeChunk(out, name, false); }
    bool loadPreset(KRLib::IO::InStream& in, std::string const& name) override { return loadChunk(in, name, false); }
    std::string presetName(int) const override { return presetName_; }
    void presetName(int, std::string const& name) override { presetName_ = name; }

    KRLib::Logger logger{"Quillo"};
    KRLib::AppDir appDir;
    KRLib::InstallDir installDir;
    std::unique_ptr<Settings> settings;
    KRLib::Notifications<Bank const&, Bank const&> bankListeners;
    // Told first when the instance goes, while everything it owns still lives.
    KRLib::Notifications<> closing;
    std::string identity;
    std::shared_ptr<ZEZuvu::Wave::File::Parser> rex2;

private:
    std::string presetName_ = "Init";
};

} // namespace QX
