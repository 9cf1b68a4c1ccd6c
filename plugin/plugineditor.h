#pragma once
// The host-facing side of a plug-in editor: it remembers the host's parent
// view, the editor size and whether the editor is open, and turns the host's
// open, close, size and resize requests into calls on the concrete editor
// and on the plug-in. Main thread only.
#include "foundation/ref.h"
#include "plugin/enumnames.h"

#include <any>

namespace ZEZuvu {

class AudioPlugin;

class PluginEditor : public KRLib::RefCountedT<int, int> {
public:
    PluginEditor(AudioPlugin* plugin, KnobMode knobMode);
    ~PluginEditor() override;

    virtual double dpiScale() const { return 1; }
    virtual void onUiSize() {}
    virtual void onUiOpen() {}
    virtual void onUiClose() {}
    virtual void onParameterSetFromHost(int index) {}
    virtual void onHostSettingsChanged() {}
    // Reports the exception being handled: call only inside a catch block.
    virtual void onException() const;
    // The key arrives as the platform's key code (KRUi::KeyCode).
    virtual bool onKeyDown(std::any const& key) const { return false; }
    virtual bool onKeyUp(std::any const& key) const { return false; }

    // The stored size, when both sides are positive.
    bool size(int& w, int& h) const;
    // The stored size, or the concrete editor's own size, which is then kept.
    bool hostSize(int& w, int& h);
    // Opens the editor inside the host's parent view; an open editor is
    // closed first. A failure closes it again and propagates.
    void hostOpen(void* parent, bool flag);
    void hostClose();
    void close() { hostClose(); }
    // A new size, which the host must accept while the editor is in its window.
    bool resize(int w, int h);

    KnobMode knobMode;
    void* hostWindow = nullptr;
    AudioPlugin* plugin;
    int width = -1;
    int height = -1;
    bool open = false;

    // The concrete editor.
    virtual void implOpen(void* parent, bool flag) = 0;
    virtual void implClose() = 0;
    virtual bool implSize(int& w, int& h) = 0;
    virtual bool implCheckSize(int& w, int& h) = 0;
    virtual bool implResize(int w, int h) = 0;
    // The editor's native view, null while there is none.
    virtual void* wnd() const = 0;
};

} // namespace ZEZuvu
