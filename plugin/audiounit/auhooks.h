#pragma once
// What the Audio Unit adapter needs of a plug-in beyond the plug-in base:
// its product identity and its editor view. A plug-in class offers them by
// deriving from AUPluginHooks too; a plug-in without them has no identity
// and no editor.
#include <string>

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
    virtual bool hasEditor() const { return false; }
    // Opens the editor for the host (closing an open one first) and returns its native view.
    virtual void* openEditorView() { return nullptr; }
};

} // namespace ZEZuvu
