/*
 * Carries the toolkit's data flavours to and from the platform's pasteboard, by way of one
 * registry that ties each flavour to a pasteboard type. Reading maps the pasteboard's type names
 * to flavours, then fetches the bytes of one type and lets the flavour unpack them. Writing wraps
 * a transferable in an Objective-C object whose class is made at run time; it lists its types up
 * front and packs bytes when a type is asked for. The registry holds plain pointers, so flavours
 * take themselves out when they are destroyed.
 */
#include "ui/macos/pasteboard.h"

#include "foundation/filename.h"
#include "foundation/nssupport.h"
#include "foundation/url.h"
#include "platform/pasteboard/pasteboard.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace KRUi {

char const* const private_type_prefix = "com.quillo.toolkit.";

namespace {

struct PasteboardFormat {
    DataFlavour const* flavour;
    std::string type;
};

// Keyed by name: the entry refers to the flavour registered first under it.
// Made before the first flavour that registers, so it goes after the last.
std::vector<PasteboardFormat>& registered_formats() {
    static std::vector<PasteboardFormat> formats;
    return formats;
}

// Equality decides, not the address: a flavour equal to one already registered is not added, and
// the first entry keeps its type.
bool pasteboardRegister(DataFlavour const& f, std::string type) {
    auto& formats = registered_formats();
    if (std::any_of(formats.begin(), formats.end(), [&](auto const& e) { return *e.flavour == f; })) return false;
    formats.push_back({&f, std::move(type)});
    return true;
}

std::string pasteboardText(CFStringRef s) { return KRLib::CFWCS(s).str(); }

Bytes pasteboardBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string pasteboardString(ByteRange bytes) {
    return std::string(reinterpret_cast<char const*>(bytes.begin()), reinterpret_cast<char const*>(bytes.end()));
}

// Bytes that are an XML property list whose root is a string: what older
// instances of the program wrote for text.
std::optional<std::string> pasteboardPlistString(ByteRange bytes) {
    // Only the first 256 bytes are searched for the markers, so long ordinary text costs little
    // here.
    std::string_view const head(reinterpret_cast<char const*>(bytes.begin()),
                                std::min<std::size_t>(std::size_t(bytes.end() - bytes.begin()), 256));
    // Both markers are needed, so other XML that a user copied is still treated as plain text and
    // comes through unchanged.
    if (head.substr(0, 5) != "<?xml" || head.find("<!DOCTYPE plist") == std::string_view::npos) return std::nullopt;
    KRLib::CFData data(bytes.begin(), std::size_t(bytes.end() - bytes.begin()));
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr);
    if (!plist) return std::nullopt;
    std::optional<std::string> out;
    // A property list with any other root leaves the result empty, and pasteboardUnpackText then
    // returns the bytes as they are.
    if (CFGetTypeID(plist) == CFStringGetTypeID()) out = pasteboardText(static_cast<CFStringRef>(plist));
    CFRelease(plist);
    return out;
}

std::string pasteboardUnpackText(ByteRange bytes) {
    if (auto s = pasteboardPlistString(bytes)) return *s;
    return pasteboardString(bytes);
}

} // namespace

// Plain UTF-8, as every other program writes and reads the text types.
class MacTransferable::TextFlavour : public DataFlavour {
public:
    using DataFlavour::DataFlavour;
    std::any unpack(ByteRange bytes) const override { return pasteboardUnpackText(bytes); }
    // The value must hold exactly a std::string; any_cast throws std::bad_any_cast for anything
    // else, a string literal included.
    Bytes pack(std::any const& v) const override { return pasteboardBytes(std::any_cast<std::string const&>(v)); }
};

// The bytes are the same as for plain text. The separate class gives html() a static instance of
// its own in pasteboardPredefined.
class MacTransferable::HTMLFlavour : public MacTransferable::TextFlavour {
public:
    using TextFlavour::TextFlavour;
};

class MacTransferable::URLFlavour : public DataFlavour {
public:
    using DataFlavour::DataFlavour;
    std::any unpack(ByteRange bytes) const override { return KRLib::URL(pasteboardUnpackText(bytes)); }
    Bytes pack(std::any const& v) const override { return pasteboardBytes(std::any_cast<KRLib::URL const&>(v).str()); }
};

// A property list: an array of path strings.
class MacTransferable::FileFlavour : public DataFlavour {
public:
    using DataFlavour::DataFlavour;
    // Empty bytes, bytes that do not parse and a root that is not an array all give an empty list
    // rather than an error. Elements that are not strings are skipped, so the list can be shorter
    // than the array.
    std::any unpack(ByteRange bytes) const override {
        std::vector<std::string> paths;
        if (bytes.empty()) return paths;
        KRLib::CFData data(bytes.begin(), std::size_t(bytes.end() - bytes.begin()));
        CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr);
        if (!plist) return paths;
        if (CFGetTypeID(plist) == CFArrayGetTypeID()) {
            auto a = static_cast<CFArrayRef>(plist);
            for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
                auto v = static_cast<CFTypeRef>(CFArrayGetValueAtIndex(a, i));
                if (v && CFGetTypeID(v) == CFStringGetTypeID()) paths.push_back(pasteboardText(static_cast<CFStringRef>(v)));
            }
        }
        CFRelease(plist);
        return paths;
    }
    Bytes pack(std::any const& v) const override {
        auto const& paths = std::any_cast<std::vector<std::string> const&>(v);
        CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (auto const& p : paths) {
            CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<UInt8 const*>(p.data()), CFIndex(p.size()),
                                                    kCFStringEncodingUTF8, false);
            CFArrayAppendValue(a, s);
            CFRelease(s);
        }
        // The array keeps its own references to the strings, and the finished data no longer needs
        // the array, so each is released as soon as it has been handed on.
        CFDataRef d = CFPropertyListCreateData(nullptr, a, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
        CFRelease(a);
        if (!d) throw std::runtime_error("Could not pack data");
        KRLib::CFData held(d);
        return held.copy();
    }
};

namespace {
// There is one static flavour for each class F, so two predefined flavours cannot share a class:
// the second would get the first one's object, and its own name and type would be ignored.
template <class F>
DataFlavour& pasteboardPredefined(char const* name, CFStringRef type) {
    // Called only so that the registry is constructed before the static flavour below. Statics are
    // destroyed in reverse order, and the flavour's destructor still uses the registry.
    registered_formats();
    static F flavour(DataFlavour::registered, name);
    // The static initialiser makes the registration run once, on the first call, with the type
    // passed in instead of a private one.
    static bool const once = pasteboardRegister(flavour, pasteboardText(type));
    (void)once;
    return flavour;
}
} // namespace

DataFlavour& DataFlavour::url() { return pasteboardPredefined<MacTransferable::URLFlavour>("application/x-url", kUTTypeURL); }
DataFlavour& DataFlavour::html() { return pasteboardPredefined<MacTransferable::HTMLFlavour>("text/html", NSPasteboardTypeHTML); }
DataFlavour& DataFlavour::text() { return pasteboardPredefined<MacTransferable::TextFlavour>("text/plain", NSPasteboardTypeString); }
DataFlavour& DataFlavour::file_list() {
    return pasteboardPredefined<MacTransferable::FileFlavour>("application/x-files", NSFilenamesPboardType);
}

// The private type uses what follows the last slash: "application/x-note" gives the prefix plus
// "x-note", and a name without a slash is used whole. Names that differ only before the slash
// therefore share a type, and flavours_of_type returns them all.
DataFlavour::DataFlavour(std::string name) : name_(std::move(name)) {
    auto const slash = name_.rfind('/');
    pasteboardRegister(*this, private_type_prefix + (slash == std::string::npos ? name_ : name_.substr(slash + 1)));
}

// What the user copied stays on the pasteboard when a flavour (or the
// module) goes; only the flavour's own entry leaves the registry, so no
// pointer to it outlives it.
DataFlavour::~DataFlavour() {
    auto& formats = registered_formats();
    // Compares addresses, unlike registration: a flavour that was turned away as a duplicate must
    // not remove the entry of the one it equals.
    formats.erase(std::remove_if(formats.begin(), formats.end(), [this](auto const& e) { return e.flavour == this; }),
                  formats.end());
}

namespace {
// The registry with the predefined flavours in it: they are made on the
// first question, so they come first.
std::vector<PasteboardFormat> const& known_formats() {
    DataFlavour::url();
    DataFlavour::html();
    DataFlavour::text();
    DataFlavour::file_list();
    return registered_formats();
}
} // namespace

// The reference points into the registry's vector, so registering or destroying a flavour can
// invalidate it. Copy the string if it has to last longer than the current step.
std::string const& pasteboard_type(DataFlavour const& f) {
    for (auto const& e : known_formats())
        if (*e.flavour == f) return e.type;
    throw std::out_of_range("unordered_map::at: key not found");
}

std::vector<DataFlavour const*> flavours_of_type(std::string const& type) {
    std::vector<DataFlavour const*> out;
    for (auto const& e : known_formats())
        if (e.type == type) out.push_back(e.flavour);
    return out;
}

std::vector<std::string> MacTransferable::formats() {
    std::vector<std::string> out;
    for (auto const& e : known_formats()) out.push_back(e.type);
    return out;
}

namespace {
std::vector<std::string> pasteboardTypes(id pb) {
    std::vector<std::string> out;
    auto a = reinterpret_cast<CFArrayRef>(objc::msg<id>(pb, "types"));
    if (!a) return out;
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) out.push_back(pasteboardText(static_cast<CFStringRef>(CFArrayGetValueAtIndex(a, i))));
    return out;
}
} // namespace

FlavourSet MacTransferable::available() const {
    objc::AutoreleasePool pool;
    FlavourSet out;
    std::string const fileURL = pasteboardText(kUTTypeFileURL);
    for (auto const& type : pasteboardTypes(pasteboard_)) {
        for (DataFlavour const* f : flavours_of_type(type)) out.insert(*f);
        // File URLs count as a file list as well, although the list is registered under another
        // type; data() asks for it under that registered type.
        if (type == fileURL) out.insert(DataFlavour::file_list());
    }
    return out;
}

std::any MacTransferable::data(DataFlavour const& f) const {
    if (!supports(f)) throw_unsupported_flavour();
    // The data object fetched below is autoreleased, so unpack has to copy what it keeps before
    // the pool is drained.
    objc::AutoreleasePool pool;
    KRLib::NSString const type(pasteboard_type(f));
    auto d = reinterpret_cast<CFDataRef>(objc::msg<id>(pasteboard_, "dataForType:", type.get()));
    // A type that is listed but delivers no data is unpacked from an empty range: text becomes an
    // empty string and a file list an empty vector.
    if (!d) return f.unpack(ByteRange(nullptr, nullptr));
    UInt8 const* p = CFDataGetBytePtr(d);
    return f.unpack(ByteRange(p, p + CFDataGetLength(d)));
}

// ---- writing

namespace {

using DataView = ConvertingTransferable<Transferable const&>;

// The data field is a converting view that refers to the transferable owned by the ptr field, so
// it is usable only while that one lives. The class comes first because both accessors are
// initialised from it.
struct MacDataObjectRuntime {
    KRLib::ObjC::Class cls;
    KRLib::ObjC::IVarAccess<std::unique_ptr<DataView>> data;
    KRLib::ObjC::IVarAccess<std::unique_ptr<Transferable>> ptr;
    MacDataObjectRuntime();
};

// Declared ahead because the method functions below need the field accessors, while the
// constructor that sets up those accessors needs the method functions.
MacDataObjectRuntime& macDataObject();

// When several flavours share a type, the one registered first is used.
DataFlavour const* dataFlavourOfType(id type) {
    auto const flavours = flavours_of_type(pasteboardText(reinterpret_cast<CFStringRef>(type)));
    return flavours.empty() ? nullptr : flavours.front();
}

// Takes ownership of the raw pointer. A null transferable leaves the view empty, and the object
// then offers no types.
id dataObjectInit(id self, SEL, Transferable* t) {
    auto& rt = macDataObject();
    rt.ptr(self).reset(t);
    rt.data(self) = t ? std::make_unique<DataView>(*t) : nullptr;
    return self;
}

id dataObjectWritable(id self, SEL, id) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // The view also lists flavours that can be reached by one conversion, so receivers are offered
    // more types than the transferable holds itself.
    if (auto const& view = macDataObject().data(self))
        for (DataFlavour const& f : view->available()) {
            std::string type;
            try {
                type = pasteboard_type(f);
            } catch (std::out_of_range const&) {
                continue; // a flavour without a type cannot travel
            }
            KRLib::NSString const s(type);
            CFArrayAppendValue(a, s.cf());
        }
    return objc_autorelease(CFBridgingId(a));
}

// Promised means that the bytes are not made at the time of writing but requested later, so the
// transferable has to stay alive inside the data object until then.
NSUInteger dataObjectOptions(id, SEL, id, id) { return NSPasteboardWritingPromised; }

// The view converts to the requested flavour if it must, and the flavour then packs the value.
// Nothing is returned for a type no flavour is registered under, or without a transferable.
std::optional<Bytes> dataObjectBytes(id self, id type) {
    DataFlavour const* f = dataFlavourOfType(type);
    auto const& view = macDataObject().data(self);
    if (!f || !view) return std::nullopt;
    return f->pack(view->data(*f));
}

id dataObjectPlist(id self, SEL, id type) {
    auto bytes = dataObjectBytes(self, type);
    if (!bytes) return nullptr;
    return objc_autorelease(CFBridgingId(CFDataCreate(nullptr, bytes->data(), CFIndex(bytes->size()))));
}

// The route for an object acting as data provider of a pasteboard item: the same bytes as in
// dataObjectPlist, but stored on the item instead of returned.
void dataObjectProvide(id self, SEL, id, id item, id type) {
    auto bytes = dataObjectBytes(self, type);
    if (!bytes) return;
    KRLib::CFData data(*bytes);
    objc::msg<BOOL>(item, "setData:forType:", CFBridgingId(data.get()), type);
}

MacDataObjectRuntime::MacDataObjectRuntime()
    : cls(KRLib::ObjC::UniqueName("MacDataObject"), NSObjectClass(),
          {NSPasteboardWritingProtocol(), NSPasteboardItemDataProviderProtocol()},
          {KRLib::ObjC::FieldT<std::unique_ptr<DataView>>("_data"), KRLib::ObjC::FieldT<std::unique_ptr<Transferable>>("_ptr")},
          {KRLib::ObjC::Method("initWithTransferable:", dataObjectInit),
           KRLib::ObjC::Method("writableTypesForPasteboard:", dataObjectWritable),
           KRLib::ObjC::Method("writingOptionsForType:pasteboard:", dataObjectOptions),
           KRLib::ObjC::Method("pasteboardPropertyListForType:", dataObjectPlist),
           KRLib::ObjC::Method("pasteboard:item:provideDataForType:", dataObjectProvide)}),
      data(cls.get(), "_data"), ptr(cls.get(), "_ptr") {}

MacDataObjectRuntime& macDataObject() {
    static MacDataObjectRuntime rt;
    return rt;
}

} // namespace

Class MacDataObjectClass() { return macDataObject().cls.get(); }

// The returned array is autoreleased, so the caller needs a pool and must use the array before it
// drains. The argument is null afterwards. A transferable with two paths gives three items: the
// data object, then two file URLs.
id get_pasteboard_items(std::unique_ptr<Transferable>& t) {
    CFMutableArrayRef items = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    objc_autorelease(CFBridgingId(items));
    // Kept because release() below empties the smart pointer. It stays valid because the data
    // object now owns the transferable and the array holds the data object.
    Transferable* raw = t.get();
    id obj = objc_autorelease(objc::msg<id>(MacDataObjectClass(), "alloc"));
    objc::msg<id>(obj, "initWithTransferable:", t.release());
    CFArrayAppendValue(items, obj);
    // Asks the transferable itself and not the converting view, so the view's conversions add no
    // file URL items here.
    if (raw && raw->supports(DataFlavour::file_list())) {
        auto const paths = std::any_cast<std::vector<std::string>>(raw->data(DataFlavour::file_list()));
        KRLib::NSString const fileURL(pasteboardText(kUTTypeFileURL));
        for (auto const& path : paths) {
            id item = objc_autorelease(objc::msg<id>(NSPasteboardItemClass(), "new"));
            std::string const url = KRLib::URL(KRLib::FS::Filename(path)).str();
            KRLib::CFData bytes(url.data(), url.size());
            objc::msg<BOOL>(item, "setData:forType:", CFBridgingId(bytes.get()), fileURL.get());
            CFArrayAppendValue(items, item);
        }
    }
    return CFBridgingId(items);
}

void Clipboard::put(std::unique_ptr<Transferable> t) {
    objc::AutoreleasePool pool;
    id const pb = objc::msg<id>(NSPasteboardClass(), "generalPasteboard");
    // Built before the pasteboard is cleared, so an exception while collecting the paths leaves
    // the earlier contents in place.
    id items = get_pasteboard_items(t);
    objc::msg<NSInteger>(pb, "clearContents");
    if (!objc::msg<BOOL>(pb, "writeObjects:", items)) throw std::runtime_error("Could not put data in pasteboard");
}

// Nothing is copied here: the result keeps the pasteboard and reads it when data() is called, so
// it sees what the pasteboard holds at that moment. Null is returned when the pasteboard has no
// list of types.
std::unique_ptr<Transferable> Clipboard::get() {
    objc::AutoreleasePool pool;
    id const pb = objc::msg<id>(NSPasteboardClass(), "generalPasteboard");
    if (!objc::msg<id>(pb, "types")) return nullptr;
    return std::make_unique<ConvertingTransferable<MacTransferable>>(MacTransferable(pb));
}


} // namespace KRUi
