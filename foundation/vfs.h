#pragma once
// The virtual file system: items with a name, path, URL, time, size and type
// that list, open, create, rename and remove children and give streams.
// "file" and "vfs" URLs are native items; other schemes go to the providers.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/autoregistry.h"
#include "foundation/ref.h"
#include "foundation/url.h"
#include "platform/foundation/fileurl.h"
#include "platform/foundation/folders.h"

namespace KRLib {

namespace IO {
class InStream;
class OutStream;
} // namespace IO

namespace VFS {

enum Type : int { Volume = 0, Folder = 2, RegularFile = 3, SymbolicLink = 4, Other = 5 };
enum Root : int { Home = 0, Library = 1, ApplicationSupport = 2, Temporary = 3 };

using Timestamp = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

class Item;
// Items are shared; the last reference destroys the item.
using ItemRef = Ref<Item>;

class Item : public RefCounted {
public:
    ~Item() override = default;
    virtual std::string name() const = 0;
    virtual std::string path() const = 0;
    virtual std::string id() const = 0;
    virtual URL url() const = 0;
    virtual Timestamp timestamp() const = 0;
    virtual std::uint64_t size() const = 0;
    virtual Type type() const = 0;
    virtual bool isHidden() const = 0;
    virtual ItemRef resolve() const = 0;
    virtual ItemRef parent() const = 0;
    virtual ItemRef create(std::string_view name, Type type) const = 0;
    virtual ItemRef tempfile(std::string_view name, bool remove) const = 0;
    virtual void update() = 0;
    virtual void rename(std::string_view name) = 0;
    virtual void remove() = 0;
    virtual std::vector<ItemRef> list() const = 0;
    virtual ItemRef open(std::string_view name) const = 0;
    virtual std::unique_ptr<IO::InStream> input() const = 0;
    virtual std::unique_ptr<IO::OutStream> output() const = 0;
    virtual bool operator<(const Item& other) const = 0;
    virtual bool operator==(const Item& other) const = 0;

    // A regular file, or a link to one.
    bool isFile() const;
    // Folder-like (type below 3), or a link to one.
    bool isFolder() const;
};

// Forwards everything to a target item; derive to change a few answers.
class ProxyItem : public Item {
public:
    explicit ProxyItem(ItemRef target) : target_(std::move(target)) {}
    std::string name() const override { return target_->name(); }
    std::string path() const override { return target_->path(); }
    std::string id() const override { return target_->id(); }
    URL url() const override { return target_->url(); }
    Timestamp timestamp() const override { return target_->timestamp(); }
    std::uint64_t size() const override { return target_->size(); }
    Type type() const override { return target_->type(); }
    bool isHidden() const override { return target_->isHidden(); }
    ItemRef resolve() const override { return target_->resolve(); }
    ItemRef parent() const override { return target_->parent(); }
    ItemRef create(std::string_view n, Type t) const override { return target_->create(n, t); }
    ItemRef tempfile(std::string_view n, bool r) const override { return target_->tempfile(n, r); }
    void update() override { target_->update(); }
    void rename(std::string_view n) override { target_->rename(n); }
    void remove() override { target_->remove(); }
    std::vector<ItemRef> list() const override { return target_->list(); }
    ItemRef open(std::string_view n) const override { return target_->open(n); }
    std::unique_ptr<IO::InStream> input() const override;
    std::unique_ptr<IO::OutStream> output() const override;
    bool operator<(const Item& o) const override { return *target_ < o; }
    bool operator==(const Item& o) const override { return *target_ == o; }
    const ItemRef& target() const { return target_; }

private:
    ItemRef target_;
};

// Defaults for items that are not native: only url(), timestamp(), size()
// and type() are left to the subclass.
class AbstractItem : public Item {
public:
    std::string name() const override;
    // The URL's path part, still encoded; std::out_of_range "invalid index"
    // when it has none.
    std::string path() const override;
    std::string id() const override { return name(); }
    bool isHidden() const override { return false; }
    ItemRef resolve() const override { return nullptr; }
    ItemRef parent() const override { return nullptr; }
    ItemRef create(std::string_view, Type) const override;
    ItemRef tempfile(std::string_view, bool) const override;
    void update() override {}
    void rename(std::string_view) override;
    void remove() override;
    std::vector<ItemRef> list() const override { return {}; }
    ItemRef open(std::string_view) const override;
    std::unique_ptr<IO::InStream> input() const override;
    std::unique_ptr<IO::OutStream> output() const override;
    // Folder-like items first; files by URL text.
    bool operator<(const Item& other) const override;
    bool operator==(const Item& other) const override;
};

// A native file or folder. A handle: existence is not checked when made and
// every query asks the file system.
class ItemImpl : public Item {
public:
    explicit ItemImpl(std::string_view path);
    ItemImpl(NSSearchPathDirectory directory, unsigned domainMask);

    std::string name() const override { return url_.lastPathComponent(); }
    std::string path() const override { return url_.path(); }
    std::string id() const override { return url_.absoluteString(); }
    URL url() const override { return URL(id()); }
    Timestamp timestamp() const override;
    std::uint64_t size() const override;
    Type type() const override;
    bool isHidden() const override { return url_.isHidden(); }
    ItemRef resolve() const override;
    ItemRef parent() const override;
    ItemRef create(std::string_view name, Type type) const override;
    ItemRef tempfile(std::string_view name, bool remove) const override;
    void update() override {}
    void rename(std::string_view name) override;
    void remove() override;
    std::vector<ItemRef> list() const override;
    ItemRef open(std::string_view name) const override;
    std::unique_ptr<IO::InStream> input() const override;
    std::unique_ptr<IO::OutStream> output() const override;
    bool operator<(const Item& other) const override;
    bool operator==(const Item& other) const override;

    const NSURL& fileURL() const { return url_; }

protected:
    NSURL url_;
};

// Answers the URLs of its schemes. Constructing a provider installs it in
// the process-wide list (in construction order), destroying it removes it.
class Provider : public AutoRegistered<Provider> {
public:
    virtual ~Provider() = default;
    // Null when the URL is not this provider's.
    virtual ItemRef open(const URL& url) const = 0;

    static std::vector<Provider*> installed() { return AutoRegistry<Provider>::installed(); }
};

// "file" and "vfs" URLs give native items; others go to the providers in
// installation order; none answering throws std::invalid_argument with the
// URL text.
ItemRef open(const URL& url);
// A native item of the path; it may name nothing that exists.
ItemRef open(std::string_view path);
ItemRef open(Root root);

std::ostream& operator<<(std::ostream& out, const ItemRef& item);

} // namespace VFS
} // namespace KRLib
