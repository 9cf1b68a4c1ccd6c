/*
 * Shows the bank's external controls as a table with a position, a MIDI controller and a bias for
 * each. The list is a scroll pane around a table whose model reads the bank directly, and its cell
 * widgets write through the selection. The two read functions turn typed text into values for the
 * edited columns.
 */
#include "editor/setup/xcontrollist.h"

#include "editor/widgets/valuemenus.h"
#include "ui/menu.h"
#include "ui/textslider.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace QX::Ui {

void midi_ctrl_traits::read(std::istream& in, std::uint8_t& v) {
    ZEZuvu::pfx_midi_cc n;
    try {
        in >> n;
    } catch (std::invalid_argument const&) {
        // A refused text becomes an ordinary stream failure, and `v` keeps its old value.
        in.setstate(std::ios::failbit);
        return;
    }
    v = n.number;
}

// Reads a wide integer first, so that 300 becomes 127 and -5 becomes 0 instead of wrapping in
// eight bits. Text that is no number leaves `v` alone.
void xcontrol_bias_traits::read(std::istream& in, std::int8_t& v) {
    long long n = 0;
    if (in >> n) v = std::int8_t(std::clamp<long long>(n, 0, 127));
}

namespace {

using State = Editor::State;

KRLib::Ref<KRUi::Table> xcontrolTable(Editor& editor) {
    auto model = std::make_shared<SetupPanel::XControlList::XControlModel>(editor);
    return make_setup_table(model, nullptr, false);
}

} // namespace

SetupPanel::XControlList::XControlModel::XControlModel(Editor& editor)
    : SetupTableModel(editor, editor.bank().xctrl, State::XControls) {
    auto refuse = [](QX::XControl&, KRUi::Value const&) { throw std::runtime_error("Read-only value"); };
    // index() finds the row by address, so `x` must be the list's own element: a copy would throw.
    shown("XCtrl", [this](QX::XControl const& x) { return KRUi::Value(int(index(x))); }, State::XControls);
    Column& control = make_column<MidiCCMenu, MidiCtrl>(selection(), "Midi Control", member_field(&QX::XControl::ctrl),
                                                        State::XControls, 0u, KRUi::StyleFlags(0));
    control.set = refuse;
    // A new bank leaves every control on controller 0, where bank changes
    // come in: such a control follows nothing a player moves.
    control.get = [shown = std::move(control.get)](QX::XControl const& x) {
        return x.ctrl == 0 ? KRUi::Value(std::string(Unassigned)) : shown(x);
    };
    make_column<KRUi::TextSlider, XControlBias>(selection(), "Bias", member_field(&QX::XControl::offset),
                                                State::XControls, 0u, KRUi::StyleFlags(0x4000))
        .set = refuse;
}

SetupPanel::XControlList::XControlList(Editor& editor) : KRUi::ScrollPane(xcontrolTable(editor), VerticalFlag) {
    styleid("xcontrols");
    styleclass("setup-panel");
}

// Drops the table while this is still a whole XControlList. Once the base destructor runs, virtual
// calls no longer reach notify() below.
SetupPanel::XControlList::~XControlList() { removeAllChildren(); }

KRUi::Table& SetupPanel::XControlList::table() const { return static_cast<KRUi::Table&>(*component()); }

SetupPanel::XControlList::XControlModel& SetupPanel::XControlList::model() const {
    return static_cast<XControlModel&>(*table().model());
}

void SetupPanel::XControlList::notify(KRUi::Event::Object const& e) {
    KRUi::ScrollPane::notify(e);
    if (e.code != KRUi::Event::FocusGained) return;
    // A menu cell opens as soon as it gains focus; other senders, such as the bias slider, fail
    // the cast.
    if (auto* menu = dynamic_cast<KRUi::Menu*>(e.sender)) menu->popup();
}

} // namespace QX::Ui
