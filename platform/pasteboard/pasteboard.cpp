/*
 * Implements the pasteboard and pasteboard item classes on the object runtime, with bytes stored
 * per type name. "writeObjects:" asks each writer for its types and fetches their data at once,
 * except for types the writer marks as promised, which are fetched on request and then kept. An
 * item serves as such a writer and can itself get promised data from a provider. The general
 * pasteboard alone meets the X side: it publishes its content after a clear or write, and while
 * foreign types are reported it reads those instead of its own entries. State lives in heap
 * structs behind one ivar per object.
 */
#include "platform/pasteboard/pasteboard.h"

#include "platform/pasteboard/pasteboardx11.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using PBBytes = std::vector<std::uint8_t>;

// Converts into a buffer of the largest possible UTF-8 size plus one for the terminator, then cuts
// at the first zero byte. Null and a failed conversion both give an empty string, so the caller
// cannot tell them from empty text.
std::string pbText(CFStringRef s) {
    if (!s) return {};
    CFIndex const n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(s, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

CFStringRef pbString(std::string const& s) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<UInt8 const*>(s.data()), CFIndex(s.size()),
                                   kCFStringEncodingUTF8, false);
}

// Hands the creator's reference over to the autorelease pool; the caller must not release the
// object again.
id pbAutoreleased(CFTypeRef cf) { return cf ? objc_autorelease(CFBridgingId(cf)) : nullptr; }

id pbData(PBBytes const& b) { return pbAutoreleased(CFDataCreate(nullptr, b.data(), CFIndex(b.size()))); }

id pbTypesArray(std::vector<std::string> const& types) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto const& t : types) {
        CFStringRef s = pbString(t);
        CFArrayAppendValue(a, s);
        // The array retains the string through its callbacks, so this drops only the creator's
        // reference.
        CFRelease(s);
    }
    return pbAutoreleased(a);
}

std::vector<std::string> pbTypesOf(id array) {
    std::vector<std::string> out;
    if (!array) return out;
    auto a = reinterpret_cast<CFArrayRef>(array);
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
        auto v = static_cast<CFTypeRef>(CFArrayGetValueAtIndex(a, i));
        if (v && CFGetTypeID(v) == CFStringGetTypeID()) out.push_back(pbText(static_cast<CFStringRef>(v)));
    }
    return out;
}

// Bytes of what a writer answers: data as is, a string as UTF-8, any other
// property list as XML.
std::optional<PBBytes> pbBytesOf(id plist) {
    // nullopt means no data, which callers treat differently from an empty vector: an empty string
    // is valid data of zero bytes.
    if (!plist) return std::nullopt;
    auto cf = reinterpret_cast<CFTypeRef>(plist);
    if (CFGetTypeID(cf) == CFDataGetTypeID()) {
        auto d = static_cast<CFDataRef>(cf);
        UInt8 const* p = CFDataGetBytePtr(d);
        return PBBytes(p, p + CFDataGetLength(d));
    }
    if (CFGetTypeID(cf) == CFStringGetTypeID()) {
        std::string const s = pbText(static_cast<CFStringRef>(cf));
        return PBBytes(s.begin(), s.end());
    }
    CFDataRef d = CFPropertyListCreateData(nullptr, cf, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!d) return std::nullopt;
    UInt8 const* p = CFDataGetBytePtr(d);
    PBBytes out(p, p + CFDataGetLength(d));
    CFRelease(d);
    return out;
}

Protocol* pbProtocol(char const* name) {
    // Looked up first because objc_allocateProtocol returns null for a name that already exists.
    if (Protocol* p = objc_getProtocol(name)) return p;
    Protocol* p = objc_allocateProtocol(name);
    objc_registerProtocol(p);
    return p;
}

// ---- items

struct PBItem {
    // A vector rather than a map, so the types are listed in the order they were set.
    std::vector<std::pair<std::string, PBBytes>> data;
    id provider = nullptr; // retained
    // Types for which the provider is asked on request; a type stays here after its bytes have
    // arrived in data.
    std::vector<std::string> promised;
};

Ivar pbItemIvar();
// The object must have been through "init"; before that the ivar is null and there is nothing to
// refer to.
PBItem& pbItem(id self) { return **reinterpret_cast<PBItem**>(reinterpret_cast<char*>(self) + ivar_getOffset(pbItemIvar())); }

id pbItemInit(id self, SEL) {
    *reinterpret_cast<PBItem**>(reinterpret_cast<char*>(self) + ivar_getOffset(pbItemIvar())) = new PBItem;
    return self;
}

void pbItemDealloc(id self, SEL) {
    auto*& item = *reinterpret_cast<PBItem**>(reinterpret_cast<char*>(self) + ivar_getOffset(pbItemIvar()));
    if (item && item->provider) objc_release(item->provider);
    delete item;
    item = nullptr;
    // Comes last, since the root's dealloc frees the memory that holds the ivar.
    objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
}

BOOL pbItemSetData(id self, SEL, id data, id type) {
    auto bytes = pbBytesOf(data);
    if (!bytes || !type) return NO;
    std::string const t = pbText(reinterpret_cast<CFStringRef>(type));
    auto& item = pbItem(self);
    // A type set before keeps its place in the order; only its bytes are replaced.
    for (auto& [k, v] : item.data)
        if (k == t) {
            v = std::move(*bytes);
            return YES;
        }
    item.data.emplace_back(t, std::move(*bytes));
    return YES;
}

BOOL pbItemSetProvider(id self, SEL, id provider, id types) {
    auto& item = pbItem(self);
    if (provider) objc_retain(provider);
    if (item.provider) objc_release(item.provider);
    item.provider = provider;
    // Replaces the earlier promises; data already stored stays.
    item.promised = pbTypesOf(types);
    return YES;
}

// Stored types come first, then promises not yet among them: data for A and promises A, B give A,
// B.
std::vector<std::string> pbItemTypeList(PBItem const& item) {
    std::vector<std::string> out;
    for (auto const& [k, v] : item.data) out.push_back(k);
    for (auto const& t : item.promised)
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

id pbItemTypes(id self, SEL) { return pbTypesArray(pbItemTypeList(pbItem(self))); }

id pbItemDataForType(id self, SEL, id type) {
    std::string const t = pbText(reinterpret_cast<CFStringRef>(type));
    auto& item = pbItem(self);
    auto find = [&]() -> PBBytes const* {
        for (auto const& [k, v] : item.data)
            if (k == t) return &v;
        return nullptr;
    };
    if (auto const* b = find()) return pbData(*b);
    if (item.provider && std::find(item.promised.begin(), item.promised.end(), t) != item.promised.end()) {
        // The answer comes back through the item: what the provider stores with "setData:forType:"
        // is found by repeating the search. Such data stays in the item, and later requests for
        // the type do not reach the provider.
        objc::msg<void>(item.provider, "pasteboard:item:provideDataForType:", id(nullptr), self, type);
        if (auto const* b = find()) return pbData(*b);
    }
    return nullptr;
}

id pbItemWritable(id self, SEL, id) { return pbItemTypes(self, nullptr); }

NSUInteger pbItemOptions(id self, SEL, id type, id) {
    std::string const t = pbText(reinterpret_cast<CFStringRef>(type));
    for (auto const& [k, v] : pbItem(self).data)
        if (k == t) return 0;
    // A type without stored bytes is promised, so the pasteboard puts off asking for it. Once the
    // provider has supplied the bytes, the loop above finds them and answers 0.
    return NSPasteboardWritingPromised;
}

id pbItemPlist(id self, SEL, id type) { return pbItemDataForType(self, nullptr, type); }

Class pbMakeItemClass() {
    using objc::signature;
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSPasteboardItem", 0);
    class_addIvar(cls, "_item", sizeof(PBItem*), 3, "^v");
    class_addProtocol(cls, NSPasteboardWritingProtocol());
    auto add = [&](char const* name, auto f, std::string const& types) {
        class_addMethod(cls, sel_registerName(name), reinterpret_cast<IMP>(f), types.c_str());
    };
    add("init", pbItemInit, signature<id, id, SEL>());
    add("dealloc", pbItemDealloc, signature<void, id, SEL>());
    add("setData:forType:", pbItemSetData, signature<BOOL, id, SEL, id, id>());
    add("setDataProvider:forTypes:", pbItemSetProvider, signature<BOOL, id, SEL, id, id>());
    add("types", pbItemTypes, signature<id, id, SEL>());
    add("dataForType:", pbItemDataForType, signature<id, id, SEL, id>());
    add("writableTypesForPasteboard:", pbItemWritable, signature<id, id, SEL, id>());
    add("writingOptionsForType:pasteboard:", pbItemOptions, signature<NSUInteger, id, SEL, id, id>());
    add("pasteboardPropertyListForType:", pbItemPlist, signature<id, id, SEL, id>());
    objc_registerClassPair(cls);
    return cls;
}

Ivar pbItemIvar() {
    // Must not be reached from pbMakeItemClass: NSPasteboardItemClass would then be re-entered
    // during the initialization of its own static.
    static Ivar const ivar = class_getInstanceVariable(NSPasteboardItemClass(), "_item");
    return ivar;
}

// ---- pasteboards

constexpr std::int32_t PBImmortal = -0x40000000;

// What one written object offers. A promised type stays in promised after it has been fetched into
// data; a type in neither is one for which the writer gave no bytes.
struct PBEntry {
    id writer = nullptr; // retained
    std::vector<std::string> types;
    std::map<std::string, PBBytes> data; // fetched or written at once
    std::vector<std::string> promised;
};

struct PBState {
    std::string name;
    bool general = false;
    bool written = false; // types is nil until the first write or clear
    NSInteger changeCount = 0;
    std::vector<PBEntry> entries;

    // Gives back the references to the writers before the entries go; written and changeCount are
    // left for the caller to set.
    void clear() {
        for (auto& e : entries) objc_release(e.writer);
        entries.clear();
    }
};

Ivar pbStateIvar();
PBState& pbState(id self) { return **reinterpret_cast<PBState**>(reinterpret_cast<char*>(self) + ivar_getOffset(pbStateIvar())); }

std::map<std::string, id>& pbNamed() {
    static auto* const named = new std::map<std::string, id>; // pasteboards live as long as the process
    return *named;
}

// Returns the same object for the same name, creating it on first use. Creation does not send
// "init", so the state is attached here, before the object goes into the table.
id pbWithName(id cls, SEL, id name) {
    std::string const n = pbText(reinterpret_cast<CFStringRef>(name));
    auto& named = pbNamed();
    if (auto it = named.find(n); it != named.end()) return it->second;
    id pb = class_createInstance(reinterpret_cast<Class>(cls), 0);
    pb->refs.store(PBImmortal); // pasteboards live as long as the process
    auto* state = new PBState;
    state->name = n;
    state->general = n == pbText(NSPasteboardNameGeneral);
    *reinterpret_cast<PBState**>(reinterpret_cast<char*>(pb) + ivar_getOffset(pbStateIvar())) = state;
    named.emplace(n, pb);
    return pb;
}

id pbGeneral(id cls, SEL) { return pbWithName(cls, nullptr, CFBridgingId(NSPasteboardNameGeneral)); }

id pbUnique(id cls, SEL) {
    static std::atomic<unsigned> next{0};
    // The counter is raised before use, so the first name ends in 1 and the second in 2.
    std::string const name = "Apple CFPasteboard unique " + std::to_string(++next);
    CFStringRef s = pbString(name);
    id pb = pbWithName(cls, nullptr, CFBridgingId(s));
    CFRelease(s);
    return pb;
}

id pbName(id self, SEL) {
    CFStringRef s = pbString(pbState(self).name);
    return pbAutoreleased(s);
}

// Lists each type once, in the order of its first appearance over the entries: A, B and B, C give
// A, B, C.
std::vector<std::string> pbTypeList(PBState const& s) {
    std::vector<std::string> out;
    for (auto const& e : s.entries)
        for (auto const& t : e.types)
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

id pbTypes(id self, SEL) {
    PBState const& s = pbState(self);
    // Foreign types, when the X side reports them, take the place of the local ones even if
    // entries are still held.
    if (s.general)
        if (auto foreign = pasteboard::x11::foreignTypes()) return pbTypesArray(*foreign);
    // Null tells "never written" from "empty": after "clearContents" the local result is an empty
    // array.
    if (!s.written) return nullptr;
    return pbTypesArray(pbTypeList(s));
}

// Answers from data if it can, else asks the writer for a promised type and keeps the bytes. A
// failed fetch is not kept, so the writer is asked again next time. A type neither stored nor
// promised gives nullopt.
std::optional<PBBytes> pbFetch(id pb, PBEntry& e, std::string const& type) {
    if (auto it = e.data.find(type); it != e.data.end()) return it->second;
    if (std::find(e.promised.begin(), e.promised.end(), type) == e.promised.end()) return std::nullopt;
    CFStringRef t = pbString(type);
    id plist = objc::msg<id>(e.writer, "pasteboardPropertyListForType:", CFBridgingId(t));
    CFRelease(t);
    auto bytes = pbBytesOf(plist);
    if (bytes) e.data[type] = *bytes;
    (void)pb;
    return bytes;
}

id pbDataForType(id self, SEL, id type) {
    if (!type) return nullptr;
    std::string const t = pbText(reinterpret_cast<CFStringRef>(type));
    PBState& s = pbState(self);
    if (s.general)
        if (pasteboard::x11::foreignTypes()) {
            // There is no fallback to the local entries when the foreign side has no such data.
            auto bytes = pasteboard::x11::foreignData(t);
            return bytes ? pbData(*bytes) : nullptr;
        }
    for (auto& e : s.entries)
        if (std::find(e.types.begin(), e.types.end(), t) != e.types.end()) {
            // The first entry that lists the type decides, even when it yields nothing; later
            // entries are not tried.
            auto bytes = pbFetch(self, e, t);
            return bytes ? pbData(*bytes) : nullptr;
        }
    return nullptr;
}

// What other programs may ask for, fetched now: the X side cannot wait for
// the main thread.
void pbPublish(id self, PBState& s) {
    if (!s.general || !pasteboard::x11::available()) return;
    pasteboard::x11::Entries entries;
    for (auto& e : s.entries)
        for (auto const& t : e.types) {
            if (std::any_of(entries.begin(), entries.end(), [&](auto const& x) { return x.first == t; })) continue;
            // Promises are fetched here too, so on the general pasteboard they are asked for right
            // after a write while the X side is available.
            if (auto bytes = pbFetch(self, e, t)) entries.emplace_back(t, std::move(*bytes));
        }
    pasteboard::x11::publish(std::move(entries));
}

NSInteger pbClear(id self, SEL) {
    PBState& s = pbState(self);
    s.clear();
    s.written = true;
    ++s.changeCount;
    pbPublish(self, s);
    return s.changeCount;
}

BOOL pbWrite(id self, SEL, id objects) {
    if (!objects) return NO;
    PBState& s = pbState(self);
    auto a = reinterpret_cast<CFArrayRef>(objects);
    // All objects are checked before the first is added, so a refused call changes neither the
    // entries nor the change count.
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
        id w = CFBridgingId(CFArrayGetValueAtIndex(a, i));
        if (!w || !class_respondsToSelector(object_getClass(w), sel_registerName("writableTypesForPasteboard:"))) return NO;
    }
    s.written = true;
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
        PBEntry e;
        e.writer = objc_retain(CFBridgingId(CFArrayGetValueAtIndex(a, i)));
        e.types = pbTypesOf(objc::msg<id>(e.writer, "writableTypesForPasteboard:", self));
        // The options method is optional; without it the options are 0 and the data is fetched at
        // once.
        bool const asks = class_respondsToSelector(object_getClass(e.writer), sel_registerName("writingOptionsForType:pasteboard:"));
        for (auto const& t : e.types) {
            CFStringRef type = pbString(t);
            NSUInteger const options =
                asks ? objc::msg<NSUInteger>(e.writer, "writingOptionsForType:pasteboard:", CFBridgingId(type), self) : 0;
            if (options & NSPasteboardWritingPromised) {
                e.promised.push_back(t);
            } else {
                id plist = objc::msg<id>(e.writer, "pasteboardPropertyListForType:", CFBridgingId(type));
                if (auto bytes = pbBytesOf(plist)) e.data[t] = std::move(*bytes);
            }
            CFRelease(type);
        }
        s.entries.push_back(std::move(e));
    }
    // Raised once per call, however many objects: on a new pasteboard a clear and then a write of
    // three objects give 1 and 2.
    ++s.changeCount;
    pbPublish(self, s);
    return YES;
}

id pbItems(id self, SEL) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto const& e : pbState(self).entries) CFArrayAppendValue(a, e.writer);
    return pbAutoreleased(a);
}

NSInteger pbChangeCount(id self, SEL) { return pbState(self).changeCount; }

Class pbMakeClass() {
    using objc::signature;
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSPasteboard", 0);
    class_addIvar(cls, "_state", sizeof(PBState*), 3, "^v");
    auto add = [](Class c, char const* name, auto f, std::string const& types) {
        class_addMethod(c, sel_registerName(name), reinterpret_cast<IMP>(f), types.c_str());
    };
    add(cls, "name", pbName, signature<id, id, SEL>());
    add(cls, "types", pbTypes, signature<id, id, SEL>());
    add(cls, "dataForType:", pbDataForType, signature<id, id, SEL, id>());
    add(cls, "clearContents", pbClear, signature<NSInteger, id, SEL>());
    add(cls, "writeObjects:", pbWrite, signature<BOOL, id, SEL, id>());
    add(cls, "pasteboardItems", pbItems, signature<id, id, SEL>());
    add(cls, "changeCount", pbChangeCount, signature<NSInteger, id, SEL>());
    objc_registerClassPair(cls);
    // Class methods go to the metaclass. Adding them after registration works, since only ivars
    // are refused then.
    Class meta = object_getClass(reinterpret_cast<id>(cls));
    add(meta, "generalPasteboard", pbGeneral, signature<id, id, SEL>());
    add(meta, "pasteboardWithName:", pbWithName, signature<id, id, SEL, id>());
    add(meta, "pasteboardWithUniqueName", pbUnique, signature<id, id, SEL>());
    return cls;
}

Ivar pbStateIvar() {
    static Ivar const ivar = class_getInstanceVariable(NSPasteboardClass(), "_state");
    return ivar;
}

} // namespace

Protocol* NSPasteboardWritingProtocol() {
    static Protocol* const p = pbProtocol("NSPasteboardWriting");
    return p;
}

Protocol* NSPasteboardItemDataProviderProtocol() {
    static Protocol* const p = pbProtocol("NSPasteboardItemDataProvider");
    return p;
}

Class NSPasteboardClass() {
    static Class const cls = pbMakeClass();
    return cls;
}

Class NSPasteboardItemClass() {
    static Class const cls = pbMakeItemClass();
    return cls;
}

namespace pasteboard {
bool x11Connected() { return x11::available(); }
} // namespace pasteboard
