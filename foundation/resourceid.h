#pragma once
// Names of the bundle's resources, and the "res" scheme that opens them
// through the virtual file system.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/url.h"
#include "foundation/vfs.h"

namespace KRLib {

class ResourceID {
public:
    using Value = std::variant<std::uint32_t, const char*>;
    ResourceID(Value value) : value_(value) {}
    // The text's characters (after a leading '#'), kept with the ResourceID
    // and its copies: a view need not end where its text does, nor outlive
    // it. An empty text raises out_of_range.
    explicit ResourceID(std::string_view text);
    explicit ResourceID(const char* text) : ResourceID(std::string_view(text)) {}
    // The URL's fragment, kept as above.
    explicit ResourceID(const URL& url);

    static const ResourceID invalid_id;

    const Value& value() const noexcept { return value_; }
    // "res" with the resource's text as the fragment.
    URL url() const;
    // The named resource of the global bundle. "Could not locate resource: "
    // for a name it lacks; numbers are not supported.
    std::unique_ptr<IO::InStream> open() const;

    // The provider of the "res" scheme.
    class Register : public VFS::Provider {
    public:
        class ResourceItem;
        VFS::ItemRef open(const URL& url) const override;
    };

private:
    Value value_;
    // The characters a name made from text points to.
    std::shared_ptr<const std::string> name_;
};

std::ostream& operator<<(std::ostream& out, const ResourceID& id);

} // namespace KRLib
