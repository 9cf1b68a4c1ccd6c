/*
 * Drives a plug-in editor through the calls a host makes and checks what each side hears, and in
 * which order. The fixture wires up a plug-in, a dispatcher playing the host and an editor; their
 * hooks append to one shared call log, so a test can compare a whole sequence across all three.
 * Sizes start at the frame's minimal size and pass through the editor to the host, whose window is
 * a real AppKit view. View state is compared as raw chunk bytes, built by hand with chunk().
 */
#include "plugin/audioplugin.h"
#include "plugin/plugineditorui.h"
#include "plugin/registry.h"

#include "foundation/chunk.h"
#include "platform/appkit/AppKit.h"
#include "tests/plugin/testhost.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEZuvu;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

namespace {

// The tag doubles as the id of the panel's chunk in the stored state, so the expected blobs start
// with the same four letters.
KRUi::Tag const PanelTag = KRUi::Tag(KRLib::make_fourcc("PANL"));

// Four slots without real parameters: only the size matters, since it makes 4 and -1 the
// out-of-range indices of the edit test.
struct Handler : ParameterHandler {
    int size() const override { return 4; }
    KRLib::Ref<Parameter> parameter(int) const override { return {}; }
    std::vector<KRLib::Ref<Parameter>> parameters() const override { return {}; }
    bool can_assign(int) const override { return true; }
    KRLib::Ref<Parameter> assign(int, KRLib::Ref<Parameter>) override { return {}; }
    void clear() override {}
};

class TestPlugin : public AudioPlugin {
public:
    explicit TestPlugin(Calls& c)
        : AudioPlugin(Type::Instrument, std::make_shared<Handler>(), {}, 1,
                      *reinterpret_cast<KRLib::ProductInfo const*>(&c), 0, {}, 0, 0),
          calls(c) {}
    Calls& calls;
    void onUiOpen() override { calls.push_back("plugin open"); }
    void onUiClose() override { calls.push_back("plugin close"); }
    void onUiResize() override { calls.push_back("plugin resize"); }
};

class TestDispatcher : public qxtest::QuietHost {
public:
    TestDispatcher(AudioPlugin* p, Calls& c) : QuietHost(p), calls(c) {}
    Calls& calls;
    // The host's answer to a resize request. The request is logged before the answer is given, so
    // a refused one shows up in the log too.
    bool acceptResize = true;
    void beginEditParameter(int i) override { calls.push_back("begin " + std::to_string(i)); }
    void endEditParameter(int i) override { calls.push_back("end " + std::to_string(i)); }
    void notifyEditedParameter(int i, double) override { calls.push_back("edited " + std::to_string(i)); }
    bool resize(int w, int h) override {
        calls.push_back("host resize " + std::to_string(w) + "x" + std::to_string(h));
        return acceptResize;
    }
};

// A panel with view state and key handling.
class Panel : public KRUi::Component {
public:
    Panel() : Component(PanelTag) {}
    // The panel's whole view state, written byte by byte without a count of its own; the length
    // comes from the chunk around it.
    Bytes bytes;
    std::vector<std::uint32_t> keys;
    bool keyThrows = false;
    bool onKeyDown(KRUi::KeyCode const& k) override {
        // Throws before the key is recorded, so a failed key leaves no trace in keys.
        if (keyThrows) throw std::runtime_error("Key handler failed");
        keys.push_back(k.key);
        return true;
    }

protected:
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override {
        for (auto b : bytes) out.write(b);
    }
    void restoreState(KRLib::IO::Reader& in) override {
        // Restoring replaces the old bytes instead of adding to them. The loop below takes
        // whatever the reader still has, so the reader must end where the panel's data ends.
        bytes.clear();
        while (in.avail() > 0) bytes.push_back(in.read<std::uint8_t>());
    }
};

class TestFrame : public KRUi::Frame {
public:
    // The member initializers below run before this body, so the panel already exists here.
    TestFrame() { addChild(panel); }
    KRLib::Ref<Panel> panel = KRLib::make_ref<Panel>();
    bool layoutThrows = false;
    // The fractional width makes rounding visible: 400.5 has to become 401 in whole window units,
    // while 300 stays as it is.
    KRUi::Point least{400.5, 300};
    // Counts the measurements, so that the idle test can show that none took place. Mutable
    // because minimalSize() is const.
    mutable int measured = 0;
    KRUi::Point minimalSize() const override {
        ++measured;
        return least;
    }

protected:
    void onSizeChanged() override {
        // Makes a size change fail halfway; the resize test expects false from the editor then,
        // not an exception.
        if (layoutThrows) throw std::runtime_error("Layout failed");
    }
};

class TestEditor : public PluginEditorUi {
public:
    TestEditor(AudioPlugin* p, Calls& c) : PluginEditorUi(p, KnobMode::Linear), calls(c) {}
    Calls& calls;
    // When false, createFrame() returns an empty reference and the opening has to fail.
    bool canCreate = true;
    int created = 0;

    KRLib::Ref<KRUi::Frame> createFrame() override {
        if (!canCreate) return {};
        ++created;
        return KRLib::make_ref<TestFrame>();
    }
    // Only logs. The tests find the frame pointer null after a close, so letting go of the frame
    // doesn't depend on this override.
    void destroyFrame() override { calls.push_back("destroy frame"); }
    void onUiOpen() override { calls.push_back("editor open"); }
    void onUiClose() override { calls.push_back("editor close"); }
    // The unchecked cast holds because createFrame() makes nothing but TestFrame. The result is
    // null while there is no frame.
    TestFrame* testFrame() const { return static_cast<TestFrame*>(frame.get()); }
};

// Builds one chunk as it is stored: four id letters, the data size in little-endian order, the
// data, and a zero byte after data of odd length. For "DATA" with {1, 2, 3} that is the id, 3 0 0
// 0, 1 2 3 and 0, twelve bytes. The size field stays 3: padding isn't counted in it. The array
// parameter admits only literals of four letters plus the terminator.
Bytes chunk(char const (&id)[5], Bytes const& data) {
    Bytes out(id, id + 4);
    auto n = std::uint32_t(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(n >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    return out;
}

// Global because recordReport() is a plain function and has nowhere else to keep its findings. It
// outlives a test, so a test that reads it clears it first.
std::vector<std::pair<std::string, std::string>> reported;
void recordReport(std::string const& title, std::string const& message) { reported.emplace_back(title, message); }

class EditorHooks : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the plug-in, the dispatcher and the editor all keep a
    // reference to it and may still log while they are torn down.
    Calls calls;
    KRLib::Ref<TestPlugin> plugin = KRLib::make_ref<TestPlugin>(calls);
    // Holds a plain pointer to the plug-in, so it is declared after it and destroyed before it.
    std::unique_ptr<TestDispatcher> dispatcher = std::make_unique<TestDispatcher>(plugin.get(), calls);
    // Not deleted here: SetUp() hands the editor to the plug-in, and it goes away with it. Don't
    // use this pointer after dropping the plug-in.
    TestEditor* editor = nullptr;
    // The host's view.
    id parent = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 800, 600));
    ~EditorHooks() override { objc_release(parent); }

    void SetUp() override {
        editor = new TestEditor(plugin.get(), calls);
        plugin->editor(editor);
    }
    // The handler is set for the whole process, so it is removed after each test, also when an
    // assertion ended the test early.
    void TearDown() override { setExceptionHandler(nullptr); }

    // Returns what the host would save. While the editor is open that comes from the frame's
    // present state, otherwise from the blob kept in the editor.
    Bytes stored() {
        KRLib::IO::ByteStream s;
        KRLib::IO::EWriter<KRLib::IO::LE> out(s);
        editor->storeState(out);
        s.flush();
        return s.data();
    }
    void load(Bytes const& bytes) {
        KRLib::IO::ByteInStream s(bytes.data(), bytes.size());
        KRLib::IO::Reader in(s);
        editor->loadState(in);
    }
};

} // namespace

TEST_F(EditorHooks, OpenSizesFromTheFrameAndReopeningClosesFirst) {
    dispatcher->hostUiOpen(parent, false);
    EXPECT_TRUE(editor->open);
    EXPECT_EQ(editor->hostWindow, static_cast<void*>(parent));
    int w = 0, h = 0;
    ASSERT_TRUE(editor->size(w, h));
    EXPECT_EQ(std::pair(w, h), std::pair(401, 300)); // the minimal size rounded up
    auto view = static_cast<id>(dispatcher->wnd());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(objc::msg<id>(view, "superview"), parent);
    NSRect const frame = objc::msg<NSRect>(view, "frame");
    EXPECT_EQ(KRUi::Rect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height), KRUi::Rect(0, 0, 401, 300));
    EXPECT_EQ(editor->testFrame()->openMode(), KRUi::OpenMode::Child);
    EXPECT_TRUE(editor->idleEnabled());
    EXPECT_EQ(calls, (Calls{"editor open", "plugin open"}));

    // Opening an editor that is already open runs the full close first. Closing mirrors opening:
    // the editor is the first to hear of an opening and the plug-in the first to hear of a close,
    // so the plug-in's hooks run while the editor's side is still up.
    calls.clear();
    dispatcher->hostUiOpen(parent, false);
    EXPECT_EQ(calls, (Calls{"plugin close", "editor close", "destroy frame", "editor open", "plugin open"}));
    EXPECT_EQ(editor->created, 2);

    calls.clear();
    dispatcher->hostClose();
    EXPECT_EQ(calls, (Calls{"plugin close", "editor close", "destroy frame"}));
    EXPECT_FALSE(editor->open);
    EXPECT_EQ(editor->hostWindow, nullptr);
    EXPECT_EQ(editor->frame, nullptr);
    EXPECT_EQ(dispatcher->wnd(), nullptr);
    EXPECT_FALSE(editor->idleEnabled());
}

TEST_F(EditorHooks, CheckSizeRaisesOnlyTheDimensionsBelowTheMinimum) {
    struct Case {
        int w, h;
        bool fits;
        int wantW, wantH;
    } const cases[] = {
        {500, 400, true, 500, 400}, {401, 300, true, 401, 300}, {300, 400, false, 401, 400},
        {500, 200, false, 500, 300}, {100, 100, false, 401, 300},
    };
    // Each dimension is judged alone against 401x300: 300x400 fails on its width and becomes
    // 401x400, 500x200 keeps its width and gets height 300. The sizes are corrected in place,
    // hence the copies. The editor stays closed, so the check must work without a window.
    for (Case const& c : cases) {
        int w = c.w, h = c.h;
        EXPECT_EQ(editor->implCheckSize(w, h), c.fits) << c.w << "x" << c.h;
        EXPECT_EQ(std::pair(w, h), std::pair(c.wantW, c.wantH)) << c.w << "x" << c.h;
    }
}

TEST_F(EditorHooks, ResizeAsksTheHostOnlyForANewSizeInItsWindow) {
    EXPECT_TRUE(editor->resize(500, 400)); // no host window: nobody to ask
    EXPECT_EQ(calls, Calls{});
    dispatcher->hostUiOpen(parent, false);
    calls.clear();
    // The size set while closed survived the opening, so this asks for no change and the host
    // isn't troubled.
    EXPECT_TRUE(editor->resize(500, 400));
    EXPECT_EQ(calls, Calls{}); // the current size

    dispatcher->acceptResize = false;
    // A refusal must leave the old size in place, not a half-applied new one.
    EXPECT_FALSE(editor->resize(600, 450));
    int w = 0, h = 0;
    editor->size(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(500, 400));

    dispatcher->acceptResize = true;
    calls.clear();
    EXPECT_TRUE(editor->resize(KRUi::Point(600, 450)));
    // The host is asked first; the plug-in hears of the new size only once it has been accepted.
    EXPECT_EQ(calls, (Calls{"host resize 600x450", "plugin resize"}));
    EXPECT_EQ(editor->frame->area(), KRUi::Rect(0, 0, 600, 450));

    EXPECT_TRUE(editor->resize()); // back to the minimal size
    EXPECT_EQ(editor->frame->area(), KRUi::Rect(0, 0, 401, 300));

    editor->testFrame()->layoutThrows = true;
    EXPECT_FALSE(editor->resize(KRUi::Point(700, 500)));
}

// Measuring lays the whole tree out: an idle window measures again only
// after something changed its layout, and then grows to what it needs.
TEST_F(EditorHooks, IdleCallsMeasureTheFrameOnlyAfterItsLayoutChanged) {
    dispatcher->hostUiOpen(parent, false);
    TestFrame& frame = *editor->testFrame();
    editor->onIdle();
    // The first idle call may still measure after the opening, so its count is the baseline for
    // the next three.
    int const once = frame.measured;
    for (int i = 0; i < 3; ++i) editor->onIdle();
    EXPECT_EQ(frame.measured, once);

    // The order matters: the removal takes out the component that the step before it added.
    struct Change {
        char const* what;
        std::function<void()> make;
    } const changes[] = {
        {"a size recomputed", [&] { frame.panel->recomputeSize(false); }},
        {"a component added", [&] { frame.panel->addChild(KRLib::make_ref<KRUi::Component>()); }},
        {"a component removed", [&] { frame.panel->removeAllChildren(); }},
    };
    double grown = 300;
    for (Change const& c : changes) {
        // A larger minimum alone doesn't count as a layout change, so the first idle call must
        // stay silent. After the change the next one asks the host for the new height: 310, 320
        // and 330 in turn, with the width still 401.
        frame.least.y = grown += 10;
        calls.clear();
        editor->onIdle();
        EXPECT_EQ(calls, Calls{}) << "before " << c.what;
        c.make();
        editor->onIdle();
        EXPECT_EQ(calls, (Calls{"host resize 401x" + std::to_string(int(grown)), "plugin resize"})) << c.what;
        int w = 0, h = 0;
        editor->size(w, h);
        EXPECT_EQ(std::pair(w, h), std::pair(401, int(grown))) << c.what;
    }
}

TEST_F(EditorHooks, ImplResizeRefusesSizesBelowTheMinimum) {
    // 400 is just short of the minimal width of 400.5. The size is refused as a whole, not raised
    // to fit as implCheckSize() does.
    EXPECT_FALSE(editor->implResize(400, 300));
    EXPECT_TRUE(editor->implResize(800, 600));
    EXPECT_EQ(editor->frame->area(), KRUi::Rect(0, 0, 800, 600));
    EXPECT_EQ(calls, Calls{}); // closed: the plug-in hears nothing
    dispatcher->hostUiOpen(parent, false);
    calls.clear();
    EXPECT_TRUE(editor->implResize(900, 700));
    // There is no "host resize" entry: this call applies the given size without asking the host.
    EXPECT_EQ(calls, Calls{"plugin resize"});
}

TEST_F(EditorHooks, ViewStateSurvivesClosingAndReopening) {
    dispatcher->hostUiOpen(parent, false);
    editor->testFrame()->panel->bytes = {1, 2, 3};
    dispatcher->hostUiClose();
    // The inner chunk takes 12 bytes with its padding, so the outer one records 12 and the blob is
    // 20 bytes long.
    Bytes const blob = chunk("PANL", chunk("DATA", {1, 2, 3}));
    EXPECT_EQ(editor->state, blob);

    // Asking the size makes a fresh frame early; the blob stays.
    editor->implSize();
    ASSERT_NE(editor->frame, nullptr);
    // A frame exists now but isn't open, so storing must still return the blob and not something
    // read from that frame.
    EXPECT_EQ(stored(), blob);

    dispatcher->hostUiOpen(parent, false);
    EXPECT_EQ(editor->testFrame()->panel->bytes, (Bytes{1, 2, 3}));
    editor->testFrame()->panel->bytes = {4};
    EXPECT_EQ(stored(), chunk("PANL", chunk("DATA", {4}))); // from the open frame
}

TEST_F(EditorHooks, LoadedStateIsStoredUnchangedAndAppliedOnOpen) {
    Bytes const blob = chunk("PANL", chunk("DATA", {7, 7}));
    Bytes withTail = blob;
    // Two bytes, too few for another chunk header, follow the panel's chunk. While closed they
    // must come back as they were; on opening they must neither reach the panel nor stop it from
    // getting {7, 7}.
    withTail.insert(withTail.end(), {'X', 'Y'});
    load(withTail);
    EXPECT_EQ(stored(), withTail);
    dispatcher->hostUiOpen(parent, false);
    EXPECT_EQ(editor->testFrame()->panel->bytes, (Bytes{7, 7}));
    editor->clearState();
    EXPECT_TRUE(editor->state.empty());
}

// A damaged view state costs the view state, never the window: the editor
// opens as built, and the state the host gets back at close is the window's.
TEST_F(EditorHooks, CorruptStateStillOpensAndIsReplacedAtClose) {
    // A header that claims 0x7fffffff bytes of data with none behind it.
    load({'P', 'A', 'N', 'L', 0xff, 0xff, 0xff, 0x7f});
    EXPECT_NO_THROW(dispatcher->hostUiOpen(parent, false));
    EXPECT_TRUE(editor->open);
    ASSERT_NE(editor->frame, nullptr);
    EXPECT_TRUE(editor->idleEnabled());
    EXPECT_TRUE(editor->testFrame()->panel->bytes.empty()) << "nothing of the damaged state was applied";
    dispatcher->hostUiClose();
    EXPECT_FALSE(editor->open);
    // An empty panel still writes its DATA chunk, with size 0. These 16 bytes take the place of
    // the 8 damaged ones.
    EXPECT_EQ(editor->state, chunk("PANL", chunk("DATA", {})));
}

TEST_F(EditorHooks, NoFrameFailsTheOpening) {
    editor->canCreate = false;
    int w = 0, h = 0;
    // The size comes from the frame's minimal size, so without a frame even this query fails.
    EXPECT_FALSE(editor->hostSize(w, h));
    try {
        dispatcher->hostUiOpen(parent, false);
        FAIL() << "opened without a frame";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Could not create UI frame");
    }
    EXPECT_FALSE(editor->open);
    EXPECT_EQ(editor->hostWindow, nullptr);
    // The opening fails before any open hook has run, so nobody is left waiting for a close.
    EXPECT_EQ(calls, Calls{});
    EXPECT_FALSE(editor->resize());
}

TEST_F(EditorHooks, ClosingFromTheToolkitRunsTheHostCloseSequence) {
    dispatcher->hostUiOpen(parent, false);
    editor->testFrame()->panel->bytes = {5};
    calls.clear();
    // The close starts in the frame itself this time, and the editor has dropped the frame when
    // the call returns. Whatever is checked afterwards has to come from the editor.
    editor->frame->closedByUser();
    EXPECT_EQ(calls, (Calls{"plugin close", "editor close", "destroy frame"}));
    EXPECT_FALSE(editor->open);
    EXPECT_EQ(editor->hostWindow, nullptr);
    EXPECT_EQ(editor->frame, nullptr);
    // The panel's bytes are saved on this way out too, just as when the host closes the window.
    EXPECT_EQ(editor->state, chunk("PANL", chunk("DATA", {5})));
    // The next frame reports its close as well.
    dispatcher->hostUiOpen(parent, false);
    calls.clear();
    editor->frame->closedByUser();
    EXPECT_EQ(calls, (Calls{"plugin close", "editor close", "destroy frame"}));
}

TEST_F(EditorHooks, KeysReachTheFrameOnlyAsKeyCodes) {
    EXPECT_FALSE(editor->onKeyDown(KRUi::KeyCode{36}));
    dispatcher->hostUiOpen(parent, false);
    EXPECT_TRUE(editor->onKeyDown(KRUi::KeyCode{36}));
    // The same number as a plain int isn't a key code, and neither is an empty std::any; both are
    // turned down without an exception.
    EXPECT_FALSE(editor->onKeyDown(36));
    EXPECT_FALSE(editor->onKeyDown(std::any()));
    EXPECT_FALSE(editor->onKeyUp(KRUi::KeyCode{36})); // nobody handles key-up
    // One entry only: the key sent before the opening was dropped, not kept for later.
    EXPECT_EQ(editor->testFrame()->panel->keys, std::vector<std::uint32_t>{36});
}

TEST_F(EditorHooks, FrameExceptionsAreReported) {
    setExceptionHandler(recordReport);
    reported.clear();
    dispatcher->hostUiOpen(parent, false);
    editor->testFrame()->panel->keyThrows = true;
    // The exception ends in the editor: the caller just sees a key that wasn't handled, and the
    // message goes to the handler.
    EXPECT_FALSE(editor->onKeyDown(KRUi::KeyCode{1}));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].second, "Key handler failed");
}

TEST_F(EditorHooks, EditsReachTheHostAndTheListeners) {
    std::vector<int> heard;
    // The registration has to stay in scope, since the listener is removed along with it.
    KRLib::notification_registration r = editor->parameterListeners.add([&](int i) { heard.push_back(i); });
    editor->beginEdit(2);
    editor->onEdit(2);
    editor->endEdit(2);
    EXPECT_EQ(calls, (Calls{"begin 2", "edited 2", "end 2"}));
    plugin->parameterChanged(3, 0.5);
    // The edit of 2 is heard once, from onEdit() alone; beginEdit() and endEdit() don't notify the
    // listeners. The 3 comes from the plug-in's side.
    EXPECT_EQ(heard, (std::vector<int>{2, 3}));
    for (int bad : {4, -1}) {
        try {
            editor->beginEdit(bad);
            FAIL() << bad;
        } catch (std::out_of_range const& e) {
            EXPECT_EQ(std::string(e.what()), "index : " + std::to_string(bad));
        }
        EXPECT_THROW(editor->endEdit(bad), std::out_of_range);
    }
    // Still the first three calls: neither the change of parameter 3 nor the refused indices told
    // the host anything.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(EditorHooks, DestroyingThePluginClosesTheEditor) {
    // The count covers the editor made in SetUp() and perhaps others, so the test compares it with
    // its own earlier value and not with a fixed number.
    int const holders = KRUi::UiResourceAchor::holders();
    EXPECT_GE(holders, 1);
    dispatcher->hostUiOpen(parent, false);
    calls.clear();
    dispatcher.reset();
    plugin = nullptr;
    // The plug-in's own part is gone by then: only the editor's steps remain.
    EXPECT_EQ(calls, (Calls{"editor close", "destroy frame"}));
    EXPECT_EQ(KRUi::UiResourceAchor::holders(), holders - 1);
}

TEST(PluginEditor, WithoutAPluginExceptionsGoToTheProcessHandler) {
    Calls calls;
    auto editor = KRLib::make_ref<TestEditor>(nullptr, calls);
    setExceptionHandler(recordReport);
    reported.clear();
    try {
        throw std::runtime_error("Lost");
    } catch (...) {
        // Takes no argument and works on the exception being handled, so it has to be called
        // inside a catch block.
        editor->onException();
    }
    // Done by hand, as this test has no fixture whose TearDown() would do it.
    setExceptionHandler(nullptr);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (std::pair<std::string, std::string>{"Warning", "Lost"}));
    EXPECT_EQ(editor->dpiScale(), 1.0);
    editor->beginEdit(99); // no plug-in, no host to tell
    editor->hostOpen(nullptr, false);
    EXPECT_TRUE(editor->open);
    EXPECT_TRUE(editor->resize(KRUi::Point(500, 500)));
    editor->close();
    EXPECT_FALSE(editor->open);
}
