#pragma once
// Files with their time and size, folder listing, opened files and
// temporary files.
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/filename.h"

namespace KRLib {

class URL;

namespace FS {

// Files the program writes are data, never programs: read and write for
// everyone before the umask.
constexpr unsigned DocumentMode = 0666;

// The mode a finished file gets when it takes the place of `target`: that
// file's own, or a new document's narrowed by the umask, as open(2) would.
unsigned replacementMode(const std::string& target);

using Timestamp = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

struct FileInfo {
    Timestamp time {};
    std::uint64_t size = 0;

    FileInfo() = default;
    FileInfo(Timestamp t, std::uint64_t s) : time(t), size(s) {}
    // stat(2), links followed; zeros when the file is missing.
    explicit FileInfo(std::string_view path);

    bool operator==(const FileInfo& o) const { return time == o.time && size == o.size; }
    bool operator!=(const FileInfo& o) const { return !(*this == o); }
};

// A name with the info found when the object was made.
class File : public Filename {
public:
    File() = default;
    File(const Filename& name);
    File(const std::string& name) : File(Filename(name)) {}
    File(const char* name) : File(Filename(name)) {}
    explicit File(const URL& url);
    File(const Filename& name, Timestamp time, std::uint64_t size)
        : Filename(name), info_(time, size) {}
    File(const Filename& folder, std::string_view name);

    const FileInfo& info() const { return info_; }
    Timestamp time() const { return info_.time; }
    std::uint64_t size() const { return info_.size; }
    File parent() const;

private:
    FileInfo info_;
};

struct DirEntry {
    enum Kind : std::uint8_t { NotFolder = 0, Folder = 1, Unset = 2 };

    FileInfo info;
    std::uint8_t kind = Unset;
    std::string name;

    DirEntry() = default;
    explicit DirEntry(const File& file);
    bool isDir() const { return kind == Folder; }
};

class DirectoryIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = DirEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const DirEntry*;
    using reference = const DirEntry&;

    DirectoryIterator() = default; // the end
    explicit DirectoryIterator(std::string_view folder);

    DirectoryIterator& operator++();
    const DirEntry& operator*() const { return entry_; }
    const DirEntry* operator->() const { return &entry_; }
    bool operator==(const DirectoryIterator& o) const { return stream_ == o.stream_; }
    bool operator!=(const DirectoryIterator& o) const { return !(*this == o); }

private:
    struct Stream;
    void next(bool first);
    std::shared_ptr<Stream> stream_;
    std::string folder_;
    DirEntry entry_;
};

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& o) noexcept : fd_(o.release()) {}
    FileHandle& operator=(FileHandle&& o) noexcept { reset(o.release()); return *this; }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() noexcept { int fd = fd_; fd_ = -1; return fd; }
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

class OpenFile {
public:
    enum Mode { Read = 0, Write = 1, ReadWrite = 2 };

    // Throws std::system_error "Could not open file: " + absolute path.
    // Read opens files and folders only (a folder's reads fail): a FIFO,
    // device or socket fails with ENXIO, without waiting for a writer.
    OpenFile(const Filename& name, int mode);

    int fd() const { return handle_.get(); }
    FileHandle& handle() { return handle_; }
    int release() noexcept { return handle_.release(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    FileHandle handle_;
};

class FileDeleter {
public:
    FileDeleter() = default;
    explicit FileDeleter(std::string name) : name_(std::move(name)) {}
    FileDeleter(FileDeleter&& o) noexcept : name_(std::move(o.name_)) { o.name_.clear(); }
    FileDeleter& operator=(FileDeleter&& o) noexcept;
    ~FileDeleter();
    void clear() { name_.clear(); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class TempFile {
public:
    // A new, empty, uniquely named file, readable by its owner alone: the
    // pattern with six characters added; a relative pattern goes into
    // $TMPDIR (or /tmp). Renamed, it takes the mode of the file it
    // replaces, or a new document's.
    explicit TempFile(std::string_view pattern);
    TempFile(TempFile&&) noexcept = default;
    TempFile& operator=(TempFile&&) noexcept = default;

    const File& file() const { return file_; }
    const std::string& path() const { return file_.path(); }
    void keep() { deleter_.clear(); }
    void rename(std::string_view target);

private:
    File file_;
    FileDeleter deleter_;
};

} // namespace FS
} // namespace KRLib
