/*
 * Gives an instance a directory of its own for dragged files and clears away those whose processes
 * are gone. The constructor makes the common root, sweeps it, then makes a folder named after the
 * process id and a running count. A sweep reads that id back out of the folder name to decide
 * whether the owner still runs, so the name format and the parser must agree.
 */
#include "editor/core/dragfolder.h"

#include "sampler/formats/safename.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QX::Ui {

namespace {

namespace fs = std::filesystem;

// Every instance's folder is "<pid> <n>" inside this one.
fs::path drags_root() { return fs::temp_directory_path() / "Quillo drags"; }

// Parsing stops at the first non-digit, so "1234 2" gives 1234. Signal 0 is a mere probe: a
// failure other than ESRCH, such as EPERM for another user's process, counts as still running.
bool process_ended(std::string_view folder) {
    long pid = 0;
    auto const [end, error] = std::from_chars(folder.data(), folder.data() + folder.size(), pid);
    if (error != std::errc() || end == folder.data() || pid <= 0) return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void remove_ended(fs::path const& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    for (fs::directory_iterator it(root, ec), last; !ec && it != last; it.increment(ec))
        if (process_ended(it->path().filename().string())) fs::remove_all(it->path(), ec);
}

} // namespace

DragFolder::DragFolder() {
    static std::atomic<unsigned> made{0};
    fs::path const root = drags_root();
    std::error_code ec;
    fs::create_directories(root, ec);
    ::chmod(root.c_str(), 0700);
    remove_ended(root);
    // Instances in one process share the pid, so the count tells them apart.
    fs::path const own = root / (std::to_string(::getpid()) + " " + std::to_string(++made));
    fs::remove_all(own, ec);
    if (::mkdir(own.c_str(), 0700) != 0)
        throw std::system_error(errno, std::system_category(), "Could not create the folder " + own.string());
    path_ = own.string();
}

void DragFolder::sweep() { remove_ended(drags_root()); }

DragFolder::~DragFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

KRLib::FS::FileDeleter DragFolder::create(std::string_view name, std::string_view ending) const {
    std::string const safe = safe_file_name(name);
    for (int n = 1;; ++n) {
        std::string const path =
            path_ + "/" + safe + (n == 1 ? std::string() : " " + std::to_string(n)) + std::string(ending);
        // O_EXCL tests and creates in one step, so a taken name gives EEXIST and moves on to the
        // next number.
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return KRLib::FS::FileDeleter(path);
        }
        if (errno != EEXIST) throw std::system_error(errno, std::system_category(), "Could not create " + path);
    }
}

} // namespace QX::Ui
