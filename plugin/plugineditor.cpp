/*
 * Brackets the concrete editor's implOpen and implClose with notifications to the plug-in. The
 * open flag goes up only after implOpen returns, so it tells hostClose whether there is anything
 * to take down. The concrete editor's size is asked for while none is stored, and then kept.
 */
#include "plugin/plugineditor.h"

#include "plugin/audioplugin.h"
#include "plugin/registry.h"

namespace ZEZuvu {

PluginEditor::PluginEditor(AudioPlugin* p, KnobMode mode) : knobMode(mode), plugin(p) {}

PluginEditor::~PluginEditor() = default;

void PluginEditor::onException() const {
    if (plugin)
        plugin->onException();
    else
        ZEZuvu::onException();
}

bool PluginEditor::size(int& w, int& h) const {
    if (width <= 0 || height <= 0) return false;
    w = width;
    h = height;
    return true;
}

bool PluginEditor::hostSize(int& w, int& h) {
    if (size(w, h)) return true;
    if (!implSize(w, h)) return false;
    width = w;
    height = h;
    return true;
}

void PluginEditor::hostOpen(void* parent, bool flag) {
    hostClose();
    int w = 0, h = 0;
    hostSize(w, h); // an editor of unknown size still opens
    hostWindow = parent;
    try {
        implOpen(parent, flag);
        open = true;
        onUiOpen();
        if (plugin) plugin->onUiOpen();
    } catch (...) {
        // If implOpen threw, open is still false and this only clears hostWindow; if a later
        // callback threw, the full close runs.
        hostClose();
        throw;
    }
}

void PluginEditor::hostClose() {
    struct Detach {
        PluginEditor* editor;
        ~Detach() { editor->hostWindow = nullptr; }
    } detach{this};
    if (open) {
        // Lowered before the callbacks, so a hostClose reached from inside them does not close a
        // second time.
        open = false;
        if (plugin) plugin->onUiClose();
        onUiClose();
        implClose();
    }
}

bool PluginEditor::resize(int w, int h) {
    if (w == width && h == height) return true;
    if (hostWindow && plugin && !plugin->dispatcher()->resize(w, h)) return false;
    width = w;
    height = h;
    if (open && plugin) plugin->onUiResize();
    return true;
}

} // namespace ZEZuvu
