/*
 * Turns resource names and numbers into streams from the global bundle and makes them reachable as
 * "res" URLs. Register::open wraps such a URL in a ResourceItem without looking the resource up.
 * The item's input() builds a ResourceID from the decoded fragment, and ResourceID::open asks the
 * bundle for a URL and opens that, so a missing resource shows only when input() is called.
 */
#include "foundation/resourceid.h"

#include <sstream>
#include <stdexcept>

#include "foundation/bundle.h"
#include "foundation/coresupport.h"
#include "foundation/stream.h"

namespace KRLib {

const ResourceID ResourceID::invalid_id(Value(std::uint32_t(0)));

ResourceID::ResourceID(std::string_view text) : value_(std::uint32_t(0)) {
    if (text.empty()) throw std::out_of_range("empty resource name");
    if (text[0] == '#') text.remove_prefix(1);
    name_ = std::make_shared<const std::string>(text);
    // Taken from name_ and not from text, which may lack a terminating zero.
    value_ = name_->c_str();
}

ResourceID::ResourceID(const URL& url) : ResourceID(url.ref()) {}

URL ResourceID::url() const {
    std::ostringstream text;
    // A number prints as decimal digits, so 42 gives the fragment "42", which
    // ResourceItem::input() reads back as the number.
    text << *this;
    return URL(URL::Parts{{URL::Part::Scheme, "res"}, {URL::Part::Fragment, text.str()}});
}

std::unique_ptr<IO::InStream> ResourceID::open() const {
    const char* name;
    try {
        name = std::get<const char*>(value_);
    } catch (const std::bad_variant_access&) {
        // Numeric values land here. The handler always throws, so name is set on every path past
        // it.
        std::throw_with_nested(std::runtime_error("Can only handle 'char*' resources"));
    }
    auto cfName = makeCFString(name);
    Ref<const __CFURL, CFRelease> found(
        CFBundleCopyResourceURL(Bundle::globalBundle().get(), cfName.get(), nullptr, nullptr));
    if (!found) throw std::invalid_argument(std::string("Could not locate resource: ") + name);
    // The Copy call returned an owned reference; release() passes it on, so found no longer drops
    // it.
    return CFURL(found.release()).url().input();
}

std::ostream& operator<<(std::ostream& out, const ResourceID& id) {
    std::visit([&](auto v) { out << v; }, id.value());
    return out;
}

class ResourceID::Register::ResourceItem final : public VFS::Item {
public:
    explicit ResourceItem(URL url) : url_(std::move(url)) {}
    std::string name() const override { return URLDecoder::decode(url_.ref()); }
    std::string path() const override { return name(); }
    std::string id() const override { return name(); }
    URL url() const override { return url_; }
    VFS::Timestamp timestamp() const override { return VFS::Timestamp(); }
    std::uint64_t size() const override { return 0; }
    VFS::Type type() const override { return VFS::RegularFile; }
    bool isHidden() const override { return false; }
    VFS::ItemRef resolve() const override { return nullptr; }
    VFS::ItemRef parent() const override { return nullptr; }
    VFS::ItemRef create(std::string_view, VFS::Type) const override { throw std::runtime_error("Unsupported"); }
    VFS::ItemRef tempfile(std::string_view, bool) const override { throw std::runtime_error("Unsupported"); }
    void update() override {}
    void rename(std::string_view) override { throw std::runtime_error("Unsupported"); }
    void remove() override { throw std::runtime_error("Unsupported"); }
    std::vector<VFS::ItemRef> list() const override { return {}; }
    VFS::ItemRef open(std::string_view) const override { throw std::runtime_error("Unsupported"); }
    std::unique_ptr<IO::OutStream> output() const override { throw std::runtime_error("Unsupported"); }
    std::unique_ptr<IO::InStream> input() const override {
        std::string text = name();
        if (!text.empty() && text[0] == '/') text.erase(0, 1);
        if (text.empty()) throw std::invalid_argument("bad resource");
        if (text.find_first_not_of("0123456789") == std::string::npos) {
            unsigned long n = 0;
            // Clamps at each digit: 4294967296 reaches 429496729 * 10 + 6 and is cut to
            // 4294967295. open() then rejects the number with a runtime_error.
            for (char c : text) n = std::min<unsigned long>(n * 10 + unsigned(c - '0'), 0xFFFFFFFFul);
            return ResourceID(ResourceID::Value(std::uint32_t(n))).open();
        }
        // This ResourceID only borrows the characters of text, which is enough because open()
        // finishes with the name before text is destroyed.
        return ResourceID(ResourceID::Value(text.c_str())).open();
    }
    // Compares whole URL strings, not the decoded names.
    bool operator<(const Item& other) const override { return url_.str() < other.url().str(); }
    bool operator==(const Item& other) const override { return url_.str() == other.url().str(); }

private:
    URL url_;
};

VFS::ItemRef ResourceID::Register::open(const URL& url) const {
    if (url.scheme() != "res") return nullptr;
    return make_ref<ResourceItem>(url);
}

namespace {
// Installed while the module is loaded.
const ResourceID::Register registerResources;
} // namespace

} // namespace KRLib
