#pragma once
// The "Cell" section of the wave matrix editor panel: the breakpoints of
// the anchor cell's column and row, its wave, loop and release loop, and
// the root key, fine tune, attenuation, shift, tune, pan, playback mode
// and reverse of the selected cells. Every control shows the anchor cell;
// the wave, loop and release choosers and the breakpoints change the
// anchor's only, the others every selected cell. Main thread only.
#include "editor/matrix/matrixeditor.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace QX {
class Mapping;
class Plugin;
} // namespace QX

namespace QX::Ui {

// The root field's value: the effective root key and whether the cell
// carries an override of its own ("*" after the key).
struct CellRootOverride {
    std::int8_t root = -1;
    bool override = false;
    bool operator==(CellRootOverride const&) const = default;
};
std::ostream& operator<<(std::ostream& out, CellRootOverride const& r);

// Builds the section on the panel's grid, rows 4 to 12, and hands every
// control to the enabler in order of creation.
std::vector<KRUi::Component*> add_cell_controls(MatrixEditor& panel, KRUi::Component& grid,
                                                MatrixEditor::Enabler& enable);

// Puts a mapping in a cell's place: the new one loads its samples first,
// so the render thread waits only for the exchange.
void replace_cell(QX::Plugin& plugin, QX::Mapping& cell, QX::Mapping next);

} // namespace QX::Ui
