#pragma once
// The program slot strip: the compact control surface at the head of a
// program slot's view. It chooses, creates, loads, saves, duplicates and
// deletes the slot's program, opens the slot menu, and shows and edits the
// slot's icon, quality, velocity curve, polyphony, tuning, colour, MIDI
// channel and activity, output, mute and solo, name, volume, pan and three
// sends. Every value gesture (but mute and solo) is one undo step of the
// slot; the program buttons follow whether the slot has a program and
// whether it has unsaved changes. Program files dropped anywhere on it
// become the slot's program. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "plugin/uikit/dropdownspinner.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "ui/transferhandler.h"

#include <memory>

namespace QX::Ui {

class Preview;
class PreviewPainter;
class ActionMenu;

class SlotEditor2 : public KRUi::Panel, public WidgetController<ProgramSlot, SlotEditor> {
public:
    static constexpr char const* StyleClass = "slot-controls";
    // The program chooser's tag: the program slot's preview target.
    static constexpr KRUi::Tag ChooserTag = 1;

    // The drop-down of the bank's programs, outlined while browsed program
    // files preview into this slot.
    class PreviewSpinner : public ZEZuvu::Uix::DropdownSpinner {
    public:
        PreviewSpinner(SlotEditor& slot, Preview const* preview);
        ~PreviewSpinner() override;

        // Whether the last paint drew the preview outline.
        bool outlined() const noexcept { return outlined_; }

        void applyStyle(KRUi::Style const& style) override;
        void paint(KRUi::Graphics& g) override;

    private:
        bool previewing() const;

        SlotEditor& slot_;
        Preview const* preview_;
        std::unique_ptr<PreviewPainter> painter_;
        bool outlined_ = false;
        KRLib::notification_registration previewEvents_;
    };

    // `extra` is placed under the program chooser; `outer` is asked for
    // drops after the strip's own program drop. Without a preview the
    // chooser draws no outline.
    SlotEditor2(SlotEditor& slot, KRLib::Ref<KRUi::Panel> extra, KRLib::Ref<KRUi::TransferHandler> outer,
                Preview const* preview = nullptr);
    ~SlotEditor2() override;

    SlotEditor& slot() const noexcept { return editor(); }
    ActionMenu& slotMenu() const noexcept { return *menu_; }
    PreviewSpinner& chooser() const noexcept { return *chooser_; }

private:
    class Bindings;
    void addCommands();
    void addSettings();
    void addMixer();
    void addSends();

    ActionMenu* menu_ = nullptr;
    PreviewSpinner* chooser_ = nullptr;
    std::unique_ptr<Bindings> bindings_;
};

} // namespace QX::Ui
