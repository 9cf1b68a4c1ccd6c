// File streams and memory maps over POSIX descriptors.
#include "foundation/stream.h"

#include "foundation/env.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KRLib::IO {

namespace {

[[noreturn]] void throw_errno(int err, const char* what) {
    errno = err;
    throw syscall_error(what);
}

int whence(Seek origin) {
    switch (origin) {
    case Seek::Set: return SEEK_SET;
    case Seek::Cur: return SEEK_CUR;
    case Seek::End: return SEEK_END;
    }
    return SEEK_SET;
}

std::int64_t seek_fd(int fd, std::int64_t offset, Seek origin) {
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence(origin));
    if (r < 0) throw_errno(errno, "Could not seek");
    return static_cast<std::int64_t>(r);
}

long page_size() {
    static const long size = [] {
        long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? s : 4096L;
    }();
    return size;
}

} // namespace

// ---- FileInStream

FileInStream::FileInStream(const FS::Filename& name) : fd_(FS::OpenFile(name, FS::OpenFile::Read).release()) {
    buffer_ = new unsigned char[BufferSize];
    owns_buffer_ = true;
    capacity_ = BufferSize;
}

FileInStream::~FileInStream() = default;

std::int64_t FileInStream::do_avail() const {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) throw_errno(errno, "Could not get file size");
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
        int waiting = 0;
        if (::ioctl(fd_.get(), FIONREAD, &waiting) != 0) throw_errno(errno, "Could not get file size");
        return waiting;
    }
    off_t pos = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (pos < 0) throw_errno(errno, "Could not get file position");
    // Past the end (after a seek there) nothing is left, not a negative count.
    return st.st_size > pos ? static_cast<std::int64_t>(st.st_size - pos) : 0;
}

std::uint64_t FileInStream::do_read(void* dst, std::uint64_t n) {
    for (;;) {
        ssize_t r = ::read(fd_.get(), dst, n);
        if (r >= 0) return static_cast<std::uint64_t>(r);
        if (errno != EINTR) throw_errno(errno, "Could not read from file");
    }
}

std::int64_t FileInStream::do_seek(std::int64_t offset, Seek origin) {
    return seek_fd(fd_.get(), offset, origin);
}

// ---- FileOutStream

FileOutStream::FileOutStream(const FS::Filename& name) : fd_(FS::OpenFile(name, FS::OpenFile::Write).release()) {}

FileOutStream::~FileOutStream() { flush_quietly(); }

std::size_t FileOutStream::do_write(const void* src, std::size_t n) {
    for (;;) {
        ssize_t r = ::write(fd_.get(), src, n);
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) throw_errno(errno, "Could not write to file");
    }
}

std::int64_t FileOutStream::do_seek(std::int64_t offset, Seek origin) {
    return seek_fd(fd_.get(), offset, origin);
}

// ---- MemoryMap

MemoryMap::MemoryMap(const FS::FileHandle& handle, std::uint64_t offset, std::uint64_t length) {
    map(handle.get(), offset, length);
}

MemoryMap::MemoryMap(const FS::File& file, std::uint64_t offset, std::uint64_t length) {
    fd_.reset(FS::OpenFile(file, FS::OpenFile::Read).release());
    map(fd_.get(), offset, length);
    fd_.reset();
}

void MemoryMap::map(int fd, std::uint64_t offset, std::uint64_t length) {
    struct stat st;
    if (::fstat(fd, &st) != 0) throw std::runtime_error("Could not query file");
    std::uint64_t file_size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Touching mapped pages beyond the end of the file faults, so a region
    // outside the file is refused rather than mapped.
    if (offset > file_size) throw std::runtime_error("Could not map file");
    std::uint64_t region = length ? length : file_size - offset;
    if (region > file_size - offset) throw std::runtime_error("Could not map file");
    std::uint64_t page = static_cast<std::uint64_t>(page_size());
    std::uint64_t delta = offset % page;
    size_ = region;
    if (region == 0) return; // nothing to map; data() stays null
    void* p = ::mmap(nullptr, static_cast<std::size_t>(delta + region), PROT_READ, MAP_SHARED, fd,
                     static_cast<off_t>(offset - delta));
    if (p == MAP_FAILED) throw std::runtime_error("Could not map file");
    address_ = p;
    length_ = static_cast<std::size_t>(delta + region);
    data_ = static_cast<const unsigned char*>(p) + delta;
}

MemoryMap::~MemoryMap() {
    if (address_) ::munmap(address_, length_);
}

} // namespace KRLib::IO
