#pragma once
// One model for the clipboard and for drag and drop: a Transferable offers
// its content in one or more named formats (DataFlavour); a component that
// gives or takes data has a TransferHandler (transferhandler.h). The
// platform layer supplies the pasteboard and native dragging.
#include "foundation/enum.h"
#include "foundation/ranges.h"
#include "foundation/ref.h"
#include "ui/bitmap.h"
#include "ui/geometry.h"

#include <any>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KRUi {

class Bitmap;
class Component;
class DataFlavour;

// Flavours by name, in the order they were added, each name once.
class FlavourSet {
public:
    FlavourSet() = default;
    FlavourSet(std::initializer_list<std::reference_wrapper<DataFlavour const>> flavours);
    bool insert(DataFlavour const& f);
    void insert(FlavourSet const& other);
    bool contains(DataFlavour const& f) const;
    std::size_t size() const noexcept { return flavours_.size(); }
    bool empty() const noexcept { return flavours_.empty(); }
    auto begin() const { return flavours_.begin(); }
    auto end() const { return flavours_.end(); }
    std::vector<std::string> names() const;

private:
    std::vector<std::reference_wrapper<DataFlavour const>> flavours_;
};

using ByteRange = KRLib::range<std::uint8_t const*>;
using Bytes = std::vector<std::uint8_t>;

class DataFlavour {
public:
    struct registered_t {};
    static constexpr registered_t registered{};

    // Only names the flavour: for flavours the platform registers itself.
    DataFlavour(registered_t, std::string name) : name_(std::move(name)) {}
    // Also gives the flavour a pasteboard type, unless one of that name
    // has one already. Flavours that register must outlive every use.
    explicit DataFlavour(std::string name);
    DataFlavour(DataFlavour const&) = delete;
    DataFlavour& operator=(DataFlavour const&) = delete;
    virtual ~DataFlavour();

    std::string const& name() const noexcept { return name_; }
    bool operator==(DataFlavour const& o) const noexcept { return name_ == o.name_; }

    virtual std::any unpack(ByteRange bytes) const;
    virtual Bytes pack(std::any const& value) const;
    // The flavours this one converts from or to.
    virtual FlavourSet convertibles() const { return {}; }
    virtual std::any from(DataFlavour const& other, std::any const& value) const;
    virtual std::any to(DataFlavour const& other, std::any const& value) const;

    // The predefined flavours, made and registered by the platform layer.
    static DataFlavour& url();
    static DataFlavour& html();
    static DataFlavour& text();
    static DataFlavour& file_list();

private:
    std::string name_;
};

struct df_hash {
    std::size_t operator()(DataFlavour const& f) const noexcept { return std::hash<std::string>{}(f.name()); }
};

class Transferable {
public:
    virtual ~Transferable() = default;
    // "Unsupported flavour" (invalid_argument) for a flavour not offered.
    virtual std::any data(DataFlavour const& f) const = 0;
    virtual FlavourSet available() const = 0;
    virtual bool supports(DataFlavour const& f) const { return available().contains(f); }
};

[[noreturn]] void throw_unsupported_flavour();

// Plain text, and HTML when there is some.
class TextSelection : public Transferable {
public:
    explicit TextSelection(std::string text) : text_(std::move(text)) {}
    TextSelection(std::string text, std::string html) : text_(std::move(text)), html_(std::move(html)), hasHtml_(true) {}
    std::any data(DataFlavour const& f) const override;
    FlavourSet available() const override;

private:
    std::string text_;
    std::string html_;
    bool hasHtml_ = false;
};

class ProxyTransferable : public Transferable {
public:
    explicit ProxyTransferable(std::vector<std::unique_ptr<Transferable>> parts) : parts_(std::move(parts)) {}
    std::any data(DataFlavour const& f) const override;
    FlavourSet available() const override;
    bool supports(DataFlavour const& f) const override;
    std::size_t size() const noexcept { return parts_.size(); }

private:
    std::vector<std::unique_ptr<Transferable>> parts_;
};

template <class... T>
std::unique_ptr<Transferable> make_proxy_transferable(std::unique_ptr<T>... parts) {
    std::vector<std::unique_ptr<Transferable>> list;
    (list.push_back(std::move(parts)), ...);
    return std::make_unique<ProxyTransferable>(std::move(list));
}

// One value in one flavour: how the editors offer their selected items.
template <class V>
class SimpleSelection : public Transferable {
public:
    SimpleSelection(DataFlavour const& flavour, V value) : flavour_(flavour), value_(std::move(value)) {}
    std::any data(DataFlavour const& f) const override {
        if (!(f == flavour_)) throw_unsupported_flavour();
        return std::any(value_);
    }
    FlavourSet available() const override { return {flavour_}; }
    V const& value() const noexcept { return value_; }

private:
    DataFlavour const& flavour_;
    V value_;
};

enum class Transfer : std::uint8_t { None = 0, Copy = 1, Move = 2, Link = 3 };
// "none", "copy", "move" or "link"; any other value by its number.
std::ostream& operator<<(std::ostream& out, Transfer t);
using TransferIndex = KRLib::enum_index<Transfer, Transfer::Copy, Transfer::Move, Transfer::Link>;
using Transfers = KRLib::enum_set<TransferIndex>;
enum class TransferMode : std::uint8_t { DragAndDrop = 0, Clipboard = 1 };

// Where a drop would land: a point and what the target makes of it (a row).
struct DropLocation {
    Point point;
    std::any payload;
};

struct TransferSupport {
    TransferSupport() = default;
    TransferSupport(TransferSupport const&) = delete;
    TransferSupport& operator=(TransferSupport const&) = delete;
    virtual ~TransferSupport() = default;

    Component* component = nullptr; // the source, or the target of a paste or drop
    Transfers actions;              // what the transfer allows
    Transfer action = Transfer::None; // what a target accepted
    bool drop = false;
    std::optional<DropLocation> location;
    // Set and true: a target that refuses still shows the drop location.
    std::optional<bool> keepLocation;
    KRLib::Ref<Bitmap> image;
    Point imageOffset; // the pointer inside the drag image
    TransferMode mode = TransferMode::DragAndDrop;
    Transferable const* transferable = nullptr; // not owned
};

} // namespace KRUi
