/*
 * Assembles the wave pane from small helpers that make buttons, switches and menu entries, and
 * runs the slot editor's commands from them. Commands that work on a range ask the wave view for
 * its selection at the moment they run, not when the control is built. Enabling takes two routes:
 * toolbar buttons hang on Bindings, which listens to selections and edits, while menu entries
 * carry their own conditions. Construction order matters: the bindings exist before addToolbar
 * takes binders from them, addToolbar copies the waveEditor_ pointer, and addTabs needs waveMenu_.
 * Marker changes go through set_marker, which clamps them under the plugin's process lock.
 */
#include "editor/slots/wavepanel.h"

#include "editor/commands/programfilecommands.h"
#include "editor/core/editing.h"
#include "editor/sampling/samplereditor.h"
#include "editor/slots/slicercontrols.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/views/looplist.h"
#include "editor/views/waveeditor.h"
#include "editor/views/wavelist.h"
#include "editor/waves/waveactions.h"
#include "editor/widgets/valuemenus.h"
#include "plugin/param.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/formats/valuetext.h"
#include "sampler/plugin.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/tabbedpane.h"
#include "ui/textslider.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace QX::Ui {

namespace paneltools {

// The component reference is empty, so the button has no content of its own and its look is left
// to the style id.
KRLib::Ref<KRUi::Button> toggle(std::shared_ptr<KRUi::ValueModel> model, char const* id, char const* tooltip) {
    auto b = KRLib::make_ref<KRUi::Button>(std::move(model), KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle);
    b->styleid(id);
    b->tooltip(tooltip);
    return b;
}

// Bounds of 0 and 1 with a default of 0 turn a number model into a switch. The model owns both
// callbacks, so whatever they capture by reference or pointer has to live as long as the model
// does.
std::shared_ptr<KRUi::ValueModel> switch_model(std::function<bool()> get, std::function<void(bool)> set) {
    using W = KRUi::get_set_wrapper<std::function<bool()>, std::function<void(bool)>>;
    return std::make_shared<KRUi::NumberModelImpl<W>>(W{std::move(get), std::move(set)}, 0, 1, 0);
}

KRLib::Ref<KRUi::HSpacer> separator() {
    auto s = KRLib::make_ref<KRUi::HSpacer>(0);
    s->styleclass("toolbar-separator");
    return s;
}

// An empty `enabled` is a valid argument and means the entry has no condition; "Load wave" is made
// that way.
KRUi::Menu::Item entry(std::string title, std::function<void()> run, std::function<bool()> enabled) {
    KRUi::Menu::Item item(std::move(title), std::move(run));
    item.enabled = std::move(enabled);
    return item;
}

// Copies the entries into a new menu that the returned item refers to, so the caller's vector may
// be temporary.
KRUi::Menu::Item submenu(std::string title, std::vector<KRUi::Menu::Item> const& entries) {
    auto menu = KRLib::make_ref<KRUi::Menu>();
    for (auto const& e : entries) menu->add(e);
    return KRUi::Menu::Item(KRUi::Value(std::move(title)), 0, std::move(menu), KRUi::KeyCode(), {}, {});
}

KRUi::Menu::Item line() { return KRUi::Menu::Item({KRUi::Menu::Item::Type::Separator}); }

void popup_on_secondary(KRUi::Component& component, KRLib::Ref<KRUi::Menu> menu,
                        std::function<void(KRUi::Point)> pressed) {
    component.mouseEvents().add([menu = std::move(menu), pressed = std::move(pressed)](KRUi::MouseEvent& e) {
        if (e.code != KRUi::Event::MousePressed || e.buttons.button != KRUi::MouseButton::Right) return;
        // The position is handed over before the menu opens, because a command chosen from the
        // menu may read it, as the "Set" entries do through point_.
        if (pressed) pressed(e.position);
        menu->popup(e);
    });
}

} // namespace paneltools

using namespace paneltools;

namespace wavepanel_detail {

using Range = std::optional<ZEZuvu::Wave::Range>;
using RangeCommand = void (*)(SlotEditor&, Range);
using Command = void (*)(SlotEditor&);
// A linear gain of 0 to 64 shown in decibels, 1 (0 dB) by default.
using BoostParam = QX::Forms::Attenuation;
using BoostModel = ZEZuvu::Uix::ParamModel<BoostParam>;

// The first two are marks of the wave itself, the last two belong to its active loop; set_marker
// finishes the first pair inside its switch and lets the second fall through to the loop code.
enum class Marker { Start, End, LoopStart, LoopEnd };

constexpr int WaveEditorWeight = 100;

bool wave_selected(SlotEditor const& s) { return !s.waves.empty(); }
bool loop_selected(SlotEditor const& s) { return !s.loops.empty(); }
// Whether New Loop over the whole wave adds one: markers that have met
// hold no frame. Asked also while an undo runs, when the commands' own
// check refuses every edit.
bool loop_possible(SlotEditor const& s) {
    // The empty test comes first so that the wave is not looked at without a selection. With start
    // and end both at 500 the answer is no; with 500 and 501 there is one frame to loop over.
    if (s.waves.empty() || !s.wave()->active()) return false;
    ZEZuvu::Wave::Info const& info = s.wave()->info();
    return info.start < info.end;
}

// Without a loop selection this returns the loop list's shared placeholder, so the "Goto" entries
// for loop marks, which ask for a selected wave and not for a loop, still have a frame to read.
ZEZuvu::Wave::Loop const& active_loop(SlotEditor const& s) {
    if (s.loops.empty()) return LoopList::LoopModel::loop_none();
    return s.loops.value(s.loops.anchor());
}

// Some wave is selected, and every selected one passes.
template <class P>
bool every_selected(SlotEditor const& s, P pass) {
    // std::all_of is true for an empty range, so without this test the channel commands would be
    // enabled with nothing selected.
    if (s.waves.empty()) return false;
    return std::all_of(s.waves.begin(), s.waves.end(), [&](auto const& p) { return pass(*s.waves.value(p)); });
}

// Moves one marker of the active wave, or of its active loop, to a frame,
// kept inside the marks that bound it.
void set_marker(SlotEditor& s, Marker which, std::uint32_t frame) {
    if (s.waves.empty()) return;
    auto& info = s.wave()->info();
    if ((which == Marker::LoopStart || which == Marker::LoopEnd) && s.loops.empty()) return;
    // Taken after the early returns and held to the end, so code that holds the same lock cannot
    // see a moved loop mark together with a crossfade not yet shortened.
    std::lock_guard lock(s.plugin().processLock);
    switch (which) {
    // Frames are unsigned, so zero is the lower bound and just the end needs checking: with an end
    // of 900, frame 1200 gives a start of 900. The two marks may meet.
    case Marker::Start: info.start = std::min(frame, info.end); return;
    // std::clamp needs its lower bound to be no higher than its upper one, so this relies on the
    // start lying within the wave's frames.
    case Marker::End: info.end = std::clamp(frame, info.start, info.frames); return;
    default: break;
    }
    // A loop keeps a frame at least: one of none is no loop, and a state
    // or document read again drops it.
    ZEZuvu::Wave::Loop& l = info.loops.at(std::size_t(s.loops.anchor()));
    if (which == Marker::LoopStart) {
        // The nearer of the loop's end and the wave's end limits the start. With a wave from 100
        // to 1000 and a loop ending at 800, `last` is 800, the allowed range is 100 to 799, and
        // frame 950 becomes 799. The comparison before `last - 1` also prevents an unsigned wrap
        // when `last` is 0; in that case both bounds become the wave's start.
        std::uint32_t const last = std::min(l.end, info.end);
        l.start = std::clamp(frame, info.start, std::max(info.start, last > info.start ? last - 1 : info.start));
    } else {
        // With a loop starting at 300 in a wave from 100 to 1000, `top` is 1000 and the lowest end
        // is 301, so frame 200 becomes 301 and frame 5000 becomes 1000. The min with `top` keeps
        // the lower bound from passing the upper one, which std::clamp requires.
        std::uint32_t const top = std::max({l.start, info.start, info.end});
        l.end = std::clamp(frame, std::min(std::max(l.start, info.start) + 1, top), top);
    }
    // The crossfade may not be longer than the loop: for a loop from 700 to 800, a fade of 250 is
    // cut to 100. It is not lengthened again when the loop grows.
    l.xfade = std::min(l.xfade, l.end - l.start);
}

} // namespace wavepanel_detail

using namespace wavepanel_detail;

// The four conditions the toolbar follows.
struct WavePanel::Bindings {
    EnableBinding waveSelected, loopSelected, waveModified, loopPossible;
    explicit Bindings(SlotEditor& s)
        : waveSelected([&s] { return wave_selected(s); }, false),
          loopSelected([&s] { return loop_selected(s); }, false),
          waveModified([&s] { return s.wave()->modified(); }, false),
          loopPossible([&s] { return loop_possible(s); }, false) {
        // These two conditions read nothing but whether a selection is empty, so the selection's
        // own listeners are enough. A condition that reads more of the slot's state needs more
        // sources bound, as the two below have.
        waveSelected.bind(s.waves.listeners());
        loopSelected.bind(s.loops.listeners());
        // An edit moves the markers, which may meet, with the same wave chosen.
        loopPossible.bind(s.waves.listeners());
        loopPossible.bind(s.events());
        // Another wave chosen is another wave to save, with no edit between.
        waveModified.bind(s.waves.listeners());
        waveModified.bind(s.events());
    }
};

// point_ and boost_ are shared pointers because others hold them too: the context menu's listener
// writes the point, and the level slider edits the gain. The gain starts at 1, which leaves the
// volume unchanged.
WavePanel::WavePanel(SlotEditor& editor)
    : MultiSplitPane(VerticalFlag, 0), slot_(editor), bindings_(std::make_unique<Bindings>(editor)),
      point_(std::make_shared<KRUi::Point>()), boost_(std::make_shared<BoostModel>(BoostParam(1.0f))) {
    styleclass({StyleClass, "editor-panel"});
    focusable(true);

    auto waveEditor = KRLib::make_ref<WaveEditor>(editor);
    // The raw pointer is for later calls; the local reference keeps the wave editor alive until
    // addChild puts it into the pane.
    waveEditor_ = waveEditor.get();
    keep_in_view_state(*waveEditor, tag_of("WAED"));
    // The height the panel has beyond what its parts need goes mostly to
    // the wave, which it shows larger; the lists take the rest.
    waveEditor->weight(WaveEditorWeight);

    auto menu = KRLib::make_ref<ActionMenu>(editor, waveMenuEntries());
    waveMenu_ = menu.get();
    menu->styleclass("wave");
    menu->tooltip("Wave menu");

    // The context menu shares the wave menu's entries, so both behave alike.
    contextMenu_ = KRLib::make_ref<KRUi::Menu>();
    contextMenu_->add(menu->entries.front());
    // "Set" goes second, behind "Goto". It is missing from the toolbar's wave menu because its
    // entries need the point of a secondary press on the wave view.
    contextMenu_->add(submenu("Set", setEntries()));
    for (std::size_t i = 1; i < menu->entries.size(); ++i) contextMenu_->add(menu->entries[i]);

    // Captures the shared point and not the panel, so the listener does not depend on the panel's
    // lifetime.
    popup_on_secondary(*waveEditor->component(), contextMenu_, [point = point_](KRUi::Point at) { *point = at; });

    // Wraps when the slot is narrower than its tools.
    auto toolbar = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::WrapLayout>(), KRUi::ResizeHorizontal);
    toolbar_ = toolbar.get();
    toolbar->addChild(menu);
    addToolbar();
    // Children are added in the order they are shown: toolbar, wave view, tabs.
    addChild(toolbar);
    addChild(waveEditor);
    addTabs();
    installDrops();
}

WavePanel::~WavePanel() {
    // Both are released here, while the child components still exist, as the base class lets go of
    // them after this body. The slicer controls go first because they were given an enabler made
    // from the waveSelected binding.
    slicer_.reset();
    bindings_.reset();
}

// The cast relies on the constructor having made boost_ a BoostModel. The result is the linear
// gain, not the decibels on display: a gain of 2 reads as about 6 dB.
float WavePanel::boostLevel() const { return static_cast<BoostModel const&>(*boost_).param().value(); }

std::vector<KRUi::Menu::Item> WavePanel::waveMenuEntries() {
    // `s` is a reference to the slot editor, so the closures below that capture it by reference
    // refer to that editor and outlast this call.
    SlotEditor& s = slot_;
    auto selected = [&s] { return wave_selected(s); };
    auto looped = [&s] { return loop_selected(s); };
    auto run = [&s](Command c) { return [&s, c] { c(s); }; };
    // The range is read from the wave view on each run, so a menu built once still acts on the
    // current selection.
    auto ranged = [this](RangeCommand c) { return [this, c] { c(slot_, waveEditor_->selected()); }; };
    // Takes a getter rather than a frame, since markers move after the menu is built.
    auto marker = [this](std::function<std::uint32_t()> at) { return [this, at] { gotoMarker(at()); }; };
    auto info = [&s]() -> ZEZuvu::Wave::Info const& { return s.wave()->info(); };
    auto sliced = [&s] { return s.wave()->info().hasSlices(); };
    // Looks at the whole selection, not just the active wave: with one mono and one stereo wave
    // selected, both this and `mono` are false, and neither conversion is offered.
    auto stereo = [&s] { return every_selected(s, [](QX::Wave const& w) { return w.info().channels >= 2; }); };
    auto mono = [&s] { return every_selected(s, [](QX::Wave const& w) { return w.info().channels == 1; }); };

    // "Goto" has to stay the first entry, because the constructor takes the front entry apart from
    // the rest to put "Set" behind it.
    return {
        submenu("Goto", {entry("Start", marker([info] { return info().start; }), selected),
                         entry("End", marker([info] { return info().end; }), selected),
                         entry("Loop Start", marker([&s] { return active_loop(s).start; }), selected),
                         entry("Loop End", marker([&s] { return active_loop(s).end; }), selected)}),
        line(),
        entry("Load wave", run(loadWave)),
        entry("Save wave", [&s] { saveWave(s, false); }, [&s] { return s.wave()->modified(); }),
        entry("Save wave as", [&s] { saveWave(s, true); }, selected),
        entry("Duplicate wave", run(duplicateWave), selected),
        line(),
        entry("Delete wave", run(deleteWave), selected),
        entry("Delete unused waves", run(deleteUnusedWaves)),
        line(),
        entry("Load replacement wave", [&s] { loadReplacementWave(s, [&s] { loadWave(s); }); }, selected),
        entry("Replace mappings", run(replaceWaves), [&s] { return s.waves.size() > 1; }),
        line(),
        submenu("Loop", {entry("New loop", ranged(newLoop), [this] { return can_new_loop(slot_, waveEditor_->selected()); }),
                         entry("Duplicate loop", run(duplicateLoop), looped),
                         entry("Delete loop", run(deleteLoop), looped),
                         entry("Assign loop", run(assignLoop), looped), line(),
                         entry("Auto-detect new loop", ranged(findLoop), selected)}),
        line(),
        submenu("Slice", {entry("Layout slices", run(layoutSlices), sliced),
                          entry("Delete all slices", run(deleteAllSlices), sliced),
                          entry("Slices to waves", run(slicesToWaves), sliced),
                          entry("Remove overlap", run(removeSliceOverlap), sliced)}),
        line(),
        submenu("Detect", {entry("Pitch", ranged(detectPitch), selected), entry("Tempo", ranged(detectTempo), selected)}),
        line(),
        submenu("Edit", {entry("Normalize", ranged(normalizeWave), selected),
                         entry("DC remove", ranged(dcRemoveWave), selected), entry("Trim", ranged(trimWave), selected),
                         entry("Cut range", ranged(cutWaveRange), selected),
                         entry("Duplicate range", ranged(duplicateWaveRange), selected),
                         entry("Reverse", ranged(reverseWave), selected),
                         entry("Stereo to mono", ranged(stereoToMono), stereo),
                         entry("Mono to stereo", ranged(monoToStereo), mono),
                         entry("Swap channels", ranged(swapChannels), stereo),
                         entry("Fade in", ranged(fadeIn), selected), entry("Fade out", ranged(fadeOut), selected)}),
    };
}

std::vector<KRUi::Menu::Item> WavePanel::setEntries() {
    SlotEditor& s = slot_;
    auto selected = [&s] { return wave_selected(s); };
    auto set = [this](Marker which) {
        return [this, which] {
            // Reads the point when the entry is chosen, which is where the press that opened this
            // menu stored it, and turns its x into a frame.
            std::uint32_t const frame = waveEditor_->samplePos(point_->x);
            // The edit opens before the marker moves and names both states, as the same code
            // serves wave marks and loop marks. By the time notify runs, set_marker has released
            // the process lock.
            Editing edit(slot_, Editor::States{Editor::State::WaveData, Editor::State::Loop});
            set_marker(slot_, which, frame);
            edit.notify();
        };
    };
    return {entry("Start", set(Marker::Start), selected), entry("End", set(Marker::End), selected),
            entry("Loop Start", set(Marker::LoopStart), selected), entry("Loop End", set(Marker::LoopEnd), selected)};
}

void WavePanel::gotoMarker(std::uint32_t frame) {
    double const x = waveEditor_->pixelPos(frame);
    KRUi::Component& view = *waveEditor_->component();
    // Asks for a strip 10 units to each side of the marker, so one at x 400 brings 390 to 410 into
    // view. The full height of the view is used so that nothing scrolls vertically.
    view.makeVisible(KRUi::Rect(x - 10, view.area().top, x + 10, view.area().bottom));
}

void WavePanel::addToolbar() {
    SlotEditor& s = slot_;
    KRUi::Panel& bar = *toolbar_;
    WaveEditor* waves = waveEditor_;
    // Each enabler takes a component, ties its enabled state to the condition and hands the
    // component back, which is why the calls nest inside `put`.
    Enabler selected = bindings_->waveSelected.binder(set_enabled);
    Enabler looped = bindings_->loopSelected.binder(set_enabled);
    Enabler modified = bindings_->waveModified.binder(set_enabled);
    Enabler loopable = bindings_->loopPossible.binder(set_enabled);
    // Without a style class the component keeps the one it has; separators depend on this, as
    // theirs is set in separator().
    auto put = [&bar](KRLib::Ref<KRUi::Component> c, char const* styleClass = nullptr) {
        if (styleClass) c->styleclass(styleClass);
        bar.addChild(std::move(c));
    };

    put(command_button("load", "Load wave", [&s] { loadWave(s); }), "wave");
    put(modified(command_button("save", "Save wave", [&s] { saveWave(s, false); })), "wave");
    put(selected(command_button("save-as", "Save wave as", [&s] { saveWave(s, true); })), "wave");
    put(separator());
    put(loopable(command_button("new", "New Loop", [&s, waves] { newLoop(s, waves->selected()); })), "loop");
    put(looped(command_button("duplicate", "Duplicate Loop", [&s] { duplicateLoop(s); })), "loop");
    put(separator());
    // The switch stores nothing: it reads and writes the wave view's own setting, so the two
    // cannot disagree.
    auto overlay = switch_model([waves] { return waves->loop_overlay(); }, [waves](bool on) { waves->loop_overlay(on); });
    put(looped(toggle(overlay, "overlay", "Enable loop overlay")), "loop");
    put(separator());

    // Auditions the active wave while held.
    auto play = KRLib::make_ref<KRUi::Button>(std::shared_ptr<KRUi::ButtonModel>(std::make_shared<KRUi::PressModel>()),
                                              KRLib::Ref<KRUi::Component>(), 0);
    play->styleid("play");
    play->tooltip("Play wave");
    // A raw pointer, because a counted reference held by the button's own listener would keep the
    // button alive through itself.
    KRUi::Button* held = play.get();
    // Runs on press and on release; the button's state tells the two apart, starting the preview
    // on one and stopping it on the other.
    play->addActionListener([&s, held] {
        if (held->state()) s.begin_preview(s.wave());
        else s.kill_preview();
    });
    put(selected(play), "wave");
    // The choice is kept in the slot editor, and this button has no enabling condition, so it can
    // be set before a wave is selected.
    auto looping = switch_model([&s] { return s.loopPreview; }, [&s](bool on) { s.loopPreview = on; });
    put(toggle(looping, "loop", "Loop playback"), "wave");
    put(separator());

    // The slicer controls receive the bar itself, so they are created here, between the two
    // separators, to take their place in the row.
    slicer_ = std::make_unique<SlicerControls>(s, bar, selected);
    put(separator());

    auto level = selected(KRLib::make_ref<KRUi::TextSlider>(boost_, FieldChars, FieldFlags));
    level->styleid("boost-level");
    level->tooltip("Volume boost level");
    level->tag(tag_of("BLVL"));
    put(level, "wave");
    // Captures the panel because the gain is read from the slider's model at the click; moving the
    // slider alone changes no sample.
    put(selected(command_button("boost", "Boost sample volume", [this, &s, waves] {
            boostWave(s, boostLevel(), waves->selected());
        })),
        "wave");
    put(KRLib::make_ref<KRUi::HSpacer>(100));
    put(KRLib::make_ref<KRUi::Label>("Grid", 0u));
    auto grid = toggle(switch_model([waves] { return waves->grid(); }, [waves](bool on) { waves->grid(on); }),
                       "toggle-grid", "Toggle grid");
    grid->tag(tag_of("GRID"));
    put(grid);
}

void WavePanel::addTabs() {
    auto tabs = KRLib::make_ref<KRUi::TabbedPane>(KRUi::StyleFlags(8));
    tabs_ = tabs.get();
    // The four-letter code identifies the page in the saved view state, so it has to differ from
    // the other codes and stay the same when a title changes.
    auto page = [&tabs](KRLib::Ref<KRUi::Component> c, KRUi::Tag code, char const* title) {
        keep_in_view_state(*c, code);
        tabs->addTab(c, std::string(title));
    };
    auto waves = KRLib::make_ref<WaveList>(slot_);
    auto loops = KRLib::make_ref<LoopList>(slot_);
    page(waves, tag_of("WALS"), "Waves");
    page(loops, tag_of("LOLS"), "Loops");
    page(KRLib::make_ref<SamplerEditor>(slot_), tag_of("SAMP"), "Sampler");
    // The lists open the toolbar's wave menu and not contextMenu_, whose "Set" entries need a
    // position on the wave view.
    popup_on_secondary(*waves->component(), KRLib::Ref<KRUi::Menu>(waveMenu_));
    popup_on_secondary(*loops->component(), KRLib::Ref<KRUi::Menu>(waveMenu_));
    keep_in_view_state(*tabs, tag_of("WATA"));
    // Half the weight of the wave editor, so the tabs get the smaller share of any spare height.
    tabs->weight(50);
    addChild(tabs);
}

void WavePanel::installDrops() {
    auto handler = KRLib::make_ref<GlobalTransferHandler>(slot_, QX::URLFilter({QX::Bank::Item::Wave}));
    SlotEditor* s = &slot_;
    // The callback holds the slot editor and not the panel, and the handler keeps the registration
    // that add returns. A load that brought no wave leaves the selection as it was.
    handler->keep(handler->add([s](KRUi::TransferSupport const&, Editor&, QX::Bank& loaded) {
        if (!loaded.waves.empty()) s->waves.insert(loaded.waves.front(), true);
    }));
    transferHandler(handler);
}

} // namespace QX::Ui
