/*
 * Builds the loop table's model: it turns each loop of the active wave into a row and binds every
 * column to a cell widget plus a direct write for that row. Widgets read through shown_loop, which
 * falls back to a placeholder, and look the active loop up again for each write. Crossfade, name,
 * mode and repeat edits change that loop in place under the plugin's processLock, while start and
 * end edits go through a slot editor command passed in as Update. The step buttons reach the same
 * command by way of find_zero. Models and callbacks hold the editor by reference, so it must
 * outlive the table.
 */
#include "editor/views/looplist.h"

#include "editor/waves/waveactions.h"
#include "plugin/enumnames.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/formats/valuetext.h"
#include "sampler/plugin.h"

#include <array>
#include <mutex>
#include <string_view>

namespace QX::Ui {

namespace looplist_tables {

// Pairs mode numbers with their names by position, so value 2 goes with ModeNames[2]. Both lists
// are written out by hand: if ModeCount grew, the new entries would silently be 0 and an empty
// name, so extend both together.
ZEZuvu::EnumTable const& loop_mode() {
    using ZEZuvu::Wave::LoopBase;
    static std::array<int, LoopBase::ModeCount> const values{0, 1, 2, 3, 4, 5};
    static std::array<std::string_view, LoopBase::ModeCount> const names{
        LoopBase::ModeNames[0], LoopBase::ModeNames[1], LoopBase::ModeNames[2],
        LoopBase::ModeNames[3], LoopBase::ModeNames[4], LoopBase::ModeNames[5]};
    // The arrays are static like the table, so whatever it keeps of them stays valid for as long
    // as it does.
    static ZEZuvu::EnumTable const table{values, names};
    return table;
}

} // namespace looplist_tables

namespace {

using State = Editor::State;
using ZEZuvu::Wave::Loop;
using Info = ZEZuvu::Wave::DataInfo;
using LoopSelection = SlotEditor::LoopSelection;
using LoopMode = ZEZuvu::EnumParam<&looplist_tables::loop_mode>;
using Frames = Forms::Frame;
// A repeat count: any unsigned 32-bit number.
using Count = ZEZuvu::Param<std::uint32_t, ZEZuvu::plain_type, ZEZuvu::simple_bounds<std::uint32_t, 0, 0xFFFFFFFFu, 0>>;

KRLib::Logger looplistLogger("Loop List");

// The loop at the anchor of the loop selection, if any.
Loop* active_loop(SlotEditor const& e) {
    std::vector<Loop>* loops = e.loops.container();
    // The container is tested before its size is read. The anchor is checked against the current
    // size, so with three loops an anchor of 3 gives null instead of an element past the end.
    if (e.loops.empty() || !loops || !(e.loops.anchor() < loops->size())) return nullptr;
    // Points into the vector, so it is good only until the list grows, shrinks or is replaced;
    // callers fetch it anew for each use and don't keep it.
    return &(*loops)[std::size_t(e.loops.anchor())];
}

Loop const& shown_loop(SlotEditor const& e) {
    Loop const* l = active_loop(e);
    return l ? *l : LoopList::LoopModel::loop_none();
}

// A field of the active loop alone (loops are values in the wave's list):
// read from the placeholder loop while none is active, where a write
// changes nothing.
template <class P, class Read, class Write>
auto active_field(SlotEditor& e, Read read, Write write) {
    // Returns a copy of the field, so the widget holds no reference into the loop list.
    return KRUi::make_get_set([&e, read]() -> P { return P(read(shown_loop(e))); },
                              [&e, write](P const& p) {
                                  // Looked up at the time of the write, not when the accessor is
                                  // built, because the selection and the list change during the
                                  // column's life.
                                  Loop* l = active_loop(e);
                                  if (!l) return;
                                  std::lock_guard lock(e.plugin().processLock);
                                  write(*l, p);
                              });
}

// A direct write of a row's loop: the value as the column's type, or its
// text read as that type (failing with the text when it does not read);
// stored as it is, without the widgets' limits.
template <class P, class Write>
std::function<void(Loop&, KRUi::Value const&)> store(SlotEditor& e, Write write) {
    return [&e, write](Loop& l, KRUi::Value const& v) {
        // The value is converted before the lock is taken and before the loop is touched, so text
        // that does not read leaves the loop unchanged and parsing never runs under the lock.
        P const p = v.holds<P>() ? *v.get<P>() : KRLib::lexical_cast<P>(v.text());
        std::lock_guard lock(e.plugin().processLock);
        write(l, p);
    };
}

bool not_slice(Loop const& l) { return !l.slice(); }

// A free function because its result is an argument to the base class constructor, which runs
// before any LoopList member could be used.
KRLib::Ref<KRUi::Table> looplistTable(SlotEditor& editor) {
    auto model = std::make_shared<LoopList::LoopModel>(editor);
    auto table = make_list_table(model, editor.loops, KRLib::make_fourcc("LLST"), false);
    table->addAction(KRUi::KeyCode{KRUi::VKDelete, 0, 0}, [&editor](KRUi::Component&) { deleteLoop(editor); });
    return table;
}

} // namespace

KRLib::Logger& LoopList::logger() { return looplistLogger; }

LoopList::LoopList(SlotEditor& editor) : KRUi::ScrollPane(looplistTable(editor), VerticalFlag) {}

LoopList::~LoopList() = default;

// The cast holds because the pane is constructed around the table from looplistTable; putting
// another component into the pane would break it.
KRUi::Table& LoopList::table() const { return static_cast<KRUi::Table&>(*component()); }

// Relies on looplistTable having given the table a LoopModel; the table's model must not be
// exchanged for another type.
LoopList::LoopModel& LoopList::model() const { return static_cast<LoopModel&>(*table().model()); }

ZEZuvu::Wave::Loop const& LoopList::LoopModel::loop_none() {
    // Static because shown_loop hands out a reference to it.
    static Loop const none(0, 0, ZEZuvu::Wave::LoopBase::None);
    return none;
}

// The start or the end of the active loop between limits that follow the
// active wave's markers and the loop's other point; a new point goes to
// every selected loop through the slot editor's loop command, which bounds
// it by each loop's own other point.
template <class Min, class Max>
class LoopList::LoopModel::LoopPointModel : public KRUi::NumberModel {
public:
    // The end flag only selects which point is read, while update decides which one is written, so
    // the two must be passed as a matching pair.
    LoopPointModel(SlotEditor& editor, Update update, bool end, Min min, Max max)
        : editor_(editor), update_(update), end_(end), min_(std::move(min)), max_(std::move(max)) {}

    using KRUi::NumberModel::typeValue;
    // Both limits are computed on each call, so they follow a moved marker or another active loop
    // without any notification.
    long long minValue() const override { return min_(editor_.wave()->info(), shown_loop(editor_)); }
    long long maxValue() const override { return max_(editor_.wave()->info(), shown_loop(editor_)); }
    long long defaultTypeValue() const override { return minValue(); }
    long long typeValue() const override {
        Loop const& l = shown_loop(editor_);
        return end_ ? l.end : l.start;
    }
    void typeValue0(long long v) override {
        // With no active loop the value shown is the placeholder's, so it must not be sent on to
        // the selected loops.
        if (!active_loop(editor_)) return;
        update_(editor_, frame_position(v));
    }

private:
    SlotEditor& editor_;
    Update update_;
    bool end_;
    Min min_;
    Max max_;
};

// The active loop's crossfade, at most the loop's length.
class LoopList::LoopModel::XFadeModel : public KRUi::NumberModel {
public:
    explicit XFadeModel(SlotEditor& editor) : editor_(editor) {}

    using KRUi::NumberModel::typeValue;
    long long minValue() const override { return 0; }
    // With no active loop the placeholder's length is 0, which leaves 0 as the only value.
    long long maxValue() const override { return length(shown_loop(editor_)); }
    long long defaultTypeValue() const override { return 0; }
    long long typeValue() const override { return shown_loop(editor_).xfade; }
    void typeValue0(long long v) override {
        Loop* l = active_loop(editor_);
        if (!l) return;
        std::lock_guard lock(editor_.plugin().processLock);
        // Clamped again on writing, against the loop as it is under the lock: for a loop from 100
        // to 400, a position of 500 is stored as 300.
        l->xfade = std::min(frame_position(v), length(*l));
    }

private:
    // The comparison keeps the unsigned subtraction from wrapping: a loop whose end is at or
    // before its start has length 0, not a huge number.
    static std::uint32_t length(Loop const& l) { return l.end > l.start ? l.end - l.start : 0; }

    SlotEditor& editor_;
};

// The columns are added in the order of ColumnIndex, so a column inserted or moved here needs the
// same change in that enum.
LoopList::LoopModel::LoopModel(SlotEditor& editor)
    : StepTableModel(editor, editor.loops, LoopList::logger(), State::Loop, State::LoopList) {
    LoopSelection& loops = editor.loops;
    auto name = [](Loop const& l) { return l.name; };
    auto rename = [](Loop& l, std::string const& v) { l.name = v; };
    auto naming = active_field<std::string>(editor, name, rename);
    widget_column<std::string>(
        "Name", name,
        KRLib::make_ref<KRUi::TextField>(make_polled<KRUi::SimpleModel<decltype(naming)>>(editor, loops, naming), 0u,
                                         KRUi::StyleFlags(0)),
        State::Loop, [&editor, rename](Loop& l, KRUi::Value const& v) {
            // The name is written from the value's text, whatever type it holds, so it needs no
            // conversion through store.
            std::lock_guard lock(editor.plugin().processLock);
            rename(l, v.text());
        });

    auto mode = [](Loop const& l) { return LoopMode(l.mode); };
    auto remode = [](Loop& l, LoopMode const& m) { l.mode = ZEZuvu::Wave::LoopBase::Mode(m.value()); };
    auto moding = active_field<LoopMode>(editor, mode, remode);
    widget_column<LoopMode>("Mode", mode,
                            KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(
                                std::make_shared<SelectionModel<decltype(moding), LoopSelection>>(editor, loops, moding),
                                LoopMode(), 0u, KRUi::StyleFlags(0x200)),
                            State::Loop, store<LoopMode>(editor, remode));

    // Called once per point, each call adding three columns: step back, the value, step forward.
    // The callbacks outlive this call, so they capture update and end by value.
    auto points = [&](Update update, bool end, auto min, auto max) {
        step([this, update, end] { find_zero(update, end, true); }, true, State::Loop);
        using Model = LoopPointModel<decltype(min), decltype(max)>;
        auto point = [end](Loop const& l) { return Frames(end ? l.end : l.start); };
        // Changes only the row's own loop, unlike the slider, whose update command moves the point
        // on every selected loop.
        auto move = [end](Loop& l, Frames const& f) { (end ? l.end : l.start) = f.value(); };
        widget_column<Frames>(end ? "End" : "Start", point,
                              KRLib::make_ref<KRUi::TextSlider>(
                                  make_polled<Model>(editor, loops, editor, update, end, min, max), 0u,
                                  KRUi::StyleFlags(0x4000)),
                              State::Loop, store<Frames>(editor, move));
        step([this, update, end] { find_zero(update, end, false); }, false, State::Loop);
    };
    // With wave markers at 1000 and 9000 and a loop from 2000 to 5000, the start may lie from 1000
    // to 5000.
    points(
        &update_loop_start, false, [](Info const& w, Loop const&) { return (long long)(w.start); },
        [](Info const& w, Loop const& l) { return (long long)(std::min(w.end, l.end)); });
    // For the same loop the end may lie from 2000 to 9000; the loop's start is the lower limit
    // unless the wave's start marker lies after it.
    points(
        &update_loop_end, true, [](Info const& w, Loop const& l) { return (long long)(std::max(l.start, w.start)); },
        [](Info const& w, Loop const&) { return (long long)(w.end); });

    // A slice plays once, from its start to its end: it has neither.
    widget_column<Frames>("X-fade", [](Loop const& l) { return Frames(l.xfade); },
                          KRLib::make_ref<KRUi::TextSlider>(make_polled<XFadeModel>(editor, loops, editor), 0u,
                                                            KRUi::StyleFlags(0x4000)),
                          State::Loop, store<Frames>(editor, [](Loop& l, Frames const& f) { l.xfade = f.value(); }))
        .enabled = not_slice;
    auto repeats = [](Loop const& l) { return Count(l.repeat); };
    auto repeat = [](Loop& l, Count const& n) { l.repeat = n.value(); };
    auto repeating = active_field<Count>(editor, repeats, repeat);
    widget_column<Count>("Repeat", repeats,
                          KRLib::make_ref<KRUi::TextSlider>(
                              std::make_shared<SelectionModel<decltype(repeating), LoopSelection>>(editor, loops,
                                                                                                   repeating),
                              0u, KRUi::StyleFlags(0x4000)),
                          State::Loop, store<Count>(editor, repeat))
        .enabled = not_slice;
}

void LoopList::LoopModel::find_zero(Update update, bool end, bool backward) {
    SlotEditor& e = editor();
    Loop const* l = active_loop(e);
    // Leaves before the active wave is dereferenced below, and sends no notification when there is
    // nothing to move.
    if (e.waves.empty() || !l) return;
    // The search begins at the active loop's current point, so repeated steps walk on from the
    // last crossing. The single position found is what update applies to the selection; the other
    // loops' own points are not searched from.
    update(e, zero_crossing(*e.wave(), end ? l->end : l->start, backward));
    // The rows and views follow each step while the button is held.
    e.notify(State::Loop, Editor::EditEdit);
}

} // namespace QX::Ui
