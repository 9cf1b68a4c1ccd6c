#pragma once
// The "Ext. Controls" tab: the bank's 16 external controls, one row each,
// with the MIDI controller that drives it and its bias, the controller
// value at which the control's modulation source is 0. The controller and
// the bias are edited in place; a value set in one row's cell goes into
// every selected row, one undo step per gesture. The rows always keep
// their index order. Main thread only.
#include "editor/setup/setuptable.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"
#include "sampler/bank.h"
#include "ui/scrollpane.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

namespace QX::Ui {

// A MIDI controller number shown as "001: Modulation wheel"; reading takes
// that form, a plain number or a controller's name.
struct midi_ctrl_traits {
    static void write(std::ostream& out, std::uint8_t v) { out << ZEZuvu::pfx_midi_cc{v}; }
    static void read(std::istream& in, std::uint8_t& v);
};
using MidiCtrl = ZEZuvu::Param<std::uint8_t, midi_ctrl_traits, ZEZuvu::simple_bounds<std::uint8_t, 0, 127, 0>>;
// A bias read as a whole number and kept within 0 to 127, however large
// the number typed.
struct xcontrol_bias_traits {
    static void write(std::ostream& out, std::int8_t v) { ZEZuvu::midi_vel_traits::write(out, v); }
    static void read(std::istream& in, std::int8_t& v);
};
// The bias of an external control: a stored negative value reads as 0.
using XControlBias = ZEZuvu::Param<std::int8_t, xcontrol_bias_traits, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 0>>;

class SetupPanel::XControlList : public KRUi::ScrollPane {
public:
    using Controls = std::array<QX::XControl, QX::Bank::XControls>;
    using Selection = KRLib::notifier_selection_set<Controls>;

    class XControlModel final : public SetupTableModel<QX::XControl, Selection> {
    public:
        enum ColumnIndex : unsigned long { Number = 0, Control, Bias, Columns };
        // What the controller cell of a control left on controller 0 says.
        static constexpr char const* Unassigned = "Not assigned";
        explicit XControlModel(Editor& editor);
    };

    explicit XControlList(Editor& editor);
    ~XControlList() override;

    KRUi::Table& table() const;
    XControlModel& model() const;

    // The controller cell's menu opens as soon as it takes the focus.
    void notify(KRUi::Event::Object const& e) override;
};

} // namespace QX::Ui
