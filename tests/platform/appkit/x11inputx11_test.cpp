// Letters formed from several keys in a real X window: a dead accent and a
// letter, or the Compose key and a sequence, typed through the X server
// (xdotool's XTest) on a private Xvfb whose keyboard has those keys, reach
// the key window's view as the characters of one key press and its text
// input as one string, as from a layout that types them directly. Plain
// keys and shortcuts arrive as before. Skipped without Xvfb or xdotool.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/appkit/x11input.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <string>
#include <vector>

#if __has_include(<X11/Xlib.h>)
// Xlib last: its macros would rename the toolkit's words.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

std::vector<std::string>& typedLog() {
    static std::vector<std::string> log;
    return log;
}

std::string utf8(id string) {
    if (!string) return {};
    auto const s = static_cast<CFStringRef>(static_cast<const __CFString*>(string));
    char buffer[256] = {};
    CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// A view that takes the keys as a text field does: a key down that is no
// shortcut goes through the text system (interpretKeyEvents:), which
// hands its characters to insertText:. Both are noted.
Class typingViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestTypingView", 0);
        class_addMethod(c, sel_registerName("keyDown:"), reinterpret_cast<IMP>(+[](id self, SEL, id e) {
                            auto const flags = objc::msg<NSUInteger>(e, "modifierFlags");
                            bool const shortcut = flags & NSEventModifierFlagCommand;
                            typedLog().push_back("down " + utf8(objc::msg<id>(e, "characters")) + " plain " +
                                                 utf8(objc::msg<id>(e, "charactersIgnoringModifiers")) +
                                                 (shortcut ? " command" : ""));
                            if (shortcut) return;
                            void const* events[] = {e};
                            CFArrayRef list = CFArrayCreate(nullptr, events, 1, &kCFTypeArrayCallBacks);
                            objc::msg<void>(self, "interpretKeyEvents:", list);
                            CFRelease(list);
                        }),
                        objc::signature<void, id, SEL, id>().c_str());
        class_addMethod(c, sel_registerName("insertText:"),
                        reinterpret_cast<IMP>(+[](id, SEL, id text) { typedLog().push_back("insert " + utf8(text)); }),
                        objc::signature<void, id, SEL, id>().c_str());
        class_addMethod(c, sel_registerName("acceptsFirstResponder"),
                        reinterpret_cast<IMP>(+[](id, SEL) -> BOOL { return YES; }), objc::signature<BOOL, id, SEL>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// The keys a layout with dead accents and a Compose key has, put on
// keycodes the server's keyboard leaves empty. Done before our connection
// opens, so that it reads this keyboard.
bool addKeys(std::string const& display, std::vector<KeySym> const& keysyms) {
    Display* d = pasteboard::x11::openDisplay(display.c_str());
    if (!d) return false;
    int low = 0, high = 0;
    XDisplayKeycodes(d, &low, &high);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
    std::size_t next = 0;
    for (int code = high; code >= low && next < keysyms.size(); --code) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && map[(code - low) * per + i] == NoSymbol;
        if (!empty) continue;
        KeySym sym = keysyms[next++];
        XChangeKeyboardMapping(d, code, 1, &sym, 1);
    }
    XFree(map);
    XSync(d, False);
    XCloseDisplay(d);
    return next == keysyms.size();
}

class X11ComposedLetters : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new qxtest::PrivateXServer;
        if (server->running()) keysAdded = addKeys(server->name(), {XK_dead_acute, XK_dead_circumflex, XK_Multi_key});
    }
    static void TearDownTestSuite() {
        appkit::x11::disconnect();
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server->running()) GTEST_SKIP() << server->problem();
        if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(keysAdded) << "the keyboard has no free keycodes for dead keys";
        typedLog().clear();
        appkit::sharedApplication();
        window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                               NSMakeRect(200, 300, 240, 120), NSUInteger(NSWindowStyleMaskTitled),
                               NSUInteger(NSBackingStoreBuffered), BOOL(YES));
        objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
        id view = objc::msg<id>(class_createInstance(typingViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 240, 120));
        objc::msg<void>(objc::msg<id>(window, "contentView"), "addSubview:", view);
        objc_release(view);
        objc::msg<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        objc::msg<BOOL>(window, "makeFirstResponder:", view);
    }
    void TearDown() override {
        if (!window) return;
        objc::msg<void>(window, "close");
        objc_release(window);
        loop.flush();
        // Each test opens the display, and with it the input method, anew.
        appkit::x11::disconnect();
    }

    // The window on the display, holding the keyboard focus.
    void show() {
        ASSERT_TRUE(appkit::x11::connect(server->name()));
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, qxtest::Patience)) << "the window did not map";
        std::string output;
        ASSERT_EQ(server->run({"xdotool", "windowfocus", "--sync", std::to_string(appkit::x11::windowId(window))}, &output), 0);
        ASSERT_TRUE(loop.runUntil([&] { return objc::msg<BOOL>(window, "isKeyWindow") == YES; }, qxtest::Patience));
    }

    // What typing `keys` (xdotool's key words, one press and release each)
    // gave the view.
    std::vector<std::string> type(std::vector<std::string> const& keys) {
        typedLog().clear();
        std::vector<std::string> args{"xdotool", "key", "--delay", "20"};
        args.insert(args.end(), keys.begin(), keys.end());
        EXPECT_EQ(server->run(args), 0);
        // Whatever the keys typed has arrived by the time a key sent after
        // them has.
        EXPECT_EQ(server->run({"xdotool", "key", "period"}), 0);
        EXPECT_TRUE(loop.runUntil([&] { return !typedLog().empty() && typedLog().back() == "insert ."; }, qxtest::Patience));
        std::vector<std::string> got = typedLog();
        if (got.size() >= 2) got.resize(got.size() - 2); // the period's press and text
        return got;
    }

    static inline qxtest::PrivateXServer* server = nullptr;
    static inline bool keysAdded = false;
    appkit::Driver loop;
    id window = nullptr;
};

TEST_F(X11ComposedLetters, DeadKeysAndComposeTypeTheLetterTheyForm) {
    // The sequences below are those of the UTF-8 locales' Compose table;
    // the person's locale says which table the method reads.
    locale_t const utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!utf8) GTEST_SKIP() << "this machine has no UTF-8 locale (C.UTF-8) to type in";
    freelocale(utf8);
    qxtest::EnvironmentVariable const person("LC_ALL", "C.UTF-8");
    std::string const localeBefore = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NO_FATAL_FAILURE(show());
    // The host's locale is the host's: the method is opened without
    // changing it.
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), localeBefore);
    struct Case {
        std::vector<std::string> keys; // xdotool's key words, one press and release each
        std::vector<std::string> expected;
    } const cases[] = {
        // A plain key and a shortcut arrive as before the method.
        {{"a"}, {"down a plain a", "insert a"}},
        {{"ctrl+s"}, {"down s plain s command"}},
        {{"dead_acute", "e"}, {"down \u00e9 plain e", "insert \u00e9"}},
        {{"dead_circumflex", "o"}, {"down \u00f4 plain o", "insert \u00f4"}},
        {{"Multi_key", "apostrophe", "e"}, {"down \u00e9 plain e", "insert \u00e9"}},
        // Several UTF-16 units reach the text as one string: a letter and
        // a combining accent, a sign beyond the Basic Multilingual Plane.
        {{"dead_acute", "J"}, {"down J\u0301 plain J", "insert J\u0301"}},
        {{"Multi_key", "L", "L", "A", "P"}, {"down \U0001F596 plain P", "insert \U0001F596"}},
        // A sequence that forms nothing is dropped, and the next key types.
        {{"dead_acute", "dead_circumflex", "x", "b"}, {"down b plain b", "insert b"}},
        // After a formed letter, plain keys type themselves again.
        {{"dead_acute", "a", "n"}, {"down \u00e1 plain a", "insert \u00e1", "down n plain n", "insert n"}},
    };
    for (Case const& c : cases) EXPECT_EQ(type(c.keys), c.expected) << c.keys.front() << " ... " << c.keys.back();
}

// A display whose input method cannot be opened (the person names a
// method server that is not there) types as a keyboard without one: each
// key its keysym's character, a dead key nothing, and not a word of error.
TEST_F(X11ComposedLetters, WithoutAnInputMethodKeysTypeTheirKeysyms) {
    qxtest::EnvironmentVariable const modifiers("XMODIFIERS", "@im=qx-no-such-method");
    testing::internal::CaptureStderr();
    show();
    std::string const said = testing::internal::GetCapturedStderr();
    if (HasFatalFailure()) return;
    EXPECT_EQ(said, "");
    EXPECT_EQ(type({"a", "ctrl+s"}), (std::vector<std::string>{"down a plain a", "insert a", "down s plain s command"}));
    EXPECT_EQ(type({"dead_acute", "e"}), (std::vector<std::string>{"down  plain ", "down e plain e", "insert e"}));
}

} // namespace
#endif

// The method's text in the platform's strings.
TEST(InputMethodText, Utf8BecomesUtf16AndBrokenBytesStandForTheReplacementCharacter) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } const cases[] = {
        {"", u""},
        {"e", u"e"},
        {"\xc3\xa9", u"\u00e9"},
        {"J\xcc\x81", u"J\u0301"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x96\x96", u"\U0001F596"},
        {"\xc3", u"\uFFFD"},                // cut short
        {"\xc3" "e", u"\uFFFD" "e"},        // no continuation
        {"\xc0\xaf", u"\uFFFD\uFFFD"},      // overlong
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"}, // a surrogate's code
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xff" "a", u"\uFFFD" "a"},
    };
    for (Case const& c : cases) EXPECT_EQ(appkit::x11::utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}
