/*
 * Tests how data moves between components and the clipboard through flavours, the transferables
 * that offer them and the handlers that export and import. A copy or cut asks the source's handler
 * for a transferable, lets it take back the actions, writes the clipboard and then reports the
 * export. A paste reads the clipboard, hands the data to the target's handler and reports the
 * import. Handlers log these calls, so the tests check their order as well as the result. The
 * general pasteboard is shared between tests, so a test that compares its contents first sets them
 * itself.
 */
#include "ui/component.h"
#include "ui/macos/pasteboard.h"
#include "ui/transferhandler.h"

#include "foundation/url.h"
#include "platform/pasteboard/pasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace transfer_test {

// Throws std::bad_any_cast when something other than a std::string is held, so a flavour that
// yields the wrong type fails the test.
std::string anyText(std::any const& a) { return std::any_cast<std::string>(a); }

// Copies a text, pastes into a log; counts the calls it hears.
struct TextHandler : TransferHandler {
    // Mutable because the handler's methods are const. When two components share one handler,
    // their calls end up in one log in call order.
    mutable std::vector<std::string> log;
    std::string text = "copied";
    bool refuseSource = false;
    std::unique_ptr<Transferable> create(Component*) const override {
        log.push_back("create");
        return std::make_unique<TextSelection>(text);
    }
    void source(TransferSupport& d) const override {
        if (refuseSource) d.actions.clear();
    }
    // The number logged is the enum's value: 1 after a copy, 2 after a cut. The base version still
    // runs, so the override adds no more than the log line.
    void exported(TransferSupport& d, Transfer a) const override {
        log.push_back("exported " + std::to_string(int(a)));
        TransferHandler::exported(d, a);
    }
    Transfer supports(TransferSupport& d) const override {
        return d.transferable->supports(DataFlavour::text()) ? Transfer::Copy : Transfer::None;
    }
    // Logs the text it fetches, so the log proves which data arrived and not just that a call
    // came. The Copy returned here is what imported hears next.
    Transfer import(TransferSupport& d) const override {
        log.push_back("import " + anyText(d.transferable->data(DataFlavour::text())));
        return Transfer::Copy;
    }
    void imported(TransferSupport& d, Transfer a) const override {
        log.push_back("imported " + std::to_string(int(a)));
    }
};

std::string generalBytes(CFStringRef type) {
    objc::AutoreleasePool pool;
    id pb = objc::msg<id>(NSPasteboardClass(), "generalPasteboard");
    auto d = reinterpret_cast<CFDataRef>(objc::msg<id>(pb, "dataForType:", CFBridgingId(type)));
    if (!d) return "<none>";
    return std::string(reinterpret_cast<char const*>(CFDataGetBytePtr(d)), std::size_t(CFDataGetLength(d)));
}

// A pasteboard of its own, written with raw items.
id rawPasteboard(std::vector<std::pair<CFStringRef, std::string>> const& data) {
    // Counts up so that each call gets a name of its own; a repeated name would give back the same
    // pasteboard with its old contents.
    static int n = 0;
    std::string const name = "transfer test " + std::to_string(++n);
    CFStringRef s = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    id pb = objc::msg<id>(NSPasteboardClass(), "pasteboardWithName:", CFBridgingId(s));
    CFRelease(s);
    // A pasteboard has to be cleared before objects are written to it.
    objc::msg<NSInteger>(pb, "clearContents");
    CFMutableArrayRef items = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto const& [type, bytes] : data) {
        // "new" gives this loop one reference and the array takes another on append, so the
        // release at the end leaves the item to the array.
        id item = objc::msg<id>(NSPasteboardItemClass(), "new");
        CFDataRef d = CFDataCreate(nullptr, reinterpret_cast<UInt8 const*>(bytes.data()), CFIndex(bytes.size()));
        objc::msg<BOOL>(item, "setData:forType:", CFBridgingId(d), CFBridgingId(type));
        CFRelease(d);
        CFArrayAppendValue(items, item);
        objc_release(item);
    }
    // With no data this writes an empty list, which is the "nothing" case of the reading test.
    objc::msg<BOOL>(pb, "writeObjects:", CFBridgingId(items));
    CFRelease(items);
    return pb;
}

// Flavours with one step of conversion between them.
struct Celsius : DataFlavour {
    using DataFlavour::DataFlavour;
    // Declared here but defined after kelvin(), because it returns that object and Kelvin is not
    // yet known at this point.
    FlavourSet convertibles() const override;
    // Three different formulas tell the tests which conversion ran: this from takes off 100, the
    // to below adds 1000, and Kelvin's from adds 273.
    std::any from(DataFlavour const&, std::any const& v) const override { return std::any_cast<int>(v) - 100; }
    std::any to(DataFlavour const&, std::any const& v) const override { return std::any_cast<int>(v) + 1000; }
};
struct Kelvin : DataFlavour {
    using DataFlavour::DataFlavour;
    // Null means no conversions. The set is not owned, so a test that points this at a local set
    // must put null back before the set goes.
    FlavourSet const* conv = nullptr;
    FlavourSet convertibles() const override { return conv ? *conv : FlavourSet{}; }
    std::any from(DataFlavour const&, std::any const& v) const override { return std::any_cast<int>(v) + 273; }
};
// One object for the whole program, so a conv set by one test stays in force until it is reset.
Kelvin& kelvin() {
    static Kelvin k(DataFlavour::registered, "test/kelvin");
    return k;
}
FlavourSet Celsius::convertibles() const { return {kelvin()}; }

// Made without the registered tag, so it gets a pasteboard type of its own, and static, so that it
// keeps the type from first use to the program's end.
DataFlavour& privateItems() {
    static DataFlavour f("application/x-quillo-test-items");
    return f;
}

} // namespace transfer_test

using namespace transfer_test;

TEST(Transfer, TransferablesOfferTheirFlavours) {
    TextSelection plain("abc");
    EXPECT_EQ(plain.available().names(), (std::vector<std::string>{"text/plain"}));
    EXPECT_EQ(anyText(plain.data(DataFlavour::text())), "abc");
    // Written out with try, where EXPECT_THROW would not check the message; FAIL covers the path
    // on which nothing is thrown.
    try {
        plain.data(DataFlavour::html());
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Unsupported flavour");
    }
    // The first and the last part both offer "text/plain". It is listed once and the earlier part
    // answers, so the text is "first" and not "second". Names appear in the order in which the
    // parts bring them.
    auto proxy = make_proxy_transferable(std::make_unique<TextSelection>("first", "<b>first</b>"),
                                         std::make_unique<SimpleSelection<int>>(privateItems(), 7),
                                         std::make_unique<TextSelection>("second"));
    EXPECT_EQ(proxy->available().names(),
              (std::vector<std::string>{"text/plain", "text/html", "application/x-quillo-test-items"}));
    EXPECT_EQ(anyText(proxy->data(DataFlavour::text())), "first");
    EXPECT_EQ(std::any_cast<int>(proxy->data(privateItems())), 7);
    EXPECT_THROW(proxy->data(DataFlavour::url()), std::invalid_argument);
    DataFlavour base(DataFlavour::registered, "x/y");
    // The base pack and unpack refuse with an exception, so a flavour with its own byte form
    // overrides both, as Items does further down.
    EXPECT_THROW(base.pack(std::any(1)), std::invalid_argument);
    EXPECT_THROW(base.unpack(ByteRange(nullptr, nullptr)), std::invalid_argument);
}

TEST(Transfer, KeysBindCopyCutAndPaste) {
    struct Case {
        KeyCode key;
        TransferHandler::KeyAction action;
    };
    // Modifiers must match exactly: command and v pastes, while command, shift and v does nothing.
    // Letter case does not matter, as the capital X shows, and key 21 copies or pastes depending
    // on the modifier.
    Case const cases[] = {
        {{0, U'c', ModCommand}, TransferHandler::copy_handler},
        {{21, 0, ModCommand}, TransferHandler::copy_handler},
        {{0, U'X', ModCommand}, TransferHandler::cut_handler},
        {{22, 0, ModShift}, TransferHandler::cut_handler},
        {{0, U'v', ModCommand}, TransferHandler::paste_handler},
        {{21, 0, ModShift}, TransferHandler::paste_handler},
        {{0, U'c', 0}, nullptr},
        {{0, U'v', ModCommand | ModShift}, nullptr},
    };
    for (auto const& c : cases) EXPECT_EQ(TransferHandler::action_for(c.key), c.action) << char(c.key.character) << c.key.key;
}

TEST(Transfer, CopyAndPasteThroughTheClipboard) {
    auto source = KRLib::make_ref<Component>();
    auto target = KRLib::make_ref<Component>();
    KRLib::Ref<TextHandler> h(new TextHandler);
    source->transferHandler(h);
    target->transferHandler(h);
    // Giving a component a transfer handler also gives it the default drop handler; setting the
    // transfer handler to null takes that away again, as the end of this test shows.
    EXPECT_EQ(target->dropHandler(), DefaultDropHandler::instance());
    h->text = "first copy";
    TransferHandler::copy_handler(source.get());
    TransferHandler::paste_handler(target.get());
    EXPECT_EQ(h->log, (std::vector<std::string>{"create", "exported 1", "import first copy", "imported 1"}));
    h->log.clear();
    h->text = "cut";
    TransferHandler::cut_handler(source.get());
    EXPECT_EQ(h->log, (std::vector<std::string>{"create", "exported 2"}));
    EXPECT_EQ(generalBytes(NSPasteboardTypeString), "cut");

    // A source that takes back every action leaves the clipboard alone.
    h->log.clear();
    // With its actions cleared in source, the export ends after create: exported is not called and
    // the clipboard keeps "cut" instead of taking "never".
    h->refuseSource = true;
    h->text = "never";
    TransferHandler::copy_handler(source.get());
    EXPECT_EQ(h->log, (std::vector<std::string>{"create"}));
    EXPECT_EQ(generalBytes(NSPasteboardTypeString), "cut");
    source->transferHandler(nullptr);
    EXPECT_FALSE(source->dropHandler());
}

TEST(Transfer, ChainedHandlersChooseAndMerge) {
    // Overrides nothing but create, so it accepts no import and the chain has to pass over it to
    // the next handler.
    struct Refuses : TransferHandler {
        std::unique_ptr<Transferable> create(Component*) const override {
            return std::make_unique<SimpleSelection<int>>(privateItems(), 1);
        }
    };
    KRLib::Ref<TextHandler> files(new TextHandler);
    ChainedTransferHandler chain({KRLib::Ref<TransferHandler>(new Refuses), files});
    TextSelection data("a file");
    TransferSupport d;
    d.transferable = &data;
    // Has to come before import, because it picks the handler that import and imported then go to.
    // imported forgets the choice, so the second import returns None and adds no line to the log.
    EXPECT_EQ(chain.supports(d), Transfer::Copy);
    EXPECT_EQ(chain.chosen(), files.get());
    EXPECT_EQ(chain.import(d), Transfer::Copy);
    chain.imported(d, Transfer::Copy);
    EXPECT_EQ(chain.chosen(), nullptr);
    EXPECT_EQ(chain.import(d), Transfer::None);
    EXPECT_EQ(files->log, (std::vector<std::string>{"import a file", "imported 1"}));
    // Creating needs no chosen handler: the chain merges what its handlers create, in their order.
    auto both = chain.create(nullptr);
    EXPECT_EQ(both->available().names(), (std::vector<std::string>{"application/x-quillo-test-items", "text/plain"}));
}

TEST(Pasteboard, FlavoursGetTheirTypes) {
    struct Case {
        DataFlavour const* flavour;
        char const* name;
        std::string type;
    };
    // "plain" and "again" end up with one type, because a private type is the prefix plus what
    // follows the slash, or the whole name without one. "twice" repeats a name that is already
    // taken.
    DataFlavour plain("noslash");
    DataFlavour again("other/noslash");
    DataFlavour twice("noslash");
    std::string const prefix = private_type_prefix;
    Case const cases[] = {
        {&DataFlavour::url(), "application/x-url", "public.url"},
        {&DataFlavour::html(), "text/html", "public.html"},
        {&DataFlavour::text(), "text/plain", "public.utf8-plain-text"},
        {&DataFlavour::file_list(), "application/x-files", "NSFilenamesPboardType"},
        {&privateItems(), "application/x-quillo-test-items", prefix + "x-quillo-test-items"},
        {&plain, "noslash", prefix + "noslash"},
        {&again, "other/noslash", prefix + "noslash"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.flavour->name(), c.name);
        EXPECT_EQ(pasteboard_type(*c.flavour), c.type) << c.name;
    }
    auto const same = flavours_of_type(prefix + "noslash");
    EXPECT_EQ(same.size(), 2u); // the second "noslash" registered nothing
    // A flavour made with the tag gets no type by itself, and asking for one throws instead of
    // returning an empty string.
    EXPECT_THROW(pasteboard_type(DataFlavour(DataFlavour::registered, "unknown")), std::out_of_range);
    auto const formats = MacTransferable::formats();
    EXPECT_NE(std::find(formats.begin(), formats.end(), "NSFilenamesPboardType"), formats.end());
}

TEST(Pasteboard, TextAndHtmlTravelAsPlainBytes) {
    Clipboard::put(std::make_unique<TextSelection>("abc", "<p>abc</p>"));
    EXPECT_EQ(generalBytes(NSPasteboardTypeString), "abc");
    EXPECT_EQ(generalBytes(NSPasteboardTypeHTML), "<p>abc</p>");
    Bytes const packed = DataFlavour::text().pack(std::string("abc"));
    EXPECT_EQ(std::string(packed.begin(), packed.end()), "abc");
    // What older instances wrote, a property list of one string, still reads.
    std::string const plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<string>abc</string>\n</plist>\n";
    auto const* p = reinterpret_cast<std::uint8_t const*>(plist.data());
    // unpack receives nothing but the bytes, as a begin and end pair, so it has to recognise the
    // property list by its contents; the caller does not say which form it passes.
    EXPECT_EQ(anyText(DataFlavour::text().unpack(ByteRange(p, p + plist.size()))), "abc");
}

TEST(Pasteboard, ClipboardRoundTripsEveryFlavour) {
    // The space and the accented letter check that paths come back unescaped and with their
    // encoding intact.
    std::vector<std::string> const paths{"/tmp/a b.wav", "/tmp/é.aif", "/x/y.sfz"};
    struct Case {
        char const* what;
        // A function and not a ready object, because the clipboard takes ownership of the
        // transferable it is given and each case builds its own.
        std::function<std::unique_ptr<Transferable>()> make;
        DataFlavour const* flavour;
        std::function<void(std::any const&)> check;
    };
    Case const cases[] = {
        {"text", [] { return std::make_unique<TextSelection>("Grüße"); }, &DataFlavour::text(),
         [](std::any const& v) { EXPECT_EQ(anyText(v), "Grüße"); }},
        {"html", [] { return std::make_unique<TextSelection>("x", "<i>x</i>"); }, &DataFlavour::html(),
         [](std::any const& v) { EXPECT_EQ(anyText(v), "<i>x</i>"); }},
        {"url",
         [] { return std::make_unique<SimpleSelection<KRLib::URL>>(DataFlavour::url(), KRLib::URL("https://example.org/a?b=c")); },
         &DataFlavour::url(), [](std::any const& v) { EXPECT_EQ(std::any_cast<KRLib::URL>(v).str(), "https://example.org/a?b=c"); }},
        {"files",
         [&] { return std::make_unique<SimpleSelection<std::vector<std::string>>>(DataFlavour::file_list(), paths); },
         &DataFlavour::file_list(), [&](std::any const& v) { EXPECT_EQ(std::any_cast<std::vector<std::string>>(v), paths); }},
    };
    for (auto const& c : cases) {
        Clipboard::put(c.make());
        auto got = Clipboard::get();
        // Stops the test on null, since the next line would dereference it.
        ASSERT_TRUE(got) << c.what;
        EXPECT_TRUE(got->supports(*c.flavour)) << c.what;
        c.check(got->data(*c.flavour));
    }
}

TEST(Pasteboard, PrivateFlavoursArePromisedAndPacked) {
    struct Items : DataFlavour {
        using DataFlavour::DataFlavour;
        Bytes pack(std::any const& v) const override {
            auto const& s = std::any_cast<std::string const&>(v);
            return Bytes(s.begin(), s.end());
        }
        std::any unpack(ByteRange b) const override { return std::string(b.begin(), b.end()); }
    };
    // Static for two reasons: the flavour stays registered, and a local class may use a static
    // local but not an automatic one. The second is also why Counting gets its counter by
    // reference through the constructor.
    static Items items("application/x-quillo-regions");
    int made = 0;
    struct Counting : Transferable {
        int& made;
        explicit Counting(int& m) : made(m) {}
        std::any data(DataFlavour const&) const override {
            ++made;
            return std::string("region 1, region 2");
        }
        FlavourSet available() const override { return {items}; }
    };
    Clipboard::put(std::make_unique<Counting>(made));
    // Checked without an X connection, where data is packed when a reader asks; with one, the
    // packing need not wait for the reads below.
    if (!pasteboard::x11Connected()) {
        EXPECT_EQ(made, 0); // promised: nothing packed until asked
    }
    auto got = Clipboard::get();
    EXPECT_EQ(got->available().names(), (std::vector<std::string>{"application/x-quillo-regions"}));
    EXPECT_EQ(anyText(got->data(items)), "region 1, region 2");
    EXPECT_THROW(got->data(DataFlavour::text()), std::invalid_argument);
}

TEST(Pasteboard, GoneFlavoursLeaveThePasteboardAlone) {
    Clipboard::put(std::make_unique<TextSelection>("keep me"));
    {
        // Lives until the end of the block and takes its type with it, so the lookup below finds
        // nothing. The second flavour shares its name with the real text flavour, which must still
        // work after the namesake has gone.
        DataFlavour passing("application/x-passing");
        DataFlavour unregistered(DataFlavour::registered, "text/plain");
    }
    EXPECT_TRUE(flavours_of_type(std::string(private_type_prefix) + "x-passing").empty());
    EXPECT_EQ(generalBytes(NSPasteboardTypeString), "keep me");
    EXPECT_EQ(anyText(Clipboard::get()->data(DataFlavour::text())), "keep me");
}

TEST(Pasteboard, FileListsBecomeOneItemPerPath) {
    std::vector<std::string> const paths{"/a/one.wav", "/a/two.wav", "/b/three.wav"};
    Clipboard::put(std::make_unique<SimpleSelection<std::vector<std::string>>>(DataFlavour::file_list(), paths));
    objc::AutoreleasePool pool;
    id pb = objc::msg<id>(NSPasteboardClass(), "generalPasteboard");
    auto items = reinterpret_cast<CFArrayRef>(objc::msg<id>(pb, "pasteboardItems"));
    // Three paths give four items: item 0 is the data object, and item i holds path i - 1 as a
    // file URL.
    ASSERT_EQ(CFArrayGetCount(items), 4);
    EXPECT_EQ(object_getClass(CFBridgingId(CFArrayGetValueAtIndex(items, 0))), MacDataObjectClass());
    for (CFIndex i = 1; i < 4; ++i) {
        id item = CFBridgingId(CFArrayGetValueAtIndex(items, i));
        auto d = reinterpret_cast<CFDataRef>(objc::msg<id>(item, "dataForType:", CFBridgingId(kUTTypeFileURL)));
        ASSERT_TRUE(d);
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(CFDataGetBytePtr(d)), std::size_t(CFDataGetLength(d))),
                  "file://" + paths[std::size_t(i - 1)]);
    }
}

TEST(Pasteboard, ReadingOffersWhatTheTypesAllow) {
    struct Case {
        char const* what;
        std::vector<std::pair<CFStringRef, std::string>> data;
        std::vector<std::string> flavours;
    };
    Case const cases[] = {
        {"text and html", {{NSPasteboardTypeString, "t"}, {NSPasteboardTypeHTML, "<b>t</b>"}}, {"text/plain", "text/html"}},
        {"unknown type", {{CFSTR("com.example.other"), "?"}}, {}},
        {"file urls only", {{kUTTypeFileURL, "file:///a.wav"}}, {"application/x-files"}},
        {"nothing", {}, {}},
    };
    for (auto const& c : cases) {
        MacTransferable t(rawPasteboard(c.data));
        EXPECT_EQ(t.available().names(), c.flavours) << c.what;
    }
    MacTransferable files(rawPasteboard({{kUTTypeFileURL, "file:///a.wav"}}));
    // A file URL alone is enough for the flavour to be offered, yet the list read from it is
    // empty, so an offer does not promise paths.
    EXPECT_TRUE(std::any_cast<std::vector<std::string>>(files.data(DataFlavour::file_list())).empty());
    try {
        files.data(DataFlavour::text());
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Unsupported flavour");
    }
}

TEST(Pasteboard, ClearedClipboardStillGivesATransferable) {
    if (pasteboard::x11Connected()) GTEST_SKIP() << "the X clipboard decides what is there";
    objc::AutoreleasePool pool;
    id pb = objc::msg<id>(NSPasteboardClass(), "generalPasteboard");
    objc::msg<NSInteger>(pb, "clearContents");
    // An empty clipboard gives an object without flavours and not a null pointer, so a caller
    // learns from available() that there is nothing to paste.
    auto t = Clipboard::get();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->available().empty());
    TransferHandler::paste_handler(nullptr); // no component: nothing happens
}

TEST(Pasteboard, ConvertingTransferableTakesOneStep) {
    Celsius celsius(DataFlavour::registered, "test/celsius");
    FlavourSet const toCelsius{celsius};
    // Starts without conversions, whatever state the shared object was left in.
    kelvin().conv = nullptr;
    struct Offers : Transferable {
        DataFlavour const& f;
        int v;
        Offers(DataFlavour const& f, int v) : f(f), v(v) {}
        // Ignores the flavour asked for and gives the stored number, so a changed number must come
        // from the wrapper's conversion.
        std::any data(DataFlavour const&) const override { return v; }
        FlavourSet available() const override { return {f}; }
    };
    // Only celsius offered: kelvin through celsius' convertibles (its to).
    Offers c(celsius, 20);
    // Instantiated with a reference type, so it refers to c and does not own it. It is used again
    // below after conv has changed and then gives another result: conversions are looked up at the
    // call, not here.
    ConvertingTransferable<Transferable const&> fromC(c);
    EXPECT_TRUE(fromC.supports(kelvin()));
    // 20 + 1000 = 1020, by Celsius' to.
    EXPECT_EQ(std::any_cast<int>(fromC.data(kelvin())), 1020);
    EXPECT_EQ(fromC.available().names(), (std::vector<std::string>{"test/celsius", "test/kelvin"}));
    // Only kelvin offered: celsius lists kelvin, so celsius' from is used.
    Offers k(kelvin(), 300);
    ConvertingTransferable<Transferable const&> fromK(k);
    // 300 - 100 = 200.
    EXPECT_EQ(std::any_cast<int>(fromK.data(celsius)), 200);
    // Both ways possible: the target's from wins.
    kelvin().conv = &toCelsius;
    // 20 + 273 = 293, by Kelvin's from; Celsius' to would have given 1020 again.
    EXPECT_EQ(std::any_cast<int>(fromC.data(kelvin())), 293);
    kelvin().conv = nullptr;
    try {
        fromC.data(DataFlavour::url());
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Unsupported format");
    }
}

namespace transfer_test {

// Offers a file list it cannot produce, so the clipboard cannot be written.
struct UnwritableFiles : Transferable {
    // Fails when the data is fetched, after the flavour has been offered, so the failure comes in
    // the middle of a cut.
    std::any data(DataFlavour const&) const override { throw std::runtime_error("the files went away"); }
    FlavourSet available() const override { return {DataFlavour::file_list()}; }
};

// A text field's selection: a cut takes it out when it hears of the export.
struct SelectionHandler : TransferHandler {
    mutable std::string selection = "precious";
    bool unwritable = false;
    std::unique_ptr<Transferable> create(Component*) const override {
        if (unwritable) return std::make_unique<UnwritableFiles>();
        return std::make_unique<TextSelection>(selection);
    }
    // Deleting here relies on the call order: exported comes after the clipboard has been written,
    // so the text exists there before it goes here. A copy does not report Move and leaves the
    // selection as it is.
    void exported(TransferSupport& d, Transfer a) const override {
        if (a == Transfer::Move) selection.clear();
    }
};

} // namespace transfer_test

TEST(Transfer, ACutDeletesOnlyWhatReachedTheClipboard) {
    // Known contents, to show whether the failed cut touches the clipboard.
    Clipboard::put(std::make_unique<TextSelection>("earlier"));
    auto field = KRLib::make_ref<Component>();
    KRLib::Ref<SelectionHandler> h(new SelectionHandler);
    field->transferHandler(h);

    h->unwritable = true;
    // The exception leaves cut_handler before exported is called, so both the selection and the
    // earlier clipboard text survive.
    EXPECT_THROW(TransferHandler::cut_handler(field.get()), std::runtime_error);
    EXPECT_EQ(h->selection, "precious");
    EXPECT_EQ(generalBytes(NSPasteboardTypeString), "earlier");

    h->unwritable = false;
    TransferHandler::cut_handler(field.get());
    EXPECT_EQ(h->selection, "");
    EXPECT_EQ(generalBytes(NSPasteboardTypeString), "precious");
}
