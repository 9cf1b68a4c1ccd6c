#include "editor/transfer/previewcallbacks.h"

#include "editor/core/sloteditor.h"
#include "foundation/filename.h"
#include "foundation/url.h"
#include "foundation/vfs.h"
#include "ui/fileselector.h"

namespace QX::Ui {

// The preview places into the active slot editor's slot, regions or cells:
// the slot the chooser loads into is made the active one first (a load
// before may have left none active).
PreviewCallbacks::PreviewCallbacks(SlotEditor& editor, Preview::Target target)
    : PlaybackCallbacks(editor), preview_(editor.preview()), preload_(preview_.preload()) {
    editor.activate();
    preview_.reset(target);
}

// Each change of the preview's loading takes back what it placed; the file
// browsed last is let go, so that a load still under way places nothing
// once the chooser has gone.
PreviewCallbacks::~PreviewCallbacks() {
    preview_.select({});
    preview_.reset(Preview::Target::None);
    preview_.preload(false);
    preview_.preload(preload_);
}

void PreviewCallbacks::fileSelected(KRUi::FileSelector& chooser, std::string const& path) {
    if (!chooser.preview || path.empty()) {
        preview_.select({});
        return;
    }
    preview_.preload(true);
    preview_.select(KRLib::VFS::open(KRLib::URL(KRLib::FS::Filename(path))));
}

} // namespace QX::Ui
