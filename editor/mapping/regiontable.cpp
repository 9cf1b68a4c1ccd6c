/*
 * Supplies the cell values and the behaviour of the region table. The constructor adds the columns
 * in the order of the Columns enumerators, which the cell tests below rely on when they compare
 * cell.x with Mute. A cell is painted from the value its column's get returns for the row, while
 * an edit goes through the column's single widget, which is bound to the selection rather than to
 * a row. The stream operators and orderings at the top give those cell values their text and their
 * sort order.
 */
#include "editor/mapping/regiontable.h"

#include "editor/mapping/regionchoices.h"
#include "editor/mapping/regiontablecolumns.h"
#include "sampler/modelparams.h"
#include "sampler/model.h"
#include "ui/checkbox.h"
#include "ui/dropdown.h"
#include "ui/textslider.h"

#include <sstream>
#include <string>

namespace QX::Ui {

// The star needs both the flag and a real key: {60, true} gets one, while {-1, true} is written
// like any other missing root.
std::ostream& operator<<(std::ostream& out, RootKeyOverride const& r) {
    ZEZuvu::RootKeyTraits::write(out, r.key);
    if (r.override && r.key >= 0) out << '*';
    return out;
}

// Parses one word into r. On failure the stream's failbit is set and r keeps its old value; on
// success the override flag comes out false, because r is rebuilt from the key alone.
std::istream& operator>>(std::istream& in, RootKeyOverride& r) {
    std::string word;
    if (!(in >> word)) {
        // Nothing typed: no root.
        in.clear(in.rdstate() & ~std::ios::failbit);
        // Only failbit was cleared above, so a caller still sees the end of input while an empty
        // text counts as a successful read of -1.
        r = RootKeyOverride(-1);
        return in;
    }
    // The star that operator<< appends has to go before the key is parsed, so "60*" becomes "60".
    // A lone "*" is left as it is and goes to the key parser.
    if (word.size() > 1 && word.back() == '*') word.pop_back();
    std::istringstream key(word);
    // A scratch copy: r is assigned only after the whole parse has succeeded.
    std::int8_t k = r.key;
    try {
        // The traits can refuse a word by throwing or by failing the stream; both end up as a
        // failbit on key, so a single test below covers them.
        ZEZuvu::RootKeyTraits::read(key, k);
    } catch (std::exception const&) {
        key.setstate(std::ios::failbit);
    }
    if (key.fail()) {
        in.setstate(std::ios::failbit);
        return in;
    }
    r = RootKeyOverride(k);
    return in;
}

// A missing item compares as an empty name and so comes before every named one. Two different
// items with the same name are equivalent here although operator== , which compares the pointers,
// tells them apart.
bool SoundItemCell::operator<(SoundItemCell const& o) const {
    std::string_view const a = item ? std::string_view(item->name) : std::string_view();
    std::string_view const b = o.item ? std::string_view(o.item->name) : std::string_view();
    return a < b;
}

std::ostream& operator<<(std::ostream& out, SoundItemCell const& c) {
    return out << (c.item ? std::string_view(c.item->name) : std::string_view("<none>"));
}

// Splits loops into two groups only: with a of mode none and b looping, a < b holds and b < a does
// not, while two looping cells are equivalent whatever their names.
bool LoopCell::operator<(LoopCell const& o) const {
    return loop.mode == ZEZuvu::Wave::LoopBase::None && o.loop.mode != ZEZuvu::Wave::LoopBase::None;
}

std::ostream& operator<<(std::ostream& out, LoopCell const& c) {
    return out << c.loop.name;
}

namespace {

using State = Editor::State;
using QX::Region;
using RegionModel = RegionList::RegionModel;

// A key or velocity bound of the zone or the fades, set through the
// region's update that keeps the bounds consistent.
template <class P>
auto bound_field(std::int8_t ZEZuvu::Midi::Bounds::*edge, bool fade, std::int8_t (Region::*update)(std::int8_t)) {
    // The read picks the zone or the fade bounds by the flag and then the edge within them; the
    // write ignores both and calls the update member. The three arguments must therefore describe
    // the same bound, as in "Lo FK": lowKey, fade true, update_low_fade_key.
    return detail::make_field<Region>(
        [edge, fade](Region const& r) { return P((fade ? r.fade : r.bounds).*edge); },
        [update](Region& r, P const& v) { (r.*update)(v.value()); });
}

} // namespace

// Columns must be added in the order of the Columns enum, since a column's position is its number.
// Each reference to a new column is used up before the next column is added.
RegionModel::RegionModel(SlotEditor& editor)
    : Base(editor, editor.regions, region_list_logger(), State::Region, State::RegionList), slot_(editor) {
    using Bounds = ZEZuvu::Midi::Bounds;
    auto& regions = editor.regions;
    constexpr KRUi::StyleFlags DoubleClick = 0x4000;

    Column& mute = anchor_column<KRUi::Button, MuteParam>(*this, regions, "", member_field(&Region::mute),
                                                           State::Region, KRLib::Ref<KRUi::Component>(),
                                                           KRUi::StyleFlags(KRUi::Button::Toggle));
    mute.widget->styleid("mute");
    // Plain bool instead of MuteParam: editorComponent reads the cell with get<bool>() and would
    // paint the button off for any other type. The comparison has to match, as less_value throws
    // std::bad_cast on a foreign type.
    mute.get = [](Region const& r) { return KRUi::Value(r.mute); };
    mute.compare = &less_value<bool>;

    struct Bound {
        char const* name;
        std::int8_t Bounds::*edge;
        bool fade;
        std::int8_t (Region::*update)(std::int8_t);
        bool key;
    } const bounds[] = {
        {"Lo K", &Bounds::lowKey, false, &Region::update_low_key, true},
        {"Hi K", &Bounds::highKey, false, &Region::update_high_key, true},
        {"Lo V", &Bounds::lowVel, false, &Region::update_low_vel, false},
        {"Hi V", &Bounds::highVel, false, &Region::update_high_vel, false},
        {"Lo FK", &Bounds::lowKey, true, &Region::update_low_fade_key, true},
        {"Hi FK", &Bounds::highKey, true, &Region::update_high_fade_key, true},
        {"Lo FV", &Bounds::lowVel, true, &Region::update_low_fade_vel, false},
        {"Hi FV", &Bounds::highVel, true, &Region::update_high_fade_vel, false},
    };
    for (Bound const& b : bounds) {
        // Key bounds and velocity bounds differ only in their parameter type, which decides how
        // the number is shown and typed.
        Column& c = b.key ? make_column<MidiEditor, MidiKey>(regions, b.name, bound_field<MidiKey>(b.edge, b.fade, b.update),
                                                             State::Region, 0u, DoubleClick)
                          : make_column<MidiEditor, MidiVelocity>(regions, b.name,
                                                                  bound_field<MidiVelocity>(b.edge, b.fade, b.update),
                                                                  State::Region, 0u, DoubleClick);
        // Without a setter the column has no write for a single row; edits go through the widget,
        // which covers the selected regions.
        c.set = {};
    }

    // The cell shows the effective root together with the override flag, but only the key is
    // written back; the flag is recomputed by hasRootOverride on the next read.
    make_column<MidiEditor, RootKeyOverride>(
        regions, "Root",
        detail::make_field<Region>(
            [](Region const& r) { return RootKeyOverride(std::int8_t(r.root()), r.hasRootOverride()); },
            [](Region& r, RootKeyOverride const& v) { r.root(int(v.key)); }),
        State::Region, 0u, DoubleClick)
        .set = {};
    make_column<KRUi::TextSlider, QX::Cents>(
        regions, "Fine",
        detail::make_field<Region>([](Region const& r) { return QX::Cents(std::int8_t(r.fine())); },
                                   [](Region& r, QX::Cents const& v) { r.fine(int(v.value())); }),
        State::Region, 0u, KRUi::StyleFlags(0x1000000))
        .set = {};

    // Assembled by hand because the value is an item pointer and the widget a drop-down with its
    // own row and selection models. No enabled predicate is set, so the cell is enabled in every
    // row.
    Column sound;
    sound.name = "Sample/Matrix";
    sound.get = [](Region const& r) { return KRUi::Value(SoundItemCell{r.item()}); };
    sound.compare = &less_value<SoundItemCell>;
    sound.widget = controller().listen(
        KRLib::make_ref<KRUi::Dropdown>(std::make_shared<SoundItemModel>(editor),
                                        std::make_shared<SoundItemSelection>(editor), nullptr, 0,
                                        KRUi::Dropdown::SelectOnly),
        State::Region);
    add(std::move(sound), State::Region);

    // Regions whose type is not WaveType get these cells disabled, and editable() then refuses
    // them as well.
    auto const wave_only = [](Region const& r) { return r.type() == QX::Mapping::WaveType; };
    Column& mode = make_column<ZEZuvu::Uix::EnumMenu, ModeParam>(
        regions, "Mode",
        detail::make_field<Region>([](Region const& r) { return ModeParam(int(r.mode())); },
                                   [](Region& r, ModeParam const& v) { r.mode(QX::Mapping::Mode(v.value())); }),
        State::Region, ModeParam(), 0u, KRUi::StyleFlags(0x200));
    mode.set = {};
    mode.enabled = wave_only;

    using Reverse = ZEZuvu::Param<bool, ZEZuvu::bool_traits>;
    Column& reverse = make_column<KRUi::Checkbox, Reverse>(
        regions, "Rev",
        detail::make_field<Region>([](Region const& r) { return Reverse(r.reverse()); },
                                   [](Region& r, Reverse const& v) { r.reverse(v.value()); }),
        State::Region, std::string(), 0u, KRUi::StyleFlags(0x1000));
    reverse.set = {};
    // As with mute, the cell holds a plain bool, and get and compare must change together.
    reverse.get = [](Region const& r) { return KRUi::Value(r.reverse()); };
    reverse.compare = &less_value<bool>;
    reverse.enabled = wave_only;

    // The member names are overloaded; the LoopGetter and LoopSetter parameter types pick the
    // reading and the storing form.
    make_loop_selector("Sus.", &QX::Mapping::loop, &QX::Mapping::loop).enabled = wave_only;
    make_loop_selector("Rel.", &QX::Mapping::release, &QX::Mapping::release).enabled = [](Region const& r) {
        return r.type() == QX::Mapping::WaveType && !r.slice();
    };

    anchor_column<KRUi::TextSlider, Gain>(*this, regions, "Att", member_field(&Region::attenuation), State::Region,
                                          0u, DoubleClick);
    anchor_column<KRUi::TextSlider, PanParam>(*this, regions, "Pan", member_field(&Region::pan), State::Region, 0u,
                                              DoubleClick);
    anchor_column<KRUi::TextSlider, QX::Semitones>(*this, regions, "Shift", member_field(&Region::shift),
                                                   State::Region, 0u, DoubleClick);
    anchor_column<KRUi::TextSlider, QX::Cents>(*this, regions, "Tune", member_field(&Region::tune), State::Region,
                                               0u, DoubleClick);

    // Columns whose order was set after they were declared sort by it.
    for (unsigned long c = 0; c < columns(); ++c)
        if (column(c).compare) comparator(c, column(c).compare);

    // A painter separate from the column's own button, so drawing other rows does not disturb the
    // state of the button being edited.
    mute_ = KRLib::make_ref<KRUi::Button>(KRUi::StyleFlags(KRUi::Button::Toggle));
    mute_->styleid("mute");
    renderers_ = std::make_unique<RendererStyle>();
}

// Defined here because RendererStyle is only declared in the header, and unique_ptr needs the
// complete type to delete it.
RegionModel::~RegionModel() = default;

// Both loop columns differ only in the accessors passed in. The getter serves the row's cell value
// as well as the drop-down's selection, so the two read the same index.
RegionModel::Column& RegionModel::make_loop_selector(std::string name, LoopGetter getter, LoopSetter setter) {
    Column c;
    c.name = std::move(name);
    c.get = [getter](Region const& r) { return KRUi::Value(LoopCell{named_loop(r, (r.*getter)())}); };
    c.compare = &less_value<LoopCell>;
    c.widget = controller().listen(KRLib::make_ref<KRUi::Dropdown>(std::make_shared<LoopModel>(slot_),
                                                                   std::make_shared<LoopSelection>(slot_, getter, setter),
                                                                   nullptr, 0, KRUi::Dropdown::SelectOnly),
                                   State::Region);
    return add(std::move(c), State::Region);
}

// A column without a predicate is enabled in every row; a column number past the end is disabled.
bool RegionModel::enabled(KRUi::Cell cell) const {
    Region const& r = *row(cell.y);
    if (cell.x >= columns()) return false;
    auto const& f = column(cell.x).enabled;
    return !f || f(r);
}

bool RegionModel::editable(KRUi::Cell cell) const {
    return cell.x < columns() && column(cell.x).widget && enabled(cell);
}

// Mute opens on any press, bypassing the base rule. prepare() then passes that same press to the
// button, so one click both opens and toggles it.
bool RegionModel::shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const {
    if (cell.x == Mute) return true;
    return Base::shouldEdit(table, cell, b);
}

// For painting, a mute cell uses the shared mute_ button set to the row's value, and a value that
// is not a bool shows as off. For editing, the base's widget is returned without going through the
// renderer styling, which is meant for components outside the tree.
KRLib::Ref<KRUi::Component> RegionModel::editorComponent(KRUi::Table& table, KRUi::Value const& v, KRUi::Cell cell,
                                                         bool editing) {
    if (!editing && cell.x == Mute) {
        bool const* on = v.get<bool>();
        mute_->state(on && *on);
        renderers_->apply(table, *mute_);
        return mute_;
    }
    KRLib::Ref<KRUi::Component> c = Base::editorComponent(table, v, cell, editing);
    if (c && !editing) renderers_->apply(table, *c);
    return c;
}

KRLib::Ref<KRUi::Component> RegionModel::prepare(KRUi::Table& table, KRLib::Ref<KRUi::Component> widget) {
    if (widget) hand_press(table, *widget);
    return widget;
}

void RegionModel::onEditorEvent(Editor::Event const& e) {
    Base::onEditorEvent(e);
    // Roots, fine tunes and loop names come from the waves.
    if (e.state == State::WaveInfo) cellChanged(All);
}

} // namespace QX::Ui
