#pragma once
// The loop list of a program slot's editor: a table of the loops and slices
// of the active wave, in the wave's loop order, whose rows are the slot
// editor's loop selection. A cell edits the active loop through its
// column's widget: name, mode, crossfade and repeat count change the active
// loop alone, start and end every selected loop (each within its own other
// point and the wave's markers), and the step buttons beside them walk a
// point from one zero crossing of the audio to the next. Every gesture is
// one undo step; the forward Delete key deletes the selected loops. Main
// thread only.
#include "editor/core/sloteditor.h"
#include "editor/views/wavetable.h"
#include "foundation/log.h"
#include "plugin/wave/wavedata.h"
#include "ui/scrollpane.h"
#include "ui/table.h"

#include <cstdint>

namespace QX::Ui {

class LoopList : public KRUi::ScrollPane {
public:
    class LoopModel;

    explicit LoopList(SlotEditor& editor);
    ~LoopList() override;

    KRUi::Table& table() const;
    LoopModel& model() const;
    // "Loop List": the list's own log, which its table's edit timer writes.
    static KRLib::Logger& logger();
};

class LoopList::LoopModel final : public StepTableModel<ZEZuvu::Wave::Loop, SlotEditor::LoopSelection> {
public:
    // A slot editor command that moves a point of the selected loops and
    // answers the active loop's new point.
    using Update = std::uint32_t (*)(SlotEditor&, std::uint32_t);
    template <class Min, class Max>
    class LoopPointModel;
    class XFadeModel;

    enum ColumnIndex : unsigned long {
        Name = 0, Mode, StartBack, Start, StartForward, EndBack, End, EndForward, XFade, Repeat, Columns
    };

    explicit LoopModel(SlotEditor& editor);

    // Moves the active loop's start or end to the zero crossing before or
    // after it, on every selected loop.
    void find_zero(Update update, bool end, bool backward);

    // What the number models read while no loop is active: start 0, end 0,
    // mode "None", no crossfade, no repeats, no name. Made once, kept for
    // the program's life.
    static ZEZuvu::Wave::Loop const& loop_none();
};

} // namespace QX::Ui
