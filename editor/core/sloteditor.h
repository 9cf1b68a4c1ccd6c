#pragma once
// The editor of one program slot: the selections of the slot's program,
// groups, sounds, regions, waves, loops, wave matrices, cells and
// modulation entry, chained so that choosing an item selects what belongs
// to it, and the program-level snapshots of its edits. It shares its
// parent's private part and is the active slot editor from its making
// until another one is activated. Main thread only.
#include "editor/core/editor.h"
#include "sampler/programslot.h"

#include <functional>
#include <memory>
#include <optional>

namespace QX::Ui {

class SlotEditor : public Editor {
public:
    template <class C>
    using Multiple = KRLib::notifier_selection_set<C>;
    template <class C>
    using Single = KRLib::notifier_selection_set<C, KRLib::singleton_set<typename KRLib::selection_positions<C>::position>>;

    using ProgramSelection = Single<std::vector<ProgramRef>>;
    using GroupSelection = Multiple<std::vector<GroupRef>>;
    using SoundSelection = Multiple<std::vector<SoundParamsRef>>;
    using RegionSelection = Multiple<std::vector<RegionRef>>;
    using WaveSelection = Multiple<std::vector<KRLib::Ref<QX::Wave>>>;
    using LoopSelection = Multiple<std::vector<ZEZuvu::Wave::Loop>>;
    using MatrixSelection = Multiple<std::vector<KRLib::Ref<QX::WaveMatrix>>>;
    using CellSelection = Multiple<QX::WaveMatrix::Grid>;
    using Cell = CellSelection::position;
    using EntrySelection = Single<std::array<Modulation::Entry, 16>>;

    SlotEditor(Editor& parent, ProgramSlotRef slot);
    ~SlotEditor() override;

    void createUndo(State state) override;

    ProgramSlotRef const& slot() const noexcept { return slot_; }
    QX::Program& program() const { return *slot_->program; }
    // The anchor items; the shared empty item when nothing is selected.
    GroupRef const& group() const;
    SoundParamsRef const& sound() const;
    RegionRef const& region() const;
    KRLib::Ref<QX::Wave> const& wave() const;
    KRLib::Ref<QX::WaveMatrix> const& matrix() const;

    void activate();
    void begin_preview(KRLib::Ref<QX::Wave> wave, std::function<void()> done = {},
                       std::optional<ZEZuvu::Wave::Range> range = std::nullopt,
                       std::optional<unsigned long> loop = std::nullopt);
    void kill_preview();
    KRLib::Ref<QX::Wave> preview_wave() const;

    bool loopPreview = false;
    ProgramSelection programs;
    GroupSelection groups;
    SoundSelection sounds;
    RegionSelection regions;
    WaveSelection waves;
    LoopSelection loops;
    MatrixSelection matrices;
    CellSelection cells;
    EntrySelection entries;

private:
    void onEvent(Event const& e);
    void chain();

    ProgramSlotRef slot_;
    KRLib::notification_registration registration_;
    std::vector<KRLib::notification_registration> links_;
    bool previewing_ = false;
    // The preview's completion reaches this editor only while it lives: a
    // preview may end after the slot or the window went.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The slot-level snapshots registered for a state, or none.
SlotSnapshots slot_snapshots(Editor::State state);

} // namespace QX::Ui
