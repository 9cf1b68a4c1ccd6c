#pragma once
// The listener of a file chooser that loads into a place of a slot: with
// the chooser's "Preview" box on, the file under the cursor is loaded in
// the background and placed for a while into the target (the slot's
// program, the anchor region or the anchor cell), where it sounds when
// played; with the box off nothing is placed. The play button auditions
// the audio file under the cursor as PlaybackCallbacks do. When the
// chooser goes, the placement is taken back and preview loading is as it
// was before. Main thread only.
#include "editor/transfer/loaddialogs.h"
#include "editor/transfer/preview.h"

#include <string>

namespace QX::Ui {

class SlotEditor;

class PreviewCallbacks : public PlaybackCallbacks {
public:
    // The editor's preview targets the place for the chooser's life.
    PreviewCallbacks(SlotEditor& editor, Preview::Target target);
    ~PreviewCallbacks() override;
    PreviewCallbacks(PreviewCallbacks const&) = delete;
    PreviewCallbacks& operator=(PreviewCallbacks const&) = delete;

    void fileSelected(KRUi::FileSelector& chooser, std::string const& path) override;

private:
    Preview& preview_;
    bool preload_; // preview loading as it was before the chooser
};

} // namespace QX::Ui
