/*
 * Builds the region table inside its scroll pane, fits its columns, outlines the auditioned row
 * and takes drops. One RegionModel serves as the table's model, cell editor and row sorter, and
 * the pane shares its ownership. For drops, supports() decides what a transfer brings and keeps
 * foreign sounds in pending_. While pending_ is filled, update() and import() treat the drop as a
 * sound for one row; while it is empty they leave it to the base class, which handles dragged
 * regions.
 */
#include "editor/mapping/regionlist.h"

#include "editor/transfer/preview.h"
#include "editor/core/editing.h"
#include "editor/mapping/regiontable.h"
#include "editor/window/midieditor.h"
#include "sampler/model.h"
#include "sampler/plugin.h"
#include "sampler/wave.h"
#include "ui/dropdown.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/transferhandler.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace QX::Ui {

namespace {

KRLib::Logger regionListLog("Region List");

using State = Editor::State;

} // namespace

KRLib::Logger& region_list_logger() { return regionListLog; }

// Matches by the exact title text, so the order of the cells does not matter, but a pair whose
// title no column has is passed over silently.
void widest_cells(KRUi::TableColumnModelAdaptor& columns, WidestCells cells) {
    for (std::size_t c = 0; c < columns.columns(); ++c) {
        std::string const title = columns.column(c).title.text();
        for (auto const& [name, widest] : cells)
            if (title == name) columns.widest(c, widest);
    }
}

// The tag is a literal of four characters plus its terminating null, such as "RLST"; another
// length does not compile.
void configure_list_table(KRUi::Table& table, std::shared_ptr<KRUi::RowSorter> sorter, char const (&tag)[5],
                          std::vector<KRLib::Ref<KRUi::TransferHandler>> handlers) {
    table.fixedRowHeight = true;
    table.rowSelection = true;
    table.columnSelection = false;
    table.dragEnabled(true);
    table.sorter(std::move(sorter));
    table.tag(KRUi::Tag(KRLib::make_fourcc(tag)));
    handlers.push_back(KRUi::Table::table_transfer_handler);
    table.transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(std::move(handlers)));
}

// ---------------------------------------------------------------- panel

namespace {

constexpr KRUi::StyleFlags RegionTableFlags = 0x23; // row and column lines, header
// Up and down always; sideways too, and only, when the slot is narrower
// than the twenty columns.
constexpr KRUi::StyleFlags BothWaysAsNeeded = 0x2 | 0x1 | 0x2000;
// Rows the list shows at least, whatever the height the panel has.
constexpr std::size_t ShownRows = 6;

KRLib::Ref<RegionList::RegionTable> region_table(SlotEditor& editor, std::shared_ptr<RegionList::RegionModel> const& model) {
    // The 1 makes column 0 a button column, with its least and greatest width both held at
    // ButtonColumnWidth.
    ListTableParts const parts = list_table_parts(model, editor.regions, 1);
    widest_cells(*parts.columns, {{"Lo K", "C#-1"},
                                  {"Hi K", "C#-1"},
                                  {"Lo FK", "C#-1"},
                                  {"Hi FK", "C#-1"},
                                  {"Root", "C#-1*"},
                                  {"Sample/Matrix", "Keys_C3.wav"},
                                  {"Mode", "Slice"},
                                  {"Sus.", "<none>"},
                                  {"Rel.", "<none>"},
                                  {"Att", "-inf dB"},
                                  {"Pan", "-100%"},
                                  {"Shift", "-127"}});
    // The model goes in twice: as the table model within parts, and as the cell editor that
    // fitLoopColumns() later casts back to RegionModel.
    auto table = KRLib::make_ref<RegionList::RegionTable>(editor, parts.model, parts.columns, parts.selection, model);
    configure_list_table(*table, model, "RLST", {KRLib::make_ref<RegionList::RegionTransferHandler>(editor)});
    return table;
}

} // namespace

// Makes the model first, so that the table and model_ share the same object.
RegionList::RegionList(SlotEditor& editor)
    : RegionList(editor, std::make_shared<RegionModel>(editor)) {}

// The base is initialised before the members, so region_table() still sees the model before it is
// moved into model_.
RegionList::RegionList(SlotEditor& editor, std::shared_ptr<RegionModel> model)
    : KRUi::ScrollPane(region_table(editor, model), BothWaysAsNeeded), model_(std::move(model)) {
    table_ = KRLib::Ref<RegionTable>(dynamic_cast<RegionTable*>(component()));
    table_->minimumRows = ShownRows;
}

// Takes the children out while model_ and table_ still exist.
RegionList::~RegionList() { removeAll(); }

// ---------------------------------------------------------------- table

RegionList::RegionTable::RegionTable(SlotEditor& editor, std::shared_ptr<KRUi::TableModel> model,
                                     std::shared_ptr<KRUi::TableColumnModel> columns,
                                     std::shared_ptr<KRUi::ListSelectionModel> selection,
                                     std::shared_ptr<CellEditor> cells)
    : KRUi::Table(std::move(model), std::move(columns), std::move(selection), std::move(cells), nullptr,
                  RegionTableFlags),
      editor_(editor) {}

// Defined here because the header only declares PreviewPainter, and the unique_ptr needs the full
// type to destroy it.
RegionList::RegionTable::~RegionTable() = default;

void RegionList::RegionTable::onAttached(KRUi::Component* parent) {
    KRUi::Table::onAttached(parent);
    // The window's parts are looked up from the table itself, so the painter waits until the table
    // is attached. One made earlier is kept on attaching again; without a preview it stays null
    // and nothing is outlined.
    if (painter_) return;
    if (WindowParts* parts = window_parts(*this); parts && parts->preview)
        painter_ = std::make_unique<PreviewPainter>(*parts->preview);
}

void RegionList::RegionTable::applyStyle(KRUi::Style const& style) {
    KRUi::Table::applyStyle(style);
    if (painter_) painter_->applyStyle(style);
    // A new look measures the drop-downs again.
    loopColumnsFitted_ = false;
}

// Fits first, so that the base update already works with the new column limits.
void RegionList::RegionTable::update() {
    fitLoopColumns();
    KRUi::Table::update();
}

// The columns open as wide as the widest text a cell shows, but the cell
// being edited shows a drop-down whose arrow and insets take room of their
// own: measured on the text alone, "<none>" was cut to "<non". The
// drop-downs are measured in the look they are edited in.
void RegionList::RegionTable::fitLoopColumns() {
    KRUi::Frame* const frame = this->frame();
    auto* const columns = dynamic_cast<KRUi::TableColumnModelAdaptor*>(&columnModel());
    auto* const model = dynamic_cast<RegionModel*>(&cellEditor());
    // Without a frame there is no look to measure in; loopColumnsFitted_ then stays false and the
    // next update() tries again. fitting_ turns away a nested call, should a step below lead back
    // into update().
    if (loopColumnsFitted_ || fitting_ || !frame || !columns || !model) return;
    fitting_ = true;
    // An Info without loops answers loop(0) with the empty loop, whose name is the text shown for
    // none. It must outlive the reference taken to that name.
    ZEZuvu::Wave::Info const noLoops;
    std::string const& none = noLoops.loop(0).name;
    for (unsigned long c : {RegionModel::Sustain, RegionModel::Release}) {
        if (c >= columns->columns() || c >= model->columns()) continue;
        auto* const chooser = dynamic_cast<KRUi::Dropdown*>(model->column(c).widget.get());
        if (!chooser) continue;
        // A chooser that has a parent is left where it is and measured as it stands.
        if (!chooser->parent()) {
            // Styled while it hangs in the table, as when it edits a cell.
            KRLib::Ref<KRUi::Component> keep(chooser);
            // The reference in keep holds the chooser alive through its removal from the table.
            addChild(keep, std::any(), nullptr, false);
            frame->doStyle(chooser);
            removeChild(chooser, false);
        }
        // Text and arrow are added before rounding up: a text of 38.2 beside an arrow of 14 needs
        // 53.
        double const need = std::ceil(chooser->minimalTextSize(none, 0, chooser->styleFlags).x +
                                      chooser->arrow().cachedMinimalSize().x);
        KRUi::TableColumn const& col = columns->column(c);
        // Raises or lowers the least width only; the greatest width and the inset are passed back
        // unchanged.
        if (col.minWidth != need) columns->limit(c, need, col.maxWidth, col.inset);
    }
    fitting_ = false;
    // Set even if a column had no drop-down to measure; applyStyle() clears it.
    loopColumnsFitted_ = true;
}

KRUi::Rect RegionList::RegionTable::previewRect() const {
    WindowParts const* parts = window_parts(*this);
    if (!painter_ || !parts || !parts->preview || parts->preview->target() != Preview::Target::Regions) return {};
    auto const& regions = editor_.regions;
    // The anchor is checked against the rows before it is used, so an anchor outside them gives
    // the empty rectangle.
    if (regions.empty() || !(regions.anchor() < rows())) return {};
    KRUi::Row view = KRUi::Row(regions.anchor());
    // The anchor counts in the list's own order, while rowRect() takes the row as shown: region 0
    // sorted to third place is view row 2.
    if (sorter()) view = sorter()->model2view(view);
    return rowRect(view);
}

void RegionList::RegionTable::paintComponent(KRUi::Graphics& g) {
    KRUi::Table::paintComponent(g);
    KRUi::Rect const r = previewRect();
    // A rectangle that is not empty implies a painter, as previewRect() checks for one first.
    if (!r.empty()) painter_->paint(g, r);
}

// ---------------------------------------------------------------- transfers

RegionList::RegionTransferHandler::RegionTransferHandler(SlotEditor& editor)
    : Base(editor, editor.regions, region_flavour), slot_(editor), loader_(std::make_unique<MapLoader>(editor)) {}

RegionList::RegionTransferHandler::~RegionTransferHandler() = default;

KRUi::Transfer RegionList::RegionTransferHandler::supports(KRUi::TransferSupport& d) const {
    // A new transfer: what an earlier one left (a paste refused without
    // its end being heard) is not what this one brings.
    pending_.clear();
    loader_->clear();
    // With pending_ just cleared, update() goes to the base class, so this asks whether the
    // transfer is one of regions.
    if (KRUi::Transfer const kind = update(d); kind != KRUi::Transfer::None) return kind;
    // Regions the base class has refused must not be tried as sounds.
    if (!d.transferable || region_flavour.is_supported(*d.transferable)) return KRUi::Transfer::None;
    try {
        pending_ = loader_->begin(d, nullptr);
    } catch (std::exception const& e) {
        // A source that cannot be read refuses the drag with a warning instead of letting the
        // exception out into the drag handling.
        region_list_logger().warn("Cannot map the drop: {}", e.what());
        pending_.clear();
    }
    return pending_.empty() ? KRUi::Transfer::None : KRUi::Transfer::Copy;
}

KRUi::Transfer RegionList::RegionTransferHandler::update(KRUi::TransferSupport& d) const {
    // The answer follows the pointer: Copy over a row, None below the last one, without asking the
    // loader again.
    if (pending_.empty()) return Base::update(d);
    // A sound goes into the region under the drop: below the rows there
    // is none.
    return index(d, true) < list().size() ? KRUi::Transfer::Copy : KRUi::Transfer::None;
}

KRUi::Transfer RegionList::RegionTransferHandler::import(KRUi::TransferSupport& d) const {
    if (pending_.empty()) return Base::import(d);
    std::uint64_t const at = index(d, true);
    if (at >= list().size()) return KRUi::Transfer::None;
    // Opened before loading and closed last, so it encloses both what the loader does and the
    // region edit below. On return the process lock is released first, then the region edit ends,
    // then this one.
    Editing structure(slot_, State::Structure);
    // The exchange empties pending_ before load() runs, so the sources are not left behind even if
    // loading throws.
    std::vector<RegionRef> const loaded = loader_->load(d, std::exchange(pending_, {}));
    loader_->clear();
    // The row is checked again because the list may have changed during loading.
    if (loaded.empty() || at >= list().size()) return KRUi::Transfer::None;
    // Must come before slot_.region() is read below: the region under the drop becomes the current
    // one, and that one receives the sound.
    slot_.regions.insert_at(at, true);
    Editing edit(slot_, State::Region);
    RegionRef const target = slot_.region();
    std::lock_guard lock(slot_.plugin().processLock);
    // Only the first loaded region's mapping is used, however many the drop produced.
    target->mapped(loaded.front()->mapped());
    return KRUi::Transfer::Copy;
}

// Drops the pending sounds whatever the action was, so a transfer that ended without an import
// leaves nothing behind.
void RegionList::RegionTransferHandler::imported(KRUi::TransferSupport& d, KRUi::Transfer action) const {
    Base::imported(d, action);
    pending_.clear();
    loader_->clear();
}

// A drag that starts in this list carries regions, so leftover sounds are cleared first; otherwise
// update() and import() would take it for a sound drop.
std::unique_ptr<KRUi::Transferable> RegionList::RegionTransferHandler::create(KRUi::Component* c) const {
    pending_.clear();
    loader_->clear();
    return Base::create(c);
}

} // namespace QX::Ui
