#pragma once
// The transfer model on the platform's pasteboard, for the clipboard and
// for drag and drop: every flavour gets a pasteboard type; the predefined
// ones have byte formats other programs understand (text and HTML as plain
// UTF-8, the URL as its text, files as a property list of paths); a
// pasteboard reads as a transferable; transferables are written as
// promised data. Main thread only.
#include "ui/transfer.h"
#include "ui/transferhandler.h"

#include "platform/objc/objc.h"

#include <memory>
#include <string>
#include <vector>

namespace KRUi {

// The pasteboard type of a registered flavour; out_of_range otherwise.
std::string const& pasteboard_type(DataFlavour const& f);
// The registered flavours whose type is this one, in registration order.
std::vector<DataFlavour const*> flavours_of_type(std::string const& type);
// Prefix of the types of flavours made from a name.
extern char const* const private_type_prefix;

class MacTransferable : public Transferable {
public:
    class URLFlavour;
    class HTMLFlavour;
    class TextFlavour;
    class FileFlavour;

    // Over a pasteboard it does not own: the general one or a drag's.
    explicit MacTransferable(id pasteboard) : pasteboard_(pasteboard) {}
    std::any data(DataFlavour const& f) const override;
    FlavourSet available() const override;
    // The types of every registered flavour: what views accept as drops.
    static std::vector<std::string> formats();
    id pasteboard() const noexcept { return pasteboard_; }

private:
    id pasteboard_;
};

// Widens a transferable by one step of flavour conversion. Inner is a
// MacTransferable held by value, or a reference to any transferable.
template <class Inner>
class ConvertingTransferable : public Transferable {
public:
    explicit ConvertingTransferable(Inner inner) : inner_(std::forward<Inner>(inner)) {}

    bool supports(DataFlavour const& f) const override {
        if (inner_.supports(f)) return true;
        FlavourSet const have = inner_.available();
        for (DataFlavour const& a : have)
            if (a.convertibles().contains(f)) return true;
        for (DataFlavour const& c : f.convertibles())
            if (inner_.supports(c)) return true;
        return false;
    }
    FlavourSet available() const override {
        FlavourSet out = inner_.available();
        FlavourSet const have = out;
        for (DataFlavour const& a : have) out.insert(a.convertibles());
        return out;
    }
    std::any data(DataFlavour const& f) const override {
        if (inner_.supports(f)) return inner_.data(f);
        for (DataFlavour const& c : f.convertibles())
            if (inner_.supports(c)) return f.from(c, inner_.data(c));
        for (DataFlavour const& a : inner_.available())
            if (a.convertibles().contains(f)) return a.to(f, inner_.data(a));
        throw std::invalid_argument("Unsupported format");
    }
    std::remove_reference_t<Inner> const& inner() const noexcept { return inner_; }

private:
    Inner inner_;
};

// The writers of one transfer: a data object that owns the transferable and
// promises all its flavours, then one file URL item per path of its file
// list. Takes the transferable over.
id get_pasteboard_items(std::unique_ptr<Transferable>& t);
// The runtime class of the data objects.
Class MacDataObjectClass();

} // namespace KRUi
