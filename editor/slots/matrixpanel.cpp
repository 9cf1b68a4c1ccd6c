/*
 * Builds the toolbar, the pop-up menu and the grid area of the matrix panel, and decides when
 * their commands are enabled. Two routes lead to the same commands: menu entries carry their
 * condition as a closure, while toolbar buttons follow a Bindings object that listens to the slot
 * editor's selections and edit events. Both routes take their row and column commands from the
 * same two tables and their row and column tests from the same helpers. The bindings and the menu
 * must exist before the toolbar is filled.
 */
#include "editor/slots/matrixpanel.h"

#include "editor/commands/matrixcells.h"
#include "editor/commands/matrixcommands.h"
#include "editor/commands/programfilecommands.h"
#include "editor/matrix/matrixeditor.h"
#include "editor/matrix/matrixview.h"
#include "editor/waves/waveactions.h"
#include "editor/widgets/valuemenus.h"
#include "sampler/wavematrix.h"
#include "ui/layout.h"

#include <algorithm>

namespace QX::Ui {

using namespace paneltools;

namespace matrixpanel_detail {

using Command = void (*)(SlotEditor&);

// The two axes of the grid: a row is a cell's y, a column its x.
enum class Axis { Rows, Columns };

int extent(SlotEditor const& s, Axis axis) {
    QX::WaveMatrix const& m = *s.matrix();
    return axis == Axis::Rows ? m.rows() : m.columns();
}

// The selection is tested first, so with no cell selected the matrix is not asked for its size.
// With a cell selected, a matrix of 1 row and 8 columns refuses row edits and allows column edits.
bool editable(SlotEditor const& s, Axis axis) { return !s.cells.empty() && extent(s, axis) > 1; }

// Some selected cell lies in another row (column) than the anchor cell.
bool swappable(SlotEditor const& s, Axis axis) {
    // A single row or column leaves nothing to swap with, and an empty selection has no anchor to
    // compare against, so both cases leave before the anchor is read.
    if (extent(s, axis) < 2 || s.cells.empty()) return false;
    SlotEditor::Cell const anchor = s.cells.anchor();
    // Cells in the anchor's own line do not count. With the anchor at x 2, y 0 and one more cell
    // at x 5, y 0, the columns can be swapped (5 differs from 2) but the rows cannot (both are 0).
    return std::any_of(s.cells.begin(), s.cells.end(), [&](SlotEditor::Cell const& p) {
        return axis == Axis::Rows ? p.y != anchor.y : p.x != anchor.x;
    });
}

bool cell_has_override(SlotEditor const& s) {
    // Without a container there is nothing to look a cell up in. An empty selection gives false as
    // well, since any_of finds no match in an empty range.
    if (!s.cells.container()) return false;
    return std::any_of(s.cells.begin(), s.cells.end(),
                       [&](SlotEditor::Cell const& p) { return s.cells.value(p).hasRootOverride(); });
}

// The five commands of one axis, in menu order.
struct AxisCommands {
    // All five share one type, so the compiler cannot catch a mix-up: the initialisers of the two
    // tables below must keep this order, or an entry would run its neighbour's command.
    Command remove, reverse, rotate, swap, distribute;
};
constexpr AxisCommands RowCommands{deleteMatrixRows, reverseMatrixRows, rotateMatrixRows, swapMatrixRows,
                                   distributeMatrixRows};
constexpr AxisCommands ColumnCommands{deleteMatrixColumns, reverseMatrixColumns, rotateMatrixColumns,
                                      swapMatrixColumns, distributeMatrixColumns};

} // namespace matrixpanel_detail

using namespace matrixpanel_detail;

// The six conditions the toolbar follows, each re-read on what may change it.
struct MatrixPanel::Bindings {
    EnableBinding matrixSelected, modified, rowsEditable, columnsEditable, rowsSwappable, columnsSwappable;
    explicit Bindings(SlotEditor& s)
        : matrixSelected([&s] { return !s.matrices.empty(); }, false),
          modified([&s] { return s.matrix()->modified(); }, false),
          rowsEditable([&s] { return editable(s, Axis::Rows); }, false),
          columnsEditable([&s] { return editable(s, Axis::Columns); }, false),
          rowsSwappable([&s] { return swappable(s, Axis::Rows); }, false),
          columnsSwappable([&s] { return swappable(s, Axis::Columns); }, false) {
        matrixSelected.bind(s.matrices.listeners());
        // Another matrix chosen is another matrix to save, with no edit between.
        modified.bind(s.matrices.listeners());
        // An edit can alter modified() while the matrix selection stays as it is, so the
        // selection's listeners alone would miss it.
        modified.bind(s.events());
        // An edit can change the number of rows or columns under an unchanged selection: going
        // from 2 rows to 1 turns the row test from true to false.
        for (EnableBinding* c : {&rowsEditable, &columnsEditable}) c->bind(s.cells.listeners()).bind(s.events());
        rowsSwappable.bind(s.cells.listeners());
        columnsSwappable.bind(s.cells.listeners());
    }
};

MatrixPanel::MatrixPanel(SlotEditor& editor)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(KRUi::AlignBits::Left | KRUi::AlignBits::Top), 5,
                                                     KRUi::Point(5, 5)),
                  KRUi::ResizeBoth),
      slot_(editor), bindings_(std::make_unique<Bindings>(editor)) {
    styleclass({StyleClass, "editor-panel"});

    auto menu = KRLib::make_ref<ActionMenu>(editor, menuEntries());
    menu_ = menu.get();
    menu->tooltip("Matrix menu");

    // Wraps when the slot is narrower than its tools.
    auto toolbar = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::WrapLayout>(), KRUi::ResizeHorizontal);
    // addToolbar() writes through toolbar_ and reads bindings_, so both must be set before it is
    // called. The raw pointer just observes; the child list holds the reference that keeps the
    // toolbar alive.
    toolbar_ = toolbar.get();
    // A press on the toolbar's background is the toolbar's: it opens no menu.
    toolbar->mouseEnabled(true);
    toolbar->addChild(menu);
    addToolbar();
    addChild(toolbar);
    keep_in_view_state(*toolbar, tag_of("TOLB"));

    auto inner = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeBoth);
    auto matrices = KRLib::make_ref<MatrixEditor>(editor);
    auto grid = KRLib::make_ref<MatrixView>(editor);
    editor_ = matrices.get();
    view_ = grid.get();
    // The pop-up is the toolbar's own menu object, not a copy, so its entries and conditions are
    // the same wherever it opens.
    KRLib::Ref<KRUi::Menu> const shared(menu_);
    for (KRUi::Component* c : {static_cast<KRUi::Component*>(this), static_cast<KRUi::Component*>(matrices.get()),
                               grid->component(), static_cast<KRUi::Component*>(inner.get())})
        popup_on_secondary(*c, shared);
    inner->addChild(matrices);
    keep_in_view_state(*matrices, tag_of("MATE"));
    inner->addChild(grid);
    keep_in_view_state(*grid, tag_of("MATV"));
    grid->weight(100);
    addChild(inner);
    keep_in_view_state(*inner, tag_of("MAED"));
}

// The base class, which holds the children, is destroyed after this body, so the bindings are
// released while the buttons they drive still exist.
MatrixPanel::~MatrixPanel() { bindings_.reset(); }

std::vector<KRUi::Menu::Item> MatrixPanel::menuEntries() {
    SlotEditor& s = slot_;
    auto run = [&s](Command c) { return [&s, c] { c(s); }; };
    auto selected = [&s] { return !s.matrices.empty(); };
    auto overridden = [&s] { return cell_has_override(s); };
    // Builds the submenu of either axis. The table is taken by reference, yet no closure keeps
    // that reference: run() copies each command pointer. Swap alone asks swappable(), as it needs
    // a selected cell outside the anchor's line.
    auto axis = [&s, run](std::string title, Axis a, AxisCommands const& c) {
        auto edits = [&s, a] { return editable(s, a); };
        return submenu(std::move(title), {entry("Delete", run(c.remove), edits), entry("Reverse", run(c.reverse), edits),
                                          entry("Rotate", run(c.rotate), edits),
                                          entry("Swap", run(c.swap), [&s, a] { return swappable(s, a); }),
                                          entry("Distribute", run(c.distribute), edits)});
    };
    // Conditions differ by what a command works on: saving wants a modified matrix, saving under
    // another name a selected one, loading a wave a selected cell. Creating, loading and deleting
    // unused matrices pass no condition.
    return {
        entry("New matrix", [&s] { newMatrix(s, {}); }),
        entry("Load matrix", run(loadMatrix)),
        entry("Save matrix", [&s] { saveMatrix(s, false); }, [&s] { return s.matrix()->modified(); }),
        entry("Save matrix as", [&s] { saveMatrix(s, true); }, selected),
        line(),
        entry("Duplicate matrix", run(duplicateMatrix), selected),
        entry("Delete matrix", run(deleteMatrix), selected),
        entry("Delete unused matrices", run(deleteUnusedMatrices)),
        line(),
        entry("Load wave", run(loadCell), [&s] { return !s.cells.empty(); }),
        line(),
        axis("Rows", Axis::Rows, RowCommands),
        axis("Columns", Axis::Columns, ColumnCommands),
        line(),
        entry("Clear root override(s)", run(clearCellRootOverrides), overridden),
        entry("Bake root override(s)", run(bakeCellRoots), overridden),
    };
}

void MatrixPanel::addToolbar() {
    SlotEditor& s = slot_;
    KRUi::Panel& bar = *toolbar_;
    Bindings& b = *bindings_;
    // An Enabler ties a button to its condition and hands the button back, which lets the put()
    // calls below wrap round it.
    Enabler selected = b.matrixSelected.binder(set_enabled);
    Enabler modified = b.modified.binder(set_enabled);
    Enabler rows = b.rowsEditable.binder(set_enabled);
    Enabler columns = b.columnsEditable.binder(set_enabled);
    Enabler swapRows = b.rowsSwappable.binder(set_enabled);
    Enabler swapColumns = b.columnsSwappable.binder(set_enabled);
    auto command = [&s](char const* id, char const* tooltip, Command c) {
        return command_button(id, tooltip, [&s, c] { c(s); });
    };
    auto put = [&bar](KRLib::Ref<KRUi::Component> c) { bar.addChild(std::move(c)); };

    put(separator());
    put(command_button("new", "Create new matrix", [&s] { newMatrix(s, {}); }));
    put(command("load", "Load matrix", loadMatrix));
    put(modified(command_button("save", "Save matrix", [&s] { saveMatrix(s, false); })));
    put(selected(command_button("save-as", "Save matrix as", [&s] { saveMatrix(s, true); })));
    put(separator());
    put(selected(command("duplicate", "Duplicate matrix", duplicateMatrix)));
    put(selected(command("delete", "Delete matrix", deleteMatrix)));
    put(separator());
    put(rows(command("delete-rows", "Delete matrix rows", RowCommands.remove)));
    put(columns(command("delete-columns", "Delete matrix columns", ColumnCommands.remove)));
    put(rows(command("reverse-rows", "Reverse matrix rows", RowCommands.reverse)));
    put(columns(command("reverse-columns", "Reverse matrix columns", ColumnCommands.reverse)));
    put(rows(command("rotate-rows", "Rotate matrix rows", RowCommands.rotate)));
    put(columns(command("rotate-columns", "Rotate matrix columns", ColumnCommands.rotate)));
    // Swapping follows the narrower test: in a matrix of several rows, two cells selected in one
    // row leave swap-rows disabled while delete-rows is enabled.
    put(swapRows(command("swap-rows", "Swap matrix rows", RowCommands.swap)));
    put(swapColumns(command("swap-columns", "Swap matrix columns", ColumnCommands.swap)));
    put(rows(command("distribute-rows", "Distribute matrix rows", RowCommands.distribute)));
    put(columns(command("distribute-columns", "Distribute matrix columns", ColumnCommands.distribute)));
    put(KRLib::make_ref<KRUi::HSpacer>(100));
}

} // namespace QX::Ui
