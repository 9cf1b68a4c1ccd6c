/*
 * Implements the items that stand for native files and folders, the defaults for other kinds of
 * item, and the calls that turn a URL, path or known root into an item. The native item holds just
 * a file URL, so type, size and time are asked of the system at each call and can change between
 * two calls. Operations that lead to another item build a new handle from a path; only a rename
 * changes the URL a handle holds. Failures are reported by exceptions, while a null item means
 * there is nothing to lead to.
 */
#include "foundation/vfs.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/env.h"
#include "foundation/filename.h"
#include "foundation/stream.h"
#include "platform/foundation/filemanager.h"

namespace KRLib::VFS {

namespace {

Timestamp fromMicros(std::int64_t us) {
    return Timestamp(std::chrono::microseconds(us));
}

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Uses lstat, so a link counts as present even when its target is gone. Any failure, such as a
// folder that may not be searched, reads as absent.
bool existsAtAll(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A file made by tempfile(); with the remove flag it deletes its file when
// the last reference goes, unless it was renamed.
class TempItem final : public ItemImpl {
public:
    TempItem(const std::string& path, bool remove) : ItemImpl(path), remove_(remove) {}
    ~TempItem() override {
        if (!remove_) return;
        // An exception leaving a destructor would end the program, so a failed deletion is dropped
        // silently.
        try {
            NSFileManager::defaultManager().removeItem(url_);
        } catch (...) {
        }
    }
    void rename(std::string_view name) override {
        ItemImpl::rename(name);
        // Reached only when the base rename did not throw, so after a failed move the file is
        // still due for deletion.
        remove_ = false;
    }

private:
    bool remove_;
};

} // namespace

namespace {

// The system gives up on a path after this many links, so does the question
// of what a link leads to: links may lead round in a circle.
constexpr int MaxLinks = 40;

// The type of what the item leads to through its links, or Other when they
// lead nowhere.
Type leadsTo(const Item& item) {
    Type t = item.type();
    if (t != SymbolicLink) return t;
    ItemRef target = item.resolve();
    // The first target is hop 1, so at most 40 targets are looked at. Two links that point at each
    // other run the count out and give Other.
    for (int hops = 1; target && hops <= MaxLinks; ++hops) {
        t = target->type();
        if (t != SymbolicLink) return t;
        target = target->resolve();
    }
    return Other;
}

} // namespace

bool Item::isFile() const { return leadsTo(*this) == RegularFile; }

// Volume (0) and Folder (2) lie below RegularFile (3). A link that leads nowhere gives Other (5),
// so it is neither file nor folder.
bool Item::isFolder() const { return leadsTo(*this) < RegularFile; }

std::unique_ptr<IO::InStream> ProxyItem::input() const { return target_->input(); }
std::unique_ptr<IO::OutStream> ProxyItem::output() const { return target_->output(); }

// AbstractItem

std::string AbstractItem::name() const {
    return std::string(FS::name(path()));
}

std::string AbstractItem::path() const {
    URL u = url();
    return std::string(u.parts().at(URL::Part::Path));
}

// Changing, opening and streaming throw unless a subclass overrides them, whereas list(), parent()
// and resolve() quietly answer with nothing.
ItemRef AbstractItem::create(std::string_view, Type) const { throw std::runtime_error("Unsupported"); }
ItemRef AbstractItem::tempfile(std::string_view, bool) const { throw std::runtime_error("Unsupported"); }
void AbstractItem::rename(std::string_view) { throw std::runtime_error("Unsupported"); }
void AbstractItem::remove() { throw std::runtime_error("Unsupported"); }
ItemRef AbstractItem::open(std::string_view) const { throw std::runtime_error("Unsupported"); }
std::unique_ptr<IO::InStream> AbstractItem::input() const { throw std::runtime_error("Unsupported"); }
std::unique_ptr<IO::OutStream> AbstractItem::output() const { throw std::runtime_error("Unsupported"); }

bool AbstractItem::operator<(const Item& other) const {
    const bool folder = type() < RegularFile;
    const bool otherFolder = other.type() < RegularFile;
    // Two folders are each not less than the other, so a sort sees them as equivalent even when
    // their URLs differ and operator== tells them apart.
    if (folder) return !otherFolder;
    if (otherFolder) return false;
    return url().str() < other.url().str();
}

bool AbstractItem::operator==(const Item& other) const {
    return type() == other.type() && url().str() == other.url().str();
}

// ItemImpl

ItemImpl::ItemImpl(std::string_view path) : url_(NSURL::fileURLWithPath(path)) {}

ItemImpl::ItemImpl(NSSearchPathDirectory directory, unsigned domainMask) {
    auto found = NSSearchPathForDirectoriesInDomains(directory, domainMask);
    if (found.empty()) throw std::invalid_argument("Unsupported root type");
    // The search may find several folders; the first is taken.
    url_ = NSURL::fileURLWithPath(found.front());
}

Timestamp ItemImpl::timestamp() const {
    return fromMicros(url_.contentModificationMicroseconds());
}

std::uint64_t ItemImpl::size() const {
    return url_.fileSize();
}

Type ItemImpl::type() const {
    if (!url_.isFileURL()) return Other;
    // A volume's root is a directory too, so this test has to come before the next one or Volume
    // would not be reported.
    if (url_.isVolume()) return Volume;
    if (url_.isDirectory()) return Folder;
    if (url_.isSymbolicLink()) return SymbolicLink;
    if (url_.isRegularFile()) return RegularFile;
    return Other;
}

// Follows one link only and does not check that the target exists. For a link /a/b/l holding
// "../c" the result is /a/b/../c, with the dots left in.
ItemRef ItemImpl::resolve() const {
    if (type() != SymbolicLink) return nullptr;
    std::string target = url_.destinationOfSymbolicLink();
    if (target.empty()) return nullptr;
    // A relative target is relative to the link's own folder.
    if (target.front() != '/') target = url_.URLByDeletingLastPathComponent().path() + "/" + target;
    return make_ref<ItemImpl>(target);
}

ItemRef ItemImpl::parent() const {
    if (url_.pathComponentCount() <= 1) return nullptr;
    return make_ref<ItemImpl>(url_.URLByDeletingLastPathComponent().path());
}

ItemRef ItemImpl::create(std::string_view name, Type type) const {
    const NSURL child = url_.URLByAppendingPathComponent(name);
    if (type == Folder) {
        NSFileManager::defaultManager().createDirectory(child, true);
    } else if (type == RegularFile) {
        // O_EXCL makes an existing file an error instead of opening it; tempfile() counts on that
        // to tell a taken name from a new one.
        const int fd = ::open(child.path().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw syscall_error(std::string(name));
        ::close(fd);
    } else {
        throw std::invalid_argument("Invalid type");
    }
    return make_ref<ItemImpl>(child.path());
}

ItemRef ItemImpl::tempfile(std::string_view name, bool remove) const {
    const std::string stem(FS::name(name));
    const std::string extension(FS::ext(name));
    std::int64_t t = nowMicros();
    for (;;) {
        const std::string candidate = stem + std::to_string(t) + extension;
        try {
            ItemRef made = create(candidate, RegularFile);
            return make_ref<TempItem>(made->path(), remove);
        } catch (const std::system_error& e) {
            // Only a taken name is worth another try. Other errors, such as a missing folder,
            // would repeat forever, so they go to the caller.
            if (e.code() != std::error_code(EEXIST, std::system_category())) throw;
        }
        const std::int64_t again = nowMicros();
        // Keeps the number rising even if the clock stands still or steps back: after 1000 a
        // reading of 1000 or 990 gives 1001, and 1005 gives 1005.
        t = again <= t ? t + 1 : again;
    }
}

void ItemImpl::rename(std::string_view name) {
    if (url_.pathComponentCount() <= 1) return;
    const NSURL target = url_.URLByDeletingLastPathComponent().URLByAppendingPathComponent(name);
    NSFileManager::defaultManager().moveItem(url_, target);
    // Set after the move, so an exception from it leaves the handle on the old path.
    url_ = target;
}

void ItemImpl::remove() {
    NSFileManager::defaultManager().removeItem(url_);
}

std::vector<ItemRef> ItemImpl::list() const {
    auto& fm = NSFileManager::defaultManager();
    std::vector<ItemRef> items;
    for (const NSURL& u : fm.contentsOfDirectory(url_)) items.push_back(make_ref<ItemImpl>(u.path()));
    // The root also lists the mounted volumes, leaving itself out.
    if (url_.path() == "/")
        for (const NSURL& v : fm.mountedVolumes(true))
            if (v.path() != "/") items.push_back(make_ref<ItemImpl>(v.path()));
    return items;
}

ItemRef ItemImpl::open(std::string_view name) const {
    const NSURL child = url_.URLByAppendingPathComponent(name);
    // Unlike the free open() of a path, this one insists that the child exists. The error code is
    // EINVAL, not ENOENT, for callers that test it.
    if (!existsAtAll(child.path()))
        throw std::system_error(EINVAL, std::system_category(), std::string(name));
    return make_ref<ItemImpl>(child.path());
}

std::unique_ptr<IO::InStream> ItemImpl::input() const {
    return std::make_unique<IO::FileInStream>(path());
}

std::unique_ptr<IO::OutStream> ItemImpl::output() const {
    return std::make_unique<IO::FileOutStream>(path());
}

bool ItemImpl::operator<(const Item& other) const {
    // Native items compare by their own URL text; a proxy is not an ItemImpl, even around one, and
    // takes the general path below.
    if (auto native = dynamic_cast<const ItemImpl*>(&other)) return id() < native->id();
    return url().str() < other.url().str();
}

bool ItemImpl::operator==(const Item& other) const {
    if (auto native = dynamic_cast<const ItemImpl*>(&other)) return url_ == native->url_;
    return url().str() == other.url().str();
}

// Opening

ItemRef open(const URL& url) {
    if (url.scheme() == "file") {
        // The root's file name is the empty text, and an empty path would
        // name the current folder.
        const FS::Filename name(url);
        if (name.path().empty() && !url.path().empty()) return make_ref<ItemImpl>("/");
        return make_ref<ItemImpl>(name.path());
    }
    if (url.scheme() == "vfs") return make_ref<ItemImpl>(URLDecoder::decode(url.path()));
    // The list is a copy, so a provider installed while another answers does not disturb the loop.
    for (const Provider* p : Provider::installed())
        if (ItemRef item = p->open(url)) return item;
    throw std::invalid_argument(url.str());
}

ItemRef open(std::string_view path) {
    return make_ref<ItemImpl>(path);
}

ItemRef open(Root root) {
    switch (root) {
    case Home: return make_ref<ItemImpl>(NSHomeDirectory());
    case Library: return make_ref<ItemImpl>(NSLibraryDirectory, NSUserDomainMask);
    case ApplicationSupport: return make_ref<ItemImpl>(NSApplicationSupportDirectory, NSUserDomainMask);
    case Temporary: return make_ref<ItemImpl>(NSTemporaryDirectory());
    }
    // Reached only by a value outside the enumeration.
    throw std::invalid_argument("Unsupported root type");
}

std::ostream& operator<<(std::ostream& out, const ItemRef& item) {
    // A null reference prints as empty text.
    return out << (item ? item->path() : std::string());
}

} // namespace KRLib::VFS
