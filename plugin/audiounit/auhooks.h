#pragma once
// What the Audio Unit adapter needs of a plug-in beyond the plug-in base:
// its product identity, its bank and preset streams, its preset names and
// its editor view. A plug-in class offers them by deriving from AUPluginHooks
// too; a plug-in without them answers as the base does (no presets, no
// editor, writers and readers that fail).
#include <string>

namespace KRLib::IO {
class InStream;
class OutStream;
} // namespace KRLib::IO

namespace ZEZuvu {

struct AUPluginHooks {
    struct Identity {
        std::string vendor;
        std::string name;
        int major = 0, minor = 0, patch = 0;
        // major << 16 | minor << 8 | patch: the component version and the state's "version".
        int packed() const { return major << 16 | minor << 8 | patch; }
    };

    virtual ~AUPluginHooks() = default;
    virtual Identity identity() const { return {}; }
    virtual bool storeBank(KRLib::IO::OutStream&, std::string const&) const { return false; }
    virtual bool loadBank(KRLib::IO::InStream&, std::string const&) { return false; }
    virtual bool storePreset(KRLib::IO::OutStream&, std::string const&) const { return false; }
    virtual bool loadPreset(KRLib::IO::InStream&, std::string const&) { return false; }
    virtual int presetIndex() const { return 0; }
    virtual void presetIndex(int) {}
    virtual std::string presetName(int) const { return "(empty)"; }
    virtual void presetName(int, std::string const&) {}
    std::string presetName() const { return presetName(presetIndex()); }
    virtual bool hasEditor() const { return false; }
    // Opens the editor for the host (closing an open one first) and returns its native view.
    virtual void* openEditorView() { return nullptr; }
};

} // namespace ZEZuvu
