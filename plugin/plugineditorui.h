#pragma once
// The concrete editor base of this system: it owns the toolkit frame, sizes
// it, forwards key strokes to it, reports parameter edits to the host, and
// keeps the frame's view state as a byte blob that the plug-in stores with
// its host state. An editor derives from it and supplies the frame.
// Main thread only.
#include "foundation/notifications.h"
#include "foundation/stream.h"
#include "plugin/plugineditor.h"
#include "ui/component.h"
#include "ui/frame.h"
#include "ui/idletask.h"
#include "ui/macos/uiresourceanchor.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ZEZuvu {

class PluginEditorUi : public KRUi::IdleTask, public PluginEditor {
public:
    PluginEditorUi(AudioPlugin* plugin, KnobMode knobMode);
    ~PluginEditorUi() override;

    using PluginEditor::resize;
    using PluginEditor::size;

    double dpiScale() const override;

    // The view-state blob: the frame's saved chunks, kept unchanged.
    virtual void applyState();
    virtual void updateState();
    virtual void clearState();
    virtual void loadState(KRLib::IO::Reader& in);
    virtual void storeState(KRLib::IO::EWriter<KRLib::IO::LE>& out);

    bool onKeyDown(std::any const& key) const override;
    bool onKeyUp(std::any const& key) const override;

    // Gestures and edits of the control of a tag (an automation index).
    virtual void beginEdit(KRUi::Tag tag);
    virtual void onEdit(KRUi::Tag tag);
    virtual void endEdit(KRUi::Tag tag);

    virtual KRLib::Ref<KRUi::Frame> createFrame() = 0;
    virtual void destroyFrame() = 0;

    void* wnd() const override;
    void implOpen(void* parent, bool flag) override;
    void implClose() override;
    bool implSize(int& w, int& h) override;
    bool implCheckSize(int& w, int& h) override;
    bool implResize(int w, int h) override;
    void onHostSettingsChanged() override {}
    // The frame's minimal size in device pixels, rounded up; (0, 0) when no
    // frame can be made.
    virtual KRUi::Point implSize();
    void onParameterSetFromHost(int index) override;

    // The stored size in toolkit coordinates, (0, 0) while none is stored.
    KRUi::Point size() const;
    bool resize(KRUi::Point s);
    bool resize();
    // The open window grows to the frame's minimal size when what it shows
    // grew past the window: a pane unfolded, a view restored.
    void onIdle() override;

    KRLib::Notifications<int> parameterListeners;
    std::vector<std::uint8_t> state;
    KRLib::Ref<KRUi::Frame> frame;

private:
    void checkTag(KRUi::Tag tag) const;

    KRUi::UiResourceAchor resources_;
    // The frame's least size as the idle call last measured it, at the
    // frame's count of layout changes then.
    std::optional<KRUi::Point> idleNeed_;
    std::uint64_t measuredAt_ = 0;
    KRLib::notification_registration frameEvents_;
};

} // namespace ZEZuvu
