#pragma once
// Standard MIDI files that play a sliced wave's slices in the wave's
// rhythm, one note per slice on the key of the region that plays it, made
// in the instance's drag folder for a drag out of the editor and deleted
// with the drag data. Main thread only.
#include <vector>

#include "editor/core/editor.h"
#include "foundation/file.h"
#include "plugin/midi.h"
#include "sampler/model.h"
#include "ui/transfer.h"

namespace QX::Ui {

class SliceMidiFile {
public:
    // Ticks per quarter note.
    static constexpr int Division = 960;

    // Writes the whole file. Without a group the wave's slices are laid
    // out as the slice layout would place them.
    SliceMidiFile(Editor& editor, const KRLib::Ref<Wave>& wave, const GroupRef& group, ZEZuvu::Midi::Channel channel);
    SliceMidiFile(SliceMidiFile&&) noexcept = default;
    SliceMidiFile& operator=(SliceMidiFile&&) noexcept = default;
    SliceMidiFile(const SliceMidiFile&) = delete;
    SliceMidiFile& operator=(const SliceMidiFile&) = delete;

    // The wave's name less its ending, " slices" and ".mid" (numbered when
    // taken): a program the file is dropped on knows it by its ending.
    const std::string& path() const { return file_.name(); }

private:
    KRLib::FS::FileDeleter file_;
};

// The files as a file-list selection that owns them.
class SliceMidiSelection : public KRUi::SimpleSelection<std::vector<std::string>> {
public:
    explicit SliceMidiSelection(std::vector<SliceMidiFile> files);

private:
    static std::vector<std::string> paths(const std::vector<SliceMidiFile>& files);
    std::vector<SliceMidiFile> files_;
};

} // namespace QX::Ui
