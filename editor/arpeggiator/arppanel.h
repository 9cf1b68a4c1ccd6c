#pragma once
// The arpeggiator of one program slot: its on switch, the choice of one of
// its eight patterns, and for the chosen pattern its rate, size, mode,
// octave range, note length, shuffle and strum, its step grid, its presets
// and the import of a dropped MIDI file. Every control looks the slot's
// current pattern up on each read and write, so choosing a pattern
// re-targets them all at once. A gesture on a control or the grid is one
// undo step "Arpeggiator settings" (none when nothing changed); choosing a
// pattern is none. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "foundation/notifications.h"
#include "plugin/uikit/arpeggiatorgrid.h"
#include "ui/panel.h"

#include <memory>

namespace QX::Ui {

class ArpPanel : public KRUi::Panel, public WidgetController<ProgramSlot::Arps, SlotEditor> {
public:
    static constexpr unsigned PresetWidth = 16;

    // Ties the grid to a slot: it shows and edits the pattern that is
    // current when it paints or is pressed, and repaints while a control
    // of the panel is dragged and when an edit, undo or redo ends.
    class Grid final : public ZEZuvu::Uix::ArpGrid {
    public:
        Grid(SlotEditor& slot, ProgramSlot& program);
        ~Grid() override;
        void paintComponent(KRUi::Graphics& g) override;
        void mousePressed(KRUi::MouseEvent& e) override;

    private:
        ProgramSlot& slot_;
        KRLib::notification_registration events_;
    };

    explicit ArpPanel(SlotEditor& slot);
    ~ArpPanel() override;

    ProgramSlot& slot() const { return *editor().slot(); }
    ZEZuvu::FX::Arpeggiator::Params& pattern() const;
    Grid& grid() const noexcept { return *grid_; }

private:
    void addTopRow();
    void addBottomRow();

    class Relay;

    Grid* grid_ = nullptr;
    // "EDITCHNG" of the arpeggiator state, and every poll of the
    // instance's automation: what the controls poll on.
    KRLib::Notifications<> changed_;
    KRLib::notification_registration events_;
    KRLib::notification_registration gridFollows_;
    std::unique_ptr<Relay> relay_;
};

} // namespace QX::Ui
