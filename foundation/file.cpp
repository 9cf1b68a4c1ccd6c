#include "foundation/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/env.h"

namespace KRLib::FS {

FileInfo::FileInfo(std::string_view path) {
    struct stat st {};
    std::string text(path);
    if (text.empty() || ::stat(text.c_str(), &st) != 0) return;
    size = static_cast<std::uint64_t>(st.st_size);
    const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    time = Timestamp(std::chrono::microseconds(ns / 1000));
}

File::File(const Filename& name) : Filename(name), info_(name.path()) {}

File::File(const Filename& folder, std::string_view name)
    : File(Filename(Path(folder, name).str())) {}

File File::parent() const {
    std::size_t i = path().find_last_of(FileSeparators);
    if (i == std::string::npos) return *this;
    return File(Filename(path().substr(0, i)));
}

DirEntry::DirEntry(const File& file)
    : info(file.info()), kind(file.isDir() ? Folder : NotFolder), name(file.file()) {}

struct DirectoryIterator::Stream {
    DIR* dir = nullptr;
    ~Stream() { if (dir) ::closedir(dir); }
};

DirectoryIterator::DirectoryIterator(std::string_view folder) : folder_(folder) {
    if (folder_.empty()) return;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return;
    stream_ = std::make_shared<Stream>();
    stream_->dir = dir;
    next(true);
}

DirectoryIterator& DirectoryIterator::operator++() {
    if (stream_) next(false);
    return *this;
}

void DirectoryIterator::next(bool first) {
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(stream_->dir);
        if (!e) {
            const int error = errno;
            stream_.reset();
            entry_ = DirEntry();
            if (error == 0) return;
            if (first) throw std::runtime_error("Could not read dir: " + folder_);
            throw std::system_error(error, std::system_category(), "Could not read dir: " + folder_);
        }
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        entry_ = DirEntry(File(Filename(folder_), e->d_name));
        return;
    }
}

namespace {

// A FIFO or a device named by outside input would block the reader for ever
// or feed it without end: only files are read (a folder opens, and its first
// read fails at once). The open itself does not wait (a FIFO without a
// writer), and the descriptor blocks again once it is known to be a file.
int openRegular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fd;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) error = ENXIO;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

// The process's umask, read without changing it: umask(2) can only be read
// by setting it, which would race with files other threads create.
::mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<::mode_t>(mask);
    }
    return 022;
}

} // namespace

// A file that replaces another keeps that file's permissions; a new one
// gets a document's, narrowed by the umask as open(2) would.
unsigned replacementMode(const std::string& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    return DocumentMode & ~currentUmask();
}

void FileHandle::reset(int fd) noexcept {
    if (fd_ != fd && fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

OpenFile::OpenFile(const Filename& name, int mode) : path_(name.absolutePath()) {
    int fd = -1;
    errno = 0;
    try {
        switch (mode) {
        case Read:
            fd = openRegular(path_);
            break;
        case Write:
            if (auto parent = FS::dir(path_); !parent.empty()) mkdirs(parent);
            fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, DocumentMode);
            break;
        case ReadWrite:
            if (auto parent = FS::dir(path_); !parent.empty()) mkdirs(parent);
            fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, DocumentMode);
            break;
        default:
            errno = EINVAL;
            break;
        }
    } catch (const std::runtime_error&) {
        std::throw_with_nested(std::system_error(errno ? errno : ENOENT, std::system_category(),
                                                 "Could not open file: " + path_));
    }
    if (fd < 0) throw std::system_error(errno, std::system_category(), "Could not open file: " + path_);
    handle_.reset(fd);
}

FileDeleter& FileDeleter::operator=(FileDeleter&& o) noexcept {
    if (this != &o) {
        if (!name_.empty()) FS::remove(name_);
        name_ = std::move(o.name_);
        o.name_.clear();
    }
    return *this;
}

FileDeleter::~FileDeleter() {
    if (!name_.empty()) FS::remove(name_);
}

TempFile::TempFile(std::string_view pattern) {
    std::string name(pattern);
    if (isRelative(name)) {
        std::string folder = EnvVar("TMPDIR").str();
        if (folder.empty()) folder = "/tmp";
        if (isDir(folder)) name = Path(folder).add(name).str();
    }
    name += "XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) throw std::system_error(errno, std::system_category(), "Could not create temp file " + name);
    // Private until it becomes a file of its own (rename): a temporary copy
    // of a user's audio is nobody else's to read.
    ::fchmod(fd, 0600);
    ::close(fd);
    std::string created(buf.data());
    deleter_ = FileDeleter(created);
    file_ = File(Filename(created));
}

void TempFile::rename(std::string_view target) {
    std::string to(target);
    ::chmod(file_.path().c_str(), replacementMode(to));
    if (::rename(file_.path().c_str(), to.c_str()) != 0)
        throw std::system_error(errno, std::system_category(), "Could not create file " + to);
    deleter_.clear();
    file_ = File(Filename(to));
}

} // namespace KRLib::FS
