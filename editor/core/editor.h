#pragma once
// The editor's command surface over one plug-in instance. Every change the
// editor makes to the bank runs as a transaction over editor states: opening
// a state snapshots what it covers, closing the last open state turns what
// was recorded into one step of the undo queue, and editor events tell the
// views. The top-level editor and its slot editors share one private part
// (Impl) that holds the queue, the transaction and the bank-level
// selections. Main thread only.
#include "foundation/enum.h"
#include "foundation/log.h"
#include "foundation/notifications.h"
#include "foundation/selection.h"
#include "sampler/bank.h"
#include "ui/baseobject.h"
#include "ui/undo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KRLib {
class URL;
}

namespace ZEZuvu {
class IdlePollSource;
namespace Uix {
class AsyncTasks;
}
namespace Wave {
class ReaPeaks;
}
} // namespace ZEZuvu

namespace QX {
class Quillo;
class Plugin;
class Settings;
} // namespace QX

namespace QX::Ui {

class SlotEditor;
class WaveContextImpl;
class DragFolder;
class BackgroundLoader;
class MidiSelect;
class Presets;
class Preview;
class Progress;

class Editor {
public:
    // What an edit touches. The numbers travel in events and are fixed.
    enum class State : std::uint8_t {
        Performance = 0,
        Slot = 1,
        Program = 2,
        Group = 3,
        Sound = 4,
        ModMatrix = 5,
        ModEntry = 6,
        KeySwitch = 7,
        Region = 8,
        WaveData = 9,
        WaveInfo = 10,
        Wave = 11,
        Loop = 12,
        Matrix = 13,
        MatrixCell = 14,
        Reserved15 = 15,
        Automation = 16,
        Effects = 17,
        Arpeggiator = 18,
        PerformanceList = 19,
        SlotList = 20,
        ProgramList = 21,
        GroupList = 22,
        SoundList = 23,
        RegionList = 24,
        WaveList = 25,
        LoopList = 26,
        MatrixList = 27,
        ActivePerformance = 28,
        Settings = 29,
        Bank = 30,
        BankParams = 31,
        AutomationParams = 32,
        XControls = 33,
        Places = 34,
        Reserved35 = 35,
        Structure = 36,
    };
    // The order in which a set of states opens: item states first, then the
    // lists from the innermost (loops) out to the performances.
    using StateIndex = KRLib::enum_index<
        State, State::Performance, State::Slot, State::Program, State::Group, State::Sound, State::ModMatrix,
        State::ModEntry, State::KeySwitch, State::Region, State::WaveData, State::WaveInfo, State::Wave, State::Loop,
        State::Matrix, State::MatrixCell, State::Reserved15, State::Automation, State::Effects, State::Arpeggiator,
        State::LoopList, State::WaveList, State::MatrixList, State::GroupList, State::SoundList, State::RegionList,
        State::ProgramList, State::SlotList, State::PerformanceList, State::Bank, State::BankParams,
        State::ActivePerformance, State::Settings, State::AutomationParams, State::XControls, State::Places,
        State::Reserved35, State::Structure>;
    using States = KRLib::enum_set<StateIndex>;
    static std::size_t position(State s) noexcept { return StateIndex::index(s); }

    using Code = KRUi::Event::Code;
    static constexpr Code EditBegin = KRUi::Event::code("EDITBEGI");
    static constexpr Code EditEnd = KRUi::Event::code("EDITEND ");
    static constexpr Code EditChange = KRUi::Event::code("EDITCHNG");
    static constexpr Code EditEdit = KRUi::Event::code("EDITEDIT");

    struct Event {
        Editor* sender = nullptr;
        Code code = 0;
        State state = State::Structure;
    };
    using Events = KRLib::Notifications<Event const&>;

    // An undo step of the editor. `run` makes the change the first time;
    // `prune`, asked once when the transaction ends, drops an action that
    // changed nothing and does its last bookkeeping otherwise.
    class Action : public KRUi::Undo::Action {
    public:
        ~Action() override;
        virtual void notify(Editor& editor) const {}
        virtual void run() { apply(); }
        virtual bool prune() { return false; }
        // Takes the change back while its transaction is still open, to be
        // forgotten rather than kept: an undo, unless a kind needs more.
        virtual void revert() { undo(); }
    };
    // Actions destroyed in this process so far; caches of wave buffers
    // compare it to know when snapshots may have let buffers go.
    static std::atomic<std::uint64_t> deleted_actions;

    class Impl;

    using PerformanceSelection =
        KRLib::notifier_selection_set<std::vector<PerformanceRef>, KRLib::singleton_set<std::uint64_t>>;
    using SlotSelection = KRLib::notifier_selection_set<std::vector<ProgramSlotRef>, KRLib::singleton_set<std::uint64_t>>;
    using EffectSelection = KRLib::notifier_selection_set<std::array<Effect, Performance::EffectCount>>;
    using ActivationListeners = KRLib::Notifications<SlotEditor*>;

    // The top-level editor of an instance: makes the shared part.
    explicit Editor(Quillo& instance);
    Editor(Editor const&) = delete;
    Editor& operator=(Editor const&) = delete;
    virtual ~Editor();

    // Adds the snapshot actions of a state as it opens.
    virtual void createUndo(State state);

    void beginEdit(State state, std::string_view name);
    void beginEdit(States states, std::string_view name);
    void endEdit(State state);
    void endEdit(States states);
    // Records an action whose change is already made.
    void add(std::unique_ptr<Action> action);
    // Makes a new change; outside a transaction it becomes a step at once.
    void run(std::unique_ptr<Action> action);
    // The number of actions the open transaction holds; taking back, newest
    // first, and forgetting those recorded from such a mark on.
    std::size_t recorded() const;
    void revert(std::size_t mark);
    void notify(State state, Code code);
    void notify(States states, Code code);
    void notify();
    bool editing() const;
    bool canModifySets() const;

    KRUi::Undo::Queue& queue() const;
    Events& events() const;
    PerformanceSelection& perfs() const;
    SlotSelection& ss() const;
    EffectSelection& fx() const;
    ActivationListeners& activation() const;
    Performance& performance() const;
    Quillo& qx() const;
    Plugin& plugin() const;
    QX::Bank& bank() const;
    QX::Settings& settings() const;
    SlotEditor* slotEditor() const;
    Editor& parent() const;
    KRLib::Logger& logger() const;
    // Moves after every finished transaction and every undo-queue event.
    std::uint32_t changes() const;
    // The source that polling value models of the editor's views bind to.
    ZEZuvu::IdlePollSource& poller() const;
    operator ZEZuvu::IdlePollSource&() const { return poller(); }
    // Work whose result the main thread takes at the idle tick.
    ZEZuvu::Uix::AsyncTasks& tasks();
    // Display buffers of waves, released only when no voice reads them.
    WaveContextImpl& waveContext() const;
    // The instance's folder for files that drags hand to other programs.
    DragFolder& dragFolder() const;
    // The peak-cache file of a wave, and its peaks (from the cache when one
    // can be read, else the bank wave's).
    std::string peaks_path(KRLib::URL const& url, bool create) const;
    std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks(KRLib::URL const& url) const;
    // The latest log lines, when they changed since the last call.
    std::optional<std::string> logs() const;
    // Loads browsed items on workers and hands them over at the idle tick.
    BackgroundLoader& loader() const;
    BackgroundLoader& backgroundLoader() const { return loader(); }

    // The editor's helpers, shared by the editor and its slot editors: the
    // audition of browsed items, the progress of loads and saves, the
    // user's presets and the MIDI selection. The progress is the shared
    // part's own; the others the top-level editor object makes and hands
    // over for its life. An editor without them throws std::logic_error.
    struct Helpers {
        Preview* preview = nullptr;
        Presets* presets = nullptr;
        MidiSelect* midiSelect = nullptr;
    };
    void helpers(Helpers h);
    Helpers const& helpers() const;
    Preview& preview() const;
    Progress& progress() const;
    Presets& presets() const;
    MidiSelect& midiSelect() const;
    bool hasPreview() const noexcept;
    // The idle tick: polls the bound views when something changed.
    void onIdle();

    // Installs a loaded bank; `replace` also forgets the undo history.
    void load(QX::Bank bank, bool replace, std::optional<bool> ensure = std::nullopt);
    // Makes a performance of the bank's list (or none) the active one: the
    // bank is installed again as it is, so the engine makes the new
    // performance's effects and the bank's listeners hear of the switch.
    // No undo step of its own: commands switch inside an edit of
    // PerformanceList, whose snapshot records the active performance.
    void makeActive(PerformanceRef performance);
    // Runs as another performance is about to become active, or files are
    // about to load. The window leaves a field still typed in: the field
    // shows an item of what the window shows now, and its text is a step of
    // that item rather than a change, after the switch or the load, of one
    // no longer shown.
    void beforeSwitch(std::function<void()> hook);
    void leaveField();

protected:
    // A slot editor shares its parent's private part.
    explicit Editor(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;

private:
    friend class SlotEditor;
    friend class Impl;
};

// Snapshot actions that other parts of the editor add when a state opens.
// A bank-level function runs when any editor opens the state, after the
// editor's own snapshots of that state; a slot-level one only when a slot
// editor opens it, before the bank-level snapshots. A state holds at most
// one function of each level; registering again replaces it.
using BankSnapshots = void (*)(Editor& editor, Editor::State state);
using SlotSnapshots = void (*)(SlotEditor& editor, Editor::State state);
void register_snapshots(Editor::State state, BankSnapshots snapshots);
void register_snapshots(Editor::State state, SlotSnapshots snapshots);

} // namespace QX::Ui
