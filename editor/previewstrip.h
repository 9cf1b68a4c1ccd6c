#pragma once
// The file browser's picture of the selected wave, drawn by the wave views'
// drawer with the preview's play position as its cursor. Main thread only.
#include "editor/browser/filepanel.h"

#include <memory>

namespace QX::Ui {

std::unique_ptr<WaveStrip> make_preview_strip();

} // namespace QX::Ui
