/*
 * Decides what may be dropped or pasted on the matrix grid, places it, and packs up what a drag
 * from the grid carries. supports() and update() judge the position and set the drop highlight;
 * import() asks them again and passes cells to placeCells() and waves to placeWaves(), leaving
 * other data to the base handler. Both get their destination cells from targets(), which may grow
 * the matrix, and take waves the bank lacks through own(). Pointers to cells hold only until the
 * matrix grows, which sets the order of steps in placeCells().
 */
#include "editor/matrix/matrixtransfer.h"

#include "editor/core/regionsnapshots.h"
#include "editor/transfer/selectionlistflavour.h"
#include "sampler/bank.h"
#include "sampler/plugin.h"
#include "sampler/wave.h"
#include "ui/frame.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace QX::Ui {

using KRUi::Transfer;
using State = Editor::State;
using Handler = MatrixView::Impl::MatrixTransferHandler;

namespace {

// Compares addresses, not contents, so an equal cell of another matrix does not count.
bool matrixtransfer_holds(QX::WaveMatrix const& m, QX::Mapping const* cell) {
    for (QX::Mapping const& c : m.cells())
        if (&c == cell) return true;
    return false;
}

} // namespace

Handler::MatrixTransferHandler(MatrixView::Impl& view)
    : GlobalTransferHandler(view.slot(), QX::URLFilter({QX::Bank::Item::Wave})), view_(view) {
    // The waves of a bank the base handler has loaded are placed like dropped ones; the raw
    // pointers need last only for this call, while loaded holds the waves.
    keep(add([this](KRUi::TransferSupport const& d, Editor&, QX::Bank& loaded) {
        std::vector<QX::Wave*> waves;
        for (auto const& w : loaded.waves) waves.push_back(w.get());
        placeWaves(d, waves);
    }));
}

Handler::~MatrixTransferHandler() = default;

Transfer Handler::supports(KRUi::TransferSupport& d) const {
    if (!view_.hasMatrix() || !d.transferable) return Transfer::None;
    KRUi::Transferable const& t = *d.transferable;
    if (!cell_flavour.is_supported(t) && !wave_flavour.is_supported(t) &&
        GlobalTransferHandler::supports(d) == Transfer::None)
        return Transfer::None;
    return update(d);
}

Transfer Handler::update(KRUi::TransferSupport& d) const {
    // Without a location, as for a paste, the anchor cell is the destination, so a selection is
    // required.
    if (!d.location) return view_.slot().cells.empty() ? Transfer::None : Transfer::Copy;
    Hit const hit = view_.hitAt(d.location->point);
    // A refused position shows no highlight, also none left from before.
    auto refuse = [this] {
        view_.setDropHit(std::nullopt);
        return Transfer::None;
    };
    // Refused only when both axes are outside: with one outside, the drop addresses the whole row
    // or column at the other.
    if (hit.x == Outside && hit.y == Outside) return refuse();
    if (d.transferable && cell_flavour.is_supported(*d.transferable)) {
        QX::WaveMatrix const& m = view_.matrix();
        if (hit.column < m.columns() && hit.row < m.rows()) {
            QX::Mapping const* under = &m.cell(hit.column, hit.row);
            try {
                auto const dragged = cell_flavour.get(*d.transferable);
                if (std::find(dragged.begin(), dragged.end(), under) != dragged.end()) return refuse();
            } catch (std::out_of_range const&) {
                // The dragged cells left their grid since the drag began.
                return refuse();
            }
        }
    }
    view_.setDropHit(hit);
    return Transfer::Copy;
}

Transfer Handler::import(KRUi::TransferSupport& d) const {
    if (view_.drop_) view_.invalid();
    bool const supported = supports(d) != Transfer::None;
    // supports() may just have set the highlight again, so it is cleared whatever the outcome.
    view_.setDropHit(std::nullopt);
    if (!supported) return Transfer::None;
    KRUi::Transferable const& t = *d.transferable;
    try {
        // Cells are tried before waves: a drag from create() can offer both, and the cells bring
        // their whole mapping rather than the wave alone.
        if (cell_flavour.is_supported(t)) {
            placeCells(d, cell_flavour.get(t));
            return Transfer::Copy;
        }
        if (wave_flavour.is_supported(t)) {
            placeWaves(d, wave_flavour.get(t));
            return Transfer::Copy;
        }
    } catch (...) {
        // The edit closed with what was placed; the user hears why.
        handleException();
        return Transfer::None;
    }
    return GlobalTransferHandler::import(d);
}

void Handler::imported(KRUi::TransferSupport& d, Transfer action) const {
    GlobalTransferHandler::imported(d, action);
    view_.setDropHit(std::nullopt);
}

// Returns the destination cells in order, possibly fewer or more than items, so callers stop at
// the shorter list. Callers open their edit first, since this can add columns or rows.
std::vector<QX::Mapping*> Handler::targets(KRUi::TransferSupport const& d, std::size_t items) const {
    std::vector<QX::Mapping*> out;
    QX::WaveMatrix& m = view_.matrix();
    SlotEditor& slot = view_.slot();
    if (!d.location) {
        Cell const c = slot.cells.anchor();
        if (!slot.cells.empty() && c.x < m.columns() && c.y < m.rows()) out.push_back(&m.cell(c.x, c.y));
        return out;
    }
    Hit const hit = view_.hitAt(d.location->point);
    // A matrix holds at most 128 columns and rows: more items fill the
    // largest row or column there can be.
    int const n = int(std::min<std::size_t>(items, QX::WaveMatrix::MaxColumns));
    // For 200 items n is 128; the remaining 72 find no cell and are left out.
    if (hit.x == Outside && hit.y == Outside) return out;
    if (hit.x == Outside) {
        {
            std::lock_guard lock(slot.plugin().processLock);
            m.xensure(n);
        }
        // Pointers are taken after xensure(), for growing moves the cells; the loop counts the new
        // columns too.
        if (hit.row < m.rows())
            for (int x = 0; x < m.columns(); ++x) out.push_back(&m.cell(x, hit.row));
    } else if (hit.y == Outside) {
        {
            std::lock_guard lock(slot.plugin().processLock);
            m.yensure(n);
        }
        if (hit.column < m.columns())
            for (int y = 0; y < m.rows(); ++y) out.push_back(&m.cell(hit.column, y));
    } else if (hit.column < m.columns() && hit.row < m.rows()) {
        out.push_back(&m.cell(hit.column, hit.row));
    }
    return out;
}

KRLib::Ref<QX::Wave> Handler::own(QX::Wave& wave, ForeignCopies& copies) const {
    SlotEditor& slot = view_.slot();
    QX::Bank& bank = slot.bank();
    auto const held = std::find_if(bank.waves.begin(), bank.waves.end(),
                                   [&](KRLib::Ref<QX::Wave> const& w) { return w.get() == &wave; });
    // A wave the bank already lists, or an inactive one, is used as it is.
    if (held != bank.waves.end() || !wave.active()) return KRLib::Ref<QX::Wave>(&wave);
    // Cells of one drop that play one foreign wave go on sharing its copy,
    // which joined the bank with the first of them.
    if (auto const made = copies.waves.find(&wave); made != copies.waves.end()) return made->second;
    // Cloned before processLock is taken here, so the render thread waits only while the copy
    // joins the bank.
    KRLib::Ref<QX::Wave> copy = deep_clone_foreign(slot, wave, &copies);
    Editing list(slot, State::WaveList);
    std::lock_guard lock(slot.plugin().processLock);
    bank.add(copy);
    return copy;
}

// The new mapping loads its samples before it takes the cell's place, so
// the render thread waits only for the exchange.
void Handler::assign(QX::Mapping& cell, QX::Mapping next) const {
    std::lock_guard lock(view_.slot().plugin().processLock);
    // The old mapping ends up in next, a parameter that outlives the local lock, so it is
    // destroyed after the lock is released.
    std::swap(cell, next);
}

void Handler::placeWaves(KRUi::TransferSupport const& d, std::vector<QX::Wave*> const& waves) const {
    if (waves.empty() || !view_.hasMatrix()) return;
    Editing edit(view_.slot(), State::Matrix);
    std::vector<QX::Mapping*> const cells = targets(d, waves.size());
    ForeignCopies copies;
    for (std::size_t i = 0; i < cells.size() && i < waves.size(); ++i) {
        // Starts from a copy of the cell's present mapping, so its other settings carry over and
        // the drop brings just the wave.
        QX::Mapping next(*cells[i]);
        next.wave(own(*waves[i], copies));
        assign(*cells[i], std::move(next));
    }
}

void Handler::placeCells(KRUi::TransferSupport const& d, std::vector<QX::Mapping*> const& dragged) const {
    if (dragged.empty() || !view_.hasMatrix()) return;
    SlotEditor& slot = view_.slot();
    QX::WaveMatrix& m = view_.matrix();
    // Growing the matrix moves its cells: the dragged ones are copied first.
    std::vector<QX::Mapping> copies;
    copies.reserve(dragged.size());
    for (QX::Mapping* c : dragged) copies.push_back(*c);
    std::optional<Hit> const hit = d.location ? std::optional<Hit>(view_.hitAt(d.location->point)) : std::nullopt;
    // True for a drop beside or below the grid, even if no column or row has to be added; from
    // then on the dragged pointers are not followed, only the copies.
    bool const grows = hit && (hit->x == Outside || hit->y == Outside);
    KRUi::ButtonState const held =
        view_.frame() ? view_.frame()->currentMouseButtons() : KRUi::ButtonState{};
    bool const drag = d.mode == KRUi::TransferMode::DragAndDrop;
    Editing edit(slot, State::Matrix);
    std::vector<QX::Mapping*> const cells = targets(d, dragged.size());
    ForeignCopies foreign;
    // A drop inside the grid has a single target, so of several dragged cells the first alone is
    // placed.
    for (std::size_t i = 0; i < cells.size() && i < copies.size(); ++i) {
        QX::Mapping& target = *cells[i];
        if (!grows && &target == dragged[i]) continue;
        // Shift swaps two cells of this matrix; Option, or anything else,
        // copies.
        if (drag && !grows && held.any(KRUi::ModShift) && !held.any(KRUi::ModOption) &&
            matrixtransfer_holds(m, dragged[i])) {
            // The exchange needs dragged[i] itself, which is why it is ruled out when the matrix
            // grows.
            std::lock_guard lock(slot.plugin().processLock);
            std::swap(target, *dragged[i]);
            continue;
        }
        QX::Mapping next = copies[i];
        // A cell from elsewhere may play a wave the bank lacks; own() supplies the copy, while a
        // wave the bank has leaves the mapping untouched.
        if (next.type() == QX::Mapping::WaveType && next.wave()->active()) {
            KRLib::Ref<QX::Wave> const wave = own(*next.wave(), foreign);
            if (wave.get() != next.wave().get()) next.wave(wave);
        }
        assign(target, std::move(next));
    }
}

std::unique_ptr<KRUi::Transferable> Handler::create(KRUi::Component*) const {
    // No transfer starts while a boundary line is held, so that the drag moves the breakpoint.
    if (!view_.hasMatrix() || view_.press_) return nullptr;
    SlotEditor& slot = view_.slot();
    KRLib::Ref<QX::WaveMatrix> const& matrix = slot.matrix();
    std::vector<std::unique_ptr<KRUi::Transferable>> parts;
    if (!slot.cells.empty()) {
        std::vector<Cell> positions;
        for (Cell const& c : slot.cells) positions.push_back(c);
        parts.push_back(std::make_unique<KRUi::SimpleSelection<CellFlavour::Source>>(
            cell_flavour, cells_of(matrix, std::move(positions))));
        // Besides the cells, the anchor's wave is offered if active, for destinations that take
        // waves but not cells.
        Cell const c = slot.cells.anchor();
        if (c.x < matrix->columns() && c.y < matrix->rows()) {
            KRLib::Ref<QX::Wave> const& wave = matrix->cell(c.x, c.y).wave();
            if (wave->active())
                parts.push_back(std::make_unique<KRUi::SimpleSelection<std::vector<KRLib::Ref<QX::Wave>>>>(
                    wave_flavour, std::vector<KRLib::Ref<QX::Wave>>{wave}));
        }
    }
    // Offered even with no cell selected, so the list of parts is never empty.
    parts.push_back(std::make_unique<KRUi::SimpleSelection<std::vector<KRLib::Ref<QX::WaveMatrix>>>>(
        matrix_flavour, std::vector<KRLib::Ref<QX::WaveMatrix>>{matrix}));
    return std::make_unique<KRUi::ProxyTransferable>(std::move(parts));
}

void MatrixView::Impl::setDropHit(std::optional<Hit> hit) {
    // An unchanged position asks for no repaint; otherwise the cell losing the highlight and the
    // one gaining it are both invalidated.
    if (drop_ == hit) return;
    if (drop_) invalidCell(drop_->cell());
    drop_ = hit;
    if (drop_) invalidCell(drop_->cell());
}

} // namespace QX::Ui
