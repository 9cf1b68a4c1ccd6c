#include "editor/transfer/selectionlistflavour.h"

#include "editor/core/programcopy.h"
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/core/sloteditor.h"
#include "editor/core/wavebuffercache.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace QX::Ui {

std::string unqualified(std::string const& name) {
    std::size_t const colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

void FlavourHeader::write(KRLib::IO::EWriter<KRLib::IO::LE>& out, void const* flavour, std::uint64_t count) {
    out.write(std::int32_t(KRLib::processId()));
    out.write(std::uint64_t(reinterpret_cast<std::uintptr_t>(KRLib::module())));
    out.write(std::uint64_t(reinterpret_cast<std::uintptr_t>(flavour)));
    out.write(count);
}

std::uint64_t FlavourHeader::read(KRLib::IO::EReader<KRLib::IO::LE>& in, void const* flavour) {
    auto const process = in.read<std::int32_t>();
    auto const module = in.read<std::uint64_t>();
    auto const writer = in.read<std::uint64_t>();
    if (process != KRLib::processId() || writer != std::uint64_t(reinterpret_cast<std::uintptr_t>(flavour)) ||
        module != std::uint64_t(reinterpret_cast<std::uintptr_t>(KRLib::module())))
        throw std::invalid_argument("Cannot read foreign memory");
    return in.read<std::uint64_t>();
}

namespace {
// Made at start-up in this order, gone at exit.
CellFlavour const the_cell_flavour("application-x/quillo-matrix-cell");
SelectionListFlavour<QX::WaveMatrix> const the_matrix_flavour("application-x/quillo-matrix");
SelectionListFlavour<QX::Wave> const the_wave_flavour("application-x/quillo-wave");
SelectionListFlavour<QX::Group> const the_group_flavour("application-x/quillo-group");
SelectionListFlavour<QX::Region> const the_region_flavour("application-x/quillo-region");
SelectionListFlavour<QX::ProgramSlot> const the_slot_flavour("application-x/quillo-program-slot");
} // namespace

CellFlavour const& cell_flavour = the_cell_flavour;
SelectionListFlavour<QX::WaveMatrix> const& matrix_flavour = the_matrix_flavour;
SelectionListFlavour<QX::Wave> const& wave_flavour = the_wave_flavour;
SelectionListFlavour<QX::Group> const& group_flavour = the_group_flavour;
SelectionListFlavour<QX::Region> const& region_flavour = the_region_flavour;
SelectionListFlavour<QX::ProgramSlot> const& slot_flavour = the_slot_flavour;

namespace {

using State = Editor::State;

template <class T>
bool owns(std::vector<KRLib::Ref<T>> const& list, T const& item) {
    return std::any_of(list.begin(), list.end(), [&](KRLib::Ref<T> const& r) { return r.get() == &item; });
}

// Joins the bank in an edit of its list, so that undo takes it out again.
template <class T>
void join(Editor& editor, State list, KRLib::Ref<T> const& item) {
    Editing edit(editor, list);
    std::lock_guard lock(editor.plugin().processLock);
    editor.bank().add(item);
}

// The mapped wave or matrix of a copy, taken over into the editor's bank.
void adopt(Editor& editor, QX::Mapping& mapping, ForeignCopies& copies, bool join_bank) {
    QX::Bank const& bank = editor.bank();
    if (mapping.type() == QX::Mapping::WaveType) {
        KRLib::Ref<QX::Wave> const& w = mapping.wave();
        if (!w || !w->active() || owns(bank.waves, *w)) return;
        KRLib::Ref<QX::Wave> copy = deep_clone_foreign(editor, *w, &copies);
        if (join_bank) join(editor, State::WaveList, copy);
        mapping.wave(std::move(copy));
    } else {
        KRLib::Ref<QX::WaveMatrix> const& m = mapping.matrix();
        if (!m || !m->active() || owns(bank.matrices, *m)) return;
        KRLib::Ref<QX::WaveMatrix> copy = deep_clone_foreign(editor, *m, &copies);
        if (join_bank) join(editor, State::MatrixList, copy);
        mapping.matrix(std::move(copy));
    }
}

void adopt_regions(Editor& editor, QX::Group& group, ForeignCopies& copies) {
    for (RegionRef& r : group.regions) r = deep_clone_foreign(editor, *r, &copies);
}

} // namespace

KRLib::Ref<QX::Wave> deep_clone_foreign(Editor& editor, QX::Wave const& wave, ForeignCopies* copies) {
    if (!wave.active()) return QX::Wave::none();
    if (owns(editor.bank().waves, wave)) return KRLib::make_ref<QX::Wave>(wave);
    if (copies)
        if (auto it = copies->waves.find(&wave); it != copies->waves.end()) return it->second;
    auto copy = KRLib::make_ref<QX::Wave>(wave.url, wave.info(), wave.waveFile(), editor.waveContext());
    copy->name = wave.name;
    if (copies) copies->waves.emplace(&wave, copy);
    return copy;
}

KRLib::Ref<QX::WaveMatrix> deep_clone_foreign(Editor& editor, QX::WaveMatrix const& matrix, ForeignCopies* copies) {
    if (!matrix.active()) return QX::WaveMatrix::none();
    auto copy = KRLib::make_ref<QX::WaveMatrix>(matrix);
    if (owns(editor.bank().matrices, matrix)) return copy;
    if (copies)
        if (auto it = copies->matrices.find(&matrix); it != copies->matrices.end()) return it->second;
    ForeignCopies own;
    ForeignCopies& memo = copies ? *copies : own;
    memo.matrices.emplace(&matrix, copy);
    QX::WaveMatrix::Grid& grid = copy->cells();
    for (std::uint8_t y = 0; y < grid.height(); ++y)
        for (std::uint8_t x = 0; x < grid.width(); ++x) {
            QX::Mapping& cell = grid.at(x, y);
            if (cell.type() != QX::Mapping::WaveType) continue;
            KRLib::Ref<QX::Wave> const& w = cell.wave();
            if (!w || !w->active()) continue;
            KRLib::Ref<QX::Wave> wave = deep_clone_foreign(editor, *w, &memo);
            // The copy's cells play what the bank lists, or a saved state
            // would refer to waves it does not carry.
            if (wave.get() != w.get()) join(editor, State::WaveList, wave);
            cell.wave(std::move(wave));
        }
    return copy;
}

KRLib::Ref<QX::Region> deep_clone_foreign(Editor& editor, QX::Region const& region, ForeignCopies* copies) {
    if (!region.active()) return QX::Region::none();
    auto copy = KRLib::make_ref<QX::Region>(region);
    ForeignCopies own;
    adopt(editor, *copy, copies ? *copies : own, true);
    return copy;
}

KRLib::Ref<QX::Group> deep_clone_foreign(Editor& editor, QX::Group const& group, ForeignCopies* copies) {
    if (!group.active()) return QX::Group::none();
    ForeignCopies own;
    ForeignCopies& memo = copies ? *copies : own;
    auto copy = KRLib::make_ref<QX::Group>(group);
    adopt_regions(editor, *copy, memo);
    auto* slot = dynamic_cast<SlotEditor*>(&editor);
    if (!slot) return copy;
    QX::Program& program = slot->program();
    SoundParamsRef const& sound = copy->soundParams;
    if (!owns(program.sounds, *sound)) {
        if (auto it = memo.sounds.find(sound.get()); it != memo.sounds.end()) {
            copy->soundParams = it->second;
            return copy;
        }
        SoundParamsRef fresh = deep_clone_foreign(editor, *sound, &memo);
        memo.sounds.emplace(sound.get(), fresh);
        if (fresh->active()) {
            Editing edit(editor, State::SoundList);
            std::lock_guard lock(editor.plugin().processLock);
            program.sounds.push_back(fresh);
        }
        copy->soundParams = std::move(fresh);
    }
    return copy;
}

KRLib::Ref<QX::SoundParams> deep_clone_foreign(Editor&, QX::SoundParams const& sound, ForeignCopies* copies) {
    if (!sound.active()) return QX::SoundParams::none();
    auto copy = KRLib::make_ref<QX::SoundParams>(sound);
    if (!copies || !copies->keepIdentities) copy->uuid = KRLib::UUID();
    return copy;
}

KRLib::Ref<QX::Program> deep_clone_foreign(Editor& editor, QX::Program const& program, ForeignCopies* copies) {
    if (!program.active()) return QX::Program::none();
    ForeignCopies own;
    ForeignCopies& memo = copies ? *copies : own;
    // Own sets and groups, the groups playing the copies of their sets.
    auto copy = memo.keepIdentities ? KRLib::make_ref<QX::Program>(program.clone()) : duplicateOf(program);
    for (GroupRef& g : copy->groups) adopt_regions(editor, *g, memo);
    return copy;
}

KRLib::Ref<QX::ProgramSlot> deep_clone_foreign(Editor& editor, QX::ProgramSlot const& slot, ForeignCopies* copies) {
    if (!slot.active()) return QX::ProgramSlot::none();
    auto copy = KRLib::make_ref<QX::ProgramSlot>(slot);
    if (!copies || !copies->keepIdentities) copy->uuid = KRLib::UUID();
    if (copy->program && copy->program->active() && !owns(editor.bank().programs, *copy->program)) {
        if (copies)
            if (auto it = copies->programs.find(copy->program.get()); it != copies->programs.end()) {
                copy->program = it->second;
                return copy;
            }
        ProgramRef fresh = deep_clone_foreign(editor, *copy->program, copies);
        if (copies) copies->programs.emplace(copy->program.get(), fresh);
        join(editor, State::ProgramList, fresh);
        copy->program = std::move(fresh);
    }
    return copy;
}

KRLib::Ref<QX::Performance> deep_clone_foreign(Editor& editor, QX::Performance const& performance,
                                               ForeignCopies* copies) {
    if (!performance.active()) return QX::Performance::none();
    auto copy = KRLib::make_ref<QX::Performance>(performance);
    ForeignCopies own;
    ForeignCopies& memo = copies ? *copies : own;
    const bool kept = std::exchange(memo.keepIdentities, true);
    for (ProgramSlotRef& s : copy->slots) s = deep_clone_foreign(editor, *s, &memo);
    memo.keepIdentities = kept;
    return copy;
}

} // namespace QX::Ui
