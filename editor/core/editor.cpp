/*
 * Connects the editor to one plug-in instance. The shared Impl listens to the bank, the undo
 * queue, the selections and the instance's closing, and keeps selections and views in step with
 * the bank; Editor's methods mostly forward to it. Switching performance goes through makeActive,
 * which installs a copy of the bank and announces it, whereupon onBankChanged resets the
 * selections and notifies the views. createUndo supplies the snapshots that a transaction records
 * when a state opens, then calls the function registered for that state.
 */
#include "editor/core/editor.h"

#include "editor/core/editorimpl.h"
#include "editor/core/sloteditor.h"
#include "editor/core/undoactions.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace QX::Ui {

namespace {

// One more than the highest State, Structure at 36, since the state's number is the index. The
// at() calls throw std::out_of_range should a state be added without raising this.
constexpr std::size_t kStates = 37;

struct Registry {
    std::array<BankSnapshots, kStates> bank{};
    std::array<SlotSnapshots, kStates> slot{};
};
// Built on first use, so a registration made during static initialisation works whichever source
// is initialised first.
Registry& registry() {
    static Registry r;
    return r;
}

// Compares identity and order, not content: an item edited in place still counts as the same,
// while a reordered list does not.
template <class R>
bool same_items(std::vector<R> const& a, std::vector<R> const& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](R const& x, R const& y) { return x.get() == y.get(); });
}

} // namespace

void register_snapshots(Editor::State state, BankSnapshots snapshots) {
    registry().bank.at(std::size_t(state)) = snapshots;
}

void register_snapshots(Editor::State state, SlotSnapshots snapshots) {
    registry().slot.at(std::size_t(state)) = snapshots;
}

SlotSnapshots slot_snapshots(Editor::State state) { return registry().slot.at(std::size_t(state)); }

// Does nothing when no function is registered for Automation.
void add_automation_snapshot(Editor& editor) {
    if (BankSnapshots f = registry().bank.at(std::size_t(Editor::State::Automation))) f(editor, Editor::State::Automation);
}

Editor::Impl::Impl(Editor& e, Quillo& q) : editor(e), instance(q) {
    // What an instance that crashed left of its drags goes now.
    DragFolder::sweep();
    bankRegistration_ = q.bankListeners.add([this](QX::Bank const& now, QX::Bank const& before) {
        onBankChanged(now, before);
    });
    queueRegistration_ = queue.listeners().add([this](KRUi::Undo::QueueEvent const& ev) { onQueue(ev); });
    // Acts just during undo and redo, when the performance list or the active performance may have
    // been put back without the selection knowing. Edits made outside queue processing are left
    // alone.
    selectionRegistration_ = events.add([this](Editor::Event const& ev) {
        if (ev.code != Editor::EditChange || !queue.processing()) return;
        if (ev.state != Editor::State::PerformanceList && ev.state != Editor::State::SlotList) return;
        QX::Bank& b = instance.editedBank();
        perfs.reset(b.performances, b.current);
    });
    // Choosing another performance of the bank makes it the active one and
    // changes nothing else: a load would also add the default items a bank
    // without programs lacks and drop the outputs the settings keep out of
    // loads, none of it in the history.
    perfsRegistration_ = perfs.add([this](Editor::PerformanceSelection& s) {
        if (s.empty()) return;
        PerformanceRef chosen = s.set().value(s.anchor());
        // A selection that already names the active performance ends here, so resetting perfs to
        // the current one starts no switch.
        if (chosen.get() == instance.editedBank().current.get()) return;
        editor.makeActive(std::move(chosen));
    });
    // The instance may close before the editor is destroyed; close then runs from here, and the
    // destructor's call finds it done.
    closingRegistration_ = q.closing.add([this] { close(); });
    logRegistration_ = q.logger.addListener([this](KRLib::Logger::Record const& r) { logRing.onLog(r); });
    q.automation().poller().bind(this);
    QX::Bank& b = instance.editedBank();
    perfs.reset(b.performances, b.current);
    slots.reset(Performance::none()->slots);
    effects.reset(Performance::none()->effects);
}

Editor::Impl::~Impl() { close(); }

// Order matters here. The listeners go first, so clearing the selections and the bank does not
// come back as a switch or a bank change. The undo queue is emptied before the bank, because its
// actions hold snapshots of bank items.
void Editor::Impl::close() {
    if (closed) return;
    closed = true;
    drags.reset();
    logRegistration_.release();
    perfsRegistration_.release();
    bankRegistration_.release();
    instance.automation().poller().unbind(this);
    perfs.clear();
    slots.clear();
    queue.clear();
    // The snapshots are gone; the bank goes while the engine still lives.
    std::lock_guard lock(instance.processLock);
    instance.killAllVoices();
    instance.editedBank().clear();
}

void Editor::Impl::onQueue(KRUi::Undo::QueueEvent const& e) {
    logger.trace("Undo queue processing {}", std::uint64_t(e.code));
    // The cast is valid only while whatever is pushed onto this queue derives from Editor::Action.
    if (e.action) static_cast<Editor::Action*>(e.action)->notify(editor);
    changed();
    // An undo or redo may have let go of wave buffers, so they are collected here, as finish does
    // for a transaction that kept nothing.
    waveContext->gc();
    // A group that an edit, undo or redo switched to a transposer that
    // stretches has its reserve before its first note, not after it; so
    // has an insert that undo or redo put back as a copy, a unit of its own.
    instance.reserveInserts();
    instance.reserveStretchers();
    editor.notify();
}

// Receives the new bank first and the replaced one second. The selections are reset before any
// event goes out, so a listener that reads them sees the new bank. List events are sent just for
// lists whose items differ.
void Editor::Impl::onBankChanged(QX::Bank const& now, QX::Bank const& before) {
    QX::Bank& b = instance.editedBank();
    perfs.reset(b.performances, b.current);
    slots.reset(b.current->slots);
    effects.reset(b.current->effects);
    editor.notify(Editor::State::Bank, Editor::EditChange);
    if (!same_items(now.waves, before.waves)) editor.notify(Editor::State::WaveList, Editor::EditChange);
    if (!same_items(now.matrices, before.matrices)) editor.notify(Editor::State::MatrixList, Editor::EditChange);
    if (!same_items(now.programs, before.programs)) editor.notify(Editor::State::ProgramList, Editor::EditChange);
    if (!same_items(now.performances, before.performances))
        editor.notify(Editor::State::PerformanceList, Editor::EditChange);
    if (now.current.get() != before.current.get())
        editor.notify(Editor::State::ActivePerformance, Editor::EditChange);
    // The active slot editor belongs to the replaced state, so none stays active. If one was, this
    // also clears the slot selection set above.
    activate(nullptr);
}

// Listeners are told last, when the active editor and the slot selection already agree. Activating
// the same editor again does nothing.
void Editor::Impl::activate(SlotEditor* e) {
    if (active == e) return;
    active = e;
    if (e) {
        slots.reset(instance.editedBank().current->slots, e->slot());
    } else {
        slots.clear();
    }
    activation.notify(e);
}

Editor::Editor(Quillo& instance) : impl_(std::make_shared<Impl>(*this, instance)) {}

Editor::Editor(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Editor::~Editor() = default;

KRUi::Undo::Queue& Editor::queue() const { return impl_->queue; }
Editor::Events& Editor::events() const { return impl_->events; }
Editor::PerformanceSelection& Editor::perfs() const { return impl_->perfs; }
Editor::SlotSelection& Editor::ss() const { return impl_->slots; }
Editor::EffectSelection& Editor::fx() const { return impl_->effects; }
Editor::ActivationListeners& Editor::activation() const { return impl_->activation; }
// Relies on the bank having a current performance; makeActive keeps this by putting
// Performance::none() in place of null.
Performance& Editor::performance() const { return *bank().current; }
Quillo& Editor::qx() const { return impl_->instance; }
Plugin& Editor::plugin() const { return impl_->instance; }
QX::Bank& Editor::bank() const { return impl_->instance.editedBank(); }
QX::Settings& Editor::settings() const { return *impl_->instance.settings; }
SlotEditor* Editor::slotEditor() const { return impl_->active; }
// For a slot editor this is still the top-level editor, since Impl keeps a reference to the one
// that made it.
Editor& Editor::parent() const { return impl_->editor; }
KRLib::Logger& Editor::logger() const { return impl_->logger; }
std::uint32_t Editor::changes() const { return impl_->changes(); }
ZEZuvu::IdlePollSource& Editor::poller() const { return *impl_; }
void Editor::onIdle() { impl_->onIdle(); }
ZEZuvu::Uix::AsyncTasks& Editor::tasks() { return impl_->tasks; }
WaveContextImpl& Editor::waveContext() const { return *impl_->waveContext; }

// Made on the first request, so an instance that never drags has no folder. Making it can throw
// std::system_error.
DragFolder& Editor::dragFolder() const {
    if (!impl_->drags) impl_->drags.emplace();
    return *impl_->drags;
}
std::string Editor::peaks_path(KRLib::URL const& url, bool create) const {
    return QX::Ui::peaks_path(settings(), url, create);
}
std::shared_ptr<ZEZuvu::Wave::ReaPeaks> Editor::peaks(KRLib::URL const& url) const {
    return QX::Ui::peaks(settings(), bank(), url);
}
std::optional<std::string> Editor::logs() const { return impl_->logRing.logs(); }
BackgroundLoader& Editor::loader() const { return impl_->loader; }

// Keeps bare pointers and owns nothing, so whoever sets them must keep the helpers alive or set
// null again before they go.
void Editor::helpers(Helpers h) { impl_->helpers = h; }
Editor::Helpers const& Editor::helpers() const { return impl_->helpers; }
Progress& Editor::progress() const { return impl_->progress; }
bool Editor::hasPreview() const noexcept { return impl_->helpers.preview; }

namespace {
// Turns an absent helper into std::logic_error, for example "No preset store". For the preview,
// hasPreview lets a caller ask first.
template <class T>
T& helper(T* h, char const* what) {
    if (!h) throw std::logic_error(std::string("No ") + what);
    return *h;
}
} // namespace

Preview& Editor::preview() const { return helper(impl_->helpers.preview, "preview"); }
Presets& Editor::presets() const { return helper(impl_->helpers.presets, "preset store"); }
MidiSelect& Editor::midiSelect() const { return helper(impl_->helpers.midiSelect, "MIDI selection"); }

// The bank's own outputs are kept just when loadOutputs is 2. An `ensure` that is given overrides
// the autoCreateSoundItems setting, even when it is false.
void Editor::load(QX::Bank b, bool replace, std::optional<bool> ensure) {
    QX::Settings& s = settings();
    if (s.loadOutputs.value() != 2) b.outputs.clear();
    qx().load(std::move(b), replace, ensure.value_or(bool(s.autoCreateSoundItems)));
    // Recorded steps refer to items of the bank that was replaced, so they go with it; a load that
    // adds to the bank keeps the history.
    if (replace) queue().clear();
}

void Editor::makeActive(PerformanceRef performance) {
    // Null stands for no performance and becomes the shared none object, so `current` is not set
    // to null.
    if (!performance) performance = QX::Performance::none();
    Quillo& instance = qx();
    QX::Bank& live = bank();
    if (performance.get() == live.current.get()) return;
    // Leaving a field can run a command, which may itself have switched to this performance, hence
    // the second comparison. It must also happen before the copy below, or the copy would lack
    // that command's change.
    if (impl_->beforeSwitch) {
        leaveField();
        if (performance.get() == live.current.get()) return;
    }
    QX::Bank next = live;
    // The same bank with another performance chosen, no new one: a copy
    // starts as never saved, which would lose the mark of the bank's save.
    detail::CounterAccess::set(next, live.modcount(), live.savedcount());
    next.current = std::move(performance);
    // Automation is stopped before the bank is exchanged and mapped again once the new one is in
    // place, so it does not run across the exchange.
    instance.automation().stop();
    QX::Bank const previous = instance.bank(std::move(next));
    instance.automation().mapped();
    // `live` refers to the edited bank and so now reads as the new one, while `previous` holds the
    // old one for the listeners to compare with.
    instance.bankListeners.notify(live, previous);
}

void Editor::beforeSwitch(std::function<void()> hook) { impl_->beforeSwitch = std::move(hook); }

void Editor::leaveField() {
    if (impl_->beforeSwitch) impl_->beforeSwitch();
}

// Records what a state covers before the command changes it. The actions stay in the order added
// and are undone in reverse, so the order of the add calls matters.
void Editor::createUndo(State state) {
    QX::Bank& b = bank();
    switch (state) {
    case State::Performance: {
        // Covers the selected performances, which need not be the active one alone; with nothing
        // selected the action gets an empty list.
        std::vector<PerformanceRef> selected;
        for (auto const& [pos, p] : perfs().set().indexed()) selected.push_back(p);
        add(std::make_unique<CopyItems<QX::Performance, PerformanceRef>>(*this, state, selected));
        break;
    }
    case State::PerformanceList:
        add(std::make_unique<CopyList<PerformanceRef, QX::Bank>>(*this, state, b.performances, b));
        // Added after the list, so a redo has the list back before it chooses a performance from
        // it, and an undo handles the choice first.
        add(std::make_unique<ActivePerformanceAction>(*this));
        break;
    case State::SlotList:
        add(std::make_unique<CopyList<ProgramSlotRef, QX::Performance>>(*this, state, b.current->slots, *b.current));
        break;
    case State::ProgramList:
        add(std::make_unique<CopyList<ProgramRef, QX::Bank>>(*this, state, b.programs, b));
        break;
    case State::WaveList:
        add(std::make_unique<CopyList<KRLib::Ref<QX::Wave>, QX::Bank>>(*this, state, b.waves, b));
        break;
    case State::MatrixList:
        add(std::make_unique<CopyList<KRLib::Ref<QX::WaveMatrix>, QX::Bank>>(*this, state, b.matrices, b));
        break;
    case State::Settings: {
        // The address of this single pointer serves as a range of one item, from &values to
        // &values + 1.
        SettingsBase* values = &settings();
        add(std::make_unique<CopyItems<SettingsBase, SettingsBase*>>(*this, state, &values, &values + 1));
        break;
    }
    case State::BankParams: {
        std::vector<QX::BankParams*> const params{&b};
        add(std::make_unique<CopyBankFields<QX::BankParams>>(*this, state, b, params));
        break;
    }
    case State::AutomationParams: {
        // Collects a pointer to each offset, so the values are restored in place inside the bank;
        // XControls below does the same.
        std::vector<float*> values;
        for (float& v : b.automationOffsets) values.push_back(&v);
        add(std::make_unique<CopyBankFields<float>>(*this, state, b, values));
        break;
    }
    case State::XControls: {
        std::vector<QX::XControl*> controls;
        for (QX::XControl& c : b.xctrl) controls.push_back(&c);
        add(std::make_unique<CopyBankFields<QX::XControl>>(*this, state, b, controls));
        break;
    }
    case State::Places: {
        QX::Settings& s = settings();
        add(std::make_unique<CopyList<KRLib::Ref<QX::Place>, QX::Settings>>(*this, state, s.places, s));
        break;
    }
    // States without a snapshot of their own still go on to the registered function at the end.
    default:
        break;
    }
    // The automation maps refer to performances, slots and programs: their
    // snapshot follows the snapshots of those.
    if (state == State::Performance || state == State::SlotList || state == State::ProgramList)
        add_automation_snapshot(*this);
    // Automation itself has no case above and is snapshotted here, when its function is
    // registered.
    if (BankSnapshots f = registry().bank.at(std::size_t(state))) f(*this, state);
}

} // namespace QX::Ui
