#pragma once
// The folder where an instance's drags out of the editor put the files they
// hand to other programs (the slice MIDI files): a folder of the instance's
// own under the temporary folder, so that those files carry plain names,
// removed with what is left in it when the instance closes and, after a
// crash, when the next one starts. Main thread only.
#include "foundation/file.h"

#include <string>
#include <string_view>

namespace QX::Ui {

class DragFolder {
public:
    // Makes the folder; first removes the folders of processes that ended.
    DragFolder();
    // Removes the folders of processes that ended, as an instance starts.
    static void sweep();
    ~DragFolder();
    DragFolder(DragFolder const&) = delete;
    DragFolder& operator=(DragFolder const&) = delete;

    std::string const& path() const noexcept { return path_; }
    // A new, empty file "name" + ending there, "name 2" + ending and so on
    // while the name is taken, with the mode the umask leaves of 0666. The
    // name is made safe to stand inside the folder.
    KRLib::FS::FileDeleter create(std::string_view name, std::string_view ending) const;

private:
    std::string path_;
};

} // namespace QX::Ui
