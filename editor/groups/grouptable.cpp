/*
 * Describes the group table column by column: how a cell's value is read and sorted, and which
 * widget edits it. The constructor adds the columns in the order of the Columns enum, since later
 * calls recognise mute, solo and colour by that index alone. When a cell is only drawn, those
 * three columns use shared drawing widgets; everything else comes from the base. The sound column
 * has its own list model and selection model, which must agree that row 0 is no sound and row n is
 * the program's set n - 1.
 */
#include "editor/groups/grouptable.h"

#include "editor/mapping/regiontablecolumns.h"
#include "sampler/mix.h"
#include "sampler/model.h"
#include "sampler/modelparams.h"
#include "ui/dropdown.h"
#include "ui/textedit.h"
#include "ui/textslider.h"

#include <algorithm>
#include <mutex>

namespace QX::Ui {

// Sorts by name, with a missing set as the empty name, so it comes before the named ones. Two
// different sets of one name are equal in this order, although operator== tells them apart by
// pointer.
bool SoundParamsCell::operator<(SoundParamsCell const& o) const {
    std::string_view const a = sound ? std::string_view(sound->name) : std::string_view();
    std::string_view const b = o.sound ? std::string_view(o.sound->name) : std::string_view();
    return a < b;
}

std::ostream& operator<<(std::ostream& out, SoundParamsCell const& c) {
    // The null test must come first, since the name is read through the pointer; the shared none
    // set prints the same as null.
    if (!c.sound || c.sound == QX::SoundParams::none().get()) return out << "<none>";
    return out << c.sound->name;
}

namespace {

using State = Editor::State;
using QX::Group;
using GroupModel = GroupList::GroupModel;
using BoolParam = ZEZuvu::Param<bool, ZEZuvu::bool_traits>;
using PanParam = ZEZuvu::Param<float, ZEZuvu::level_type, ZEZuvu::simple_bounds<float, -1.f, 1.f, 0.f>>;
using ChokeParam = ZEZuvu::Param<std::uint8_t, ZEZuvu::plain_type, ZEZuvu::simple_bounds<std::uint8_t, 0, 8, 0>>;
using PlayModeParam = ZEZuvu::EnumParam<&QX::GroupParams::play_mode_table>;
using PolyModeParam = ZEZuvu::EnumParam<&QX::GroupParams::poly_mode_table>;
using NotePrioParam = ZEZuvu::EnumParam<&QX::GroupParams::note_prio_table>;

// A group setting as the parameter type its widget edits.
template <class P, class V>
auto param_field(V QX::GroupParams::*member) {
    // Both directions convert, because the group's member type and the parameter's value type may
    // differ. The member pointer is captured by value, so the field can outlive this call.
    return detail::make_field<Group>([member](Group const& g) { return P(static_cast<typename P::value_type>(g.*member)); },
                                     [member](Group& g, P const& p) { g.*member = static_cast<V>(p.value()); });
}
template <class P, class V>
auto enum_field(V QX::GroupParams::*member) {
    return detail::make_field<Group>([member](Group const& g) { return P(int(g.*member)); },
                                     [member](Group& g, P const& p) { g.*member = V(p.value()); });
}

std::uint32_t colour_key(KRUi::Color c) {
    // Alpha lands in the top byte, so colours sort by alpha first, then red, green and blue: alpha
    // 255, red 1, green 2, blue 3 gives 0xFF010203. Each channel is widened before its shift,
    // which keeps alpha out of an int's sign bit.
    return std::uint32_t(c.a) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | std::uint32_t(c.b);
}

bool less_colour(KRUi::Value const& a, KRUi::Value const& b) {
    auto const* x = a.get<KRUi::Color>();
    auto const* y = b.get<KRUi::Color>();
    // A cell value that holds no colour throws instead of taking some arbitrary place in the
    // order.
    if (!x || !y) throw std::bad_cast();
    return colour_key(*x) < colour_key(*y);
}

} // namespace

GroupModel::GroupModel(SlotEditor& editor)
    : Base(editor, editor.groups, group_list_logger(), State::Group, State::GroupList), slot_(editor) {
    auto& groups = editor.groups;
    Editor& ed = editor;
    constexpr KRUi::StyleFlags DoubleClick = 0x4000, Menu = 0x200, NumberFace = 0x1000000;
    KRLib::Ref<KRUi::Component> const noContent;

    // Mute and solo are playing state: their edits are outside the snapshot.
    Column& mute = make_column<KRUi::Button, BoolParam>(
        groups, "",
        detail::make_field<Group>([](Group const& g) { return BoolParam(g.muted != QX::Soloable::Muted::False); },
                                  [](Group& g, BoolParam const& on) {
                                      // Any state other than False reads as muted, but the button
                                      // writes only True or False.
                                      g.muted = on.value() ? QX::Soloable::Muted::True : QX::Soloable::Muted::False;
                                  }),
        State::Group, noContent, KRUi::StyleFlags(KRUi::Button::Toggle));
    mute.widget->styleid("mute");
    // The cell's value becomes a plain bool in place of the parameter, because editorComponent()
    // reads it as a bool; the comparison has to change with it.
    mute.get = [](Group const& g) { return KRUi::Value(g.muted != QX::Soloable::Muted::False); };
    mute.compare = &less_value<bool>;
    // No column here is given a setter: edits are written by the model behind the column's widget.
    mute.set = {};

    Column& solo = make_column<KRUi::Button, BoolParam>(
        groups, "",
        detail::make_field<Group>([](Group const& g) { return BoolParam(g.solo); },
                                  [&editor](Group& g, BoolParam const& on) {
                                      // Solo is set with the program's whole group list at hand,
                                      // not as a flag of this group alone.
                                      QX::solo_in_group(g, editor.program().groups, on.value());
                                  }),
        State::Group, noContent, KRUi::StyleFlags(KRUi::Button::Toggle));
    solo.widget->styleid("solo");
    solo.get = [](Group const& g) { return KRUi::Value(g.solo); };
    solo.compare = &less_value<bool>;
    solo.set = {};

    // Name, sound, colour and output are put together by hand and joined with add(), which has to
    // happen in their place among the make_column() calls to keep the enum's indexes right.
    Column name;
    name.name = "Name";
    name.get = [](Group const& g) { return KRUi::Value(g.name); };
    name.compare = &less_value<std::string>;
    name.widget = controller().listen(
        KRLib::make_ref<KRUi::TextField>(selection_simple_model<std::string>(ed, groups, member_field(&Group::name)), 0u,
                                         KRUi::StyleFlags(0)),
        State::Group);
    add(std::move(name), State::Group);

    make_column<KRUi::TextSlider, ZEZuvu::Mix::LinearGain>(groups, "Vol", param_field<ZEZuvu::Mix::LinearGain>(&QX::GroupParams::volume),
                                                           State::Group, 0u, DoubleClick)
        .set = {};
    make_column<KRUi::TextSlider, PanParam>(groups, "Pan", param_field<PanParam>(&QX::GroupParams::pan), State::Group, 0u,
                                            DoubleClick)
        .set = {};
    make_column<KRUi::TextSlider, QX::Semitones>(groups, "Shift", param_field<QX::Semitones>(&QX::GroupParams::coarse),
                                                 State::Group, 0u, NumberFace)
        .set = {};
    make_column<KRUi::TextSlider, QX::Cents>(groups, "Tune", param_field<QX::Cents>(&QX::GroupParams::fine), State::Group,
                                             0u, NumberFace)
        .set = {};

    Column sound;
    sound.name = "Sound";
    // The cell holds the set's pointer, not its text; sorting goes through the cell type's
    // operator, which reads the name.
    sound.get = [](Group const& g) { return KRUi::Value(SoundParamsCell{g.soundParams.get()}); };
    sound.compare = &less_value<SoundParamsCell>;
    sound.widget = controller().listen(KRLib::make_ref<KRUi::Dropdown>(std::make_shared<SoundParamModel>(editor),
                                                                       std::make_shared<SoundParamSelection>(editor),
                                                                       nullptr, 0, KRUi::Dropdown::SelectOnly),
                                       State::Group);
    add(std::move(sound), State::Group);

    Column colour;
    colour.name = "";
    colour.get = [](Group const& g) { return KRUi::Value(KRUi::Color(g.color)); };
    colour.compare = &less_colour;
    colour.widget = controller().listen(
        KRLib::make_ref<KRUi::ColorSwatch>(selection_simple_model<KRUi::Color>(ed, groups, member_field(&Group::color)),
                                           std::shared_ptr<KRUi::ListModel>(), KRUi::StyleFlags(0)),
        State::Group);
    add(std::move(colour), State::Group);

    make_column<KRUi::TextSlider, QX::CentsPerKey>(groups, "Ks.Ct", param_field<QX::CentsPerKey>(&QX::GroupParams::scale),
                                                   State::Group, 0u, DoubleClick)
        .set = {};
    make_column<ZEZuvu::Uix::EnumMenu, PlayModeParam>(groups, "Mode", enum_field<PlayModeParam>(&QX::GroupParams::playMode),
                                                      State::Group, PlayModeParam(), 0u, Menu)
        .set = {};
    make_column<ZEZuvu::Uix::EnumMenu, PolyModeParam>(groups, "Poly", enum_field<PolyModeParam>(&QX::GroupParams::polyMode),
                                                      State::Group, PolyModeParam(), 0u, Menu)
        .set = {};
    make_column<TransposerMenu, TransposerParam>(groups, "Engine",
                                                 enum_field<TransposerParam>(&QX::GroupParams::transposer), State::Group,
                                                 ed, 0u, Menu)
        .set = {};
    make_column<ZEZuvu::Uix::EnumMenu, NotePrioParam>(groups, "Prio", enum_field<NotePrioParam>(&QX::GroupParams::notePrio),
                                                      State::Group, NotePrioParam(), 0u, Menu)
        .set = {};
    make_column<KRUi::TextSlider, ChokeParam>(groups, "Chk", param_field<ChokeParam>(&QX::GroupParams::chokeGroup),
                                              State::Group, 0u, DoubleClick)
        .set = {};
    // Unbounded: the menu's entries are the outputs the instance has.
    Column output;
    output.name = "Out";
    output.get = [](Group const& g) { return KRUi::Value(OutputParam(g.output)); };
    output.compare = &detail::less_param<OutputParam>;
    output.widget = controller().listen(
        KRLib::make_ref<OutputMenu>(
            selection_simple_model<OutputParam>(ed, groups, param_field<OutputParam>(&QX::GroupParams::output)), ed, true,
            6u, Menu),
        State::Group);
    add(std::move(output), State::Group);
    make_column<QualityMenu, QualityParam>(groups, "Q", enum_field<QualityParam>(&QX::GroupParams::quality), State::Group,
                                           ed, Menu)
        .set = {};

    // Columns whose order was set after they were declared sort by it.
    for (unsigned long c = 0; c < columns(); ++c)
        if (column(c).compare) comparator(c, column(c).compare);

    // These widgets only draw. Being apart from the columns' own widgets, they can take on one
    // cell's value after another without touching a selection model.
    solo_ = KRLib::make_ref<KRUi::Button>(KRUi::StyleFlags(KRUi::Button::Toggle));
    solo_->styleid("solo");
    mute_ = KRLib::make_ref<KRUi::Button>(KRUi::StyleFlags(KRUi::Button::Toggle));
    mute_->styleid("mute");
    colour_ = KRLib::make_ref<KRUi::ColorSwatch>(std::shared_ptr<KRUi::ListModel>(), KRUi::StyleFlags(0));
    renderers_ = std::make_unique<RendererStyle>();
}

GroupModel::~GroupModel() = default;

bool GroupModel::editable(KRUi::Cell cell) const {
    // The index check comes first, so column() is asked only for columns that exist.
    return cell.x < columns() && column(cell.x).widget && enabled(cell);
}

bool GroupModel::shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const {
    // A press on mute or solo always starts the edit, without asking the base.
    if (cell.x == Mute || cell.x == Solo) return true;
    return Base::shouldEdit(table, cell, b);
}

KRLib::Ref<KRUi::Component> GroupModel::editorComponent(KRUi::Table& table, KRUi::Value const& v, KRUi::Cell cell,
                                                        bool editing) {
    KRLib::Ref<KRUi::Component> shown;
    if (!editing && (cell.x == Mute || cell.x == Solo)) {
        KRUi::Button& b = cell.x == Mute ? *mute_ : *solo_;
        bool const* on = v.get<bool>();
        // One button serves every row, so its state is set on each call; a value that is not a
        // bool shows as off.
        b.state(on && *on);
        shown = KRLib::Ref<KRUi::Component>(&b);
    } else if (!editing && cell.x == Colour) {
        if (auto const* c = v.get<KRUi::Color>()) colour_->value(*c);
        shown = colour_;
    } else {
        shown = Base::editorComponent(table, v, cell, editing);
    }
    // Only drawn cells take the renderer style; an active editor keeps its own.
    if (shown && !editing) renderers_->apply(table, *shown);
    return shown;
}

KRLib::Ref<KRUi::Component> GroupModel::prepare(KRUi::Table& table, KRLib::Ref<KRUi::Component> widget) {
    if (widget) hand_press(table, *widget);
    return widget;
}

KRUi::Value GroupModel::SoundParamModel::value(KRUi::Row row) const {
    if (row == 0) return KRUi::Value(SoundParamsCell{QX::SoundParams::none().get()});
    // Row 1 is the first set, so row 3 reads index 2. A row past the end throws from at().
    return KRUi::Value(SoundParamsCell{editor_.program().sounds.at(std::size_t(row - 1)).get()});
}

KRUi::Row GroupModel::SoundParamSelection::lastSelected() const {
    if (editor_.groups.empty()) return KRUi::NoRow;
    QX::SoundParams const* sound = editor_.group()->soundParams.get();
    auto const& sounds = editor_.program().sounds;
    // Sets are matched by identity, not by name. The second of three sets is at index 1 and so
    // gives row 2; a set that is not in the list gives row 0.
    auto const it = std::find_if(sounds.begin(), sounds.end(), [&](SoundParamsRef const& s) { return s.get() == sound; });
    return it == sounds.end() ? 0 : KRUi::Row(it - sounds.begin()) + 1;
}

void GroupModel::SoundParamSelection::select(KRUi::Row row, Select) {
    GroupRef const group = editor_.group();
    auto const& sounds = editor_.program().sounds;
    // With 4 sets the valid rows are 0 to 4, hence the test for greater than the size. A choice
    // that changes nothing or cannot be applied still ends in onSelect(), but takes no lock.
    if (row == KRUi::NoRow || editor_.groups.empty() || row > sounds.size() || row == lastSelected()) return onSelect();
    {
        // The set is exchanged under the plug-in's process lock, and the inner block releases it
        // before onSelect() is called, so nothing that call leads to runs with this lock held
        // here.
        std::lock_guard lock(editor_.plugin().processLock);
        group->soundParams = row == 0 ? QX::SoundParams::none() : sounds[std::size_t(row - 1)];
    }
    onSelect();
}

} // namespace QX::Ui
