#pragma once
// Adds the snapshots of the sound, wave, loop, region, matrix, cell,
// arpeggiator, automation-map and effect states to the editor's undo
// snapshots by state. The editor object calls it once before it makes its
// first editor; calling it again changes nothing.
namespace QX::Ui {

void install_snapshots();

} // namespace QX::Ui
