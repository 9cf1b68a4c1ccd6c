#pragma once
// The editor object of a plug-in instance: made by the instance, lives as
// long as it, holds the editor's history, selections, MIDI selection, UI
// size and preset store whether a view is open or not. Its view is the skinned editor's
// window, built anew each time the host opens it. Main thread only.
#include "editor/transfer/preview.h"
#include "editor/core/editor.h"
#include "editor/presets/presets.h"
#include "editor/window/mainwindow.h"
#include "editor/window/midiselect.h"
#include "sampler/instanceeditor.h"

#include <any>
#include <cstdint>
#include <vector>

namespace QX::Ui {

class EditorView;

class Ui : public QX::InstanceEditor, public Editor {
public:
    // The host's editor size at the medium UI size with the settings'
    // default "uiSize".
    static constexpr int Width = 1280;
    static constexpr int Height = 1024;

    explicit Ui(Quillo& instance);
    ~Ui() override;

    void implOpen(void* parent, bool flag) override;
    void implClose() override;
    bool implSize(int& w, int& h) override;
    bool implCheckSize(int& w, int& h) override;
    bool implResize(int w, int h) override;
    void* wnd() const override;
    double dpiScale() const override;
    bool onKeyDown(std::any const& key) const override;
    bool onKeyUp(std::any const& key) const override;
    void onParameterSetFromHost(int index) override;

    std::vector<std::uint8_t> storeViewState() const override;
    void loadViewState(std::vector<std::uint8_t> state) override;
    // A host restores its state on the main thread, where the bank's load
    // already rebuilt the open window's views: the window shows the view
    // state at once, without waiting for the idle tick.
    void applyViewState() override;

    // The editor's progress of loads and saves, beside the instance
    // editor's own progress calls.
    using Editor::progress;
    using InstanceEditor::progress;

    EditorView& view() const { return *view_; }
    MidiSelect& midiSelect() { return midi_; }
    Preview& preview() { return preview_; }
    Dimensions& dimensions() { return size_; }
    // The user's presets; what changed reaches its files when the
    // instance goes, never an unchanged preset.
    Presets& presets() { return presets_; }
    WindowParts& parts() { return parts_; }
    // The open window, or none.
    QXFrame* window() const;
    // The editor object of the window a component is attached to, also
    // from a pop-up or dialog the window owns; none outside an editor window.
    static Ui* find(KRUi::Component const& component);

private:
    void onSettingsChanged();

    Presets presets_;
    MidiSelect midi_;
    Preview preview_;
    Dimensions size_;
    WindowParts parts_;
    KRLib::Ref<EditorView> view_;
    int shownSize_ = Dimensions::Medium;
    KRLib::notification_registration settings_;
    std::size_t places_ = 0; // the file choosers' source of the places while the window is open
};

// Makes every instance made from now on get this editor object.
void install_editor();

} // namespace QX::Ui
