// Large copies between this program and others on a real X display: data
// larger than a request may hold travels in pieces (INCR), both from our
// clipboard and selected text to another program and from another
// program's to us; small data still travels in one property. The other
// program is the test's own client on a connection of its own. Runs in a
// fresh copy of this test binary under a private Xvfb, as the pasteboard
// chooses its display once per process. Skipped without Xvfb.
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace {

using Bytes = std::vector<unsigned char>;

// A text of `size` bytes that differs all along, so a piece lost, doubled
// or out of order shows.
Bytes textOfSize(std::size_t size) {
    Bytes out;
    out.reserve(size);
    for (std::size_t line = 0; out.size() < size; ++line) {
        std::string const l = "line " + std::to_string(line) + " of a long text\n";
        out.insert(out.end(), l.begin(), l.end());
    }
    out.resize(size);
    return out;
}

std::vector<std::string> pathsOfSize(std::size_t bytes) {
    std::vector<std::string> paths;
    for (std::size_t total = 0; total < bytes;) {
        paths.push_back("/tmp/quillo samples/kit " + std::to_string(paths.size()) + "/snare.wav");
        total += paths.back().size() + 12;
    }
    return paths;
}

// What arrived of a request, and how.
struct Received {
    std::optional<Bytes> bytes;
    Atom type = 0;
    bool inPieces = false;
    std::size_t pieces = 0, largestPiece = 0;
};

// Another program's side of the selections: a window of its own on a
// connection of its own.
class OtherProgram {
public:
    explicit OtherProgram(std::string const& display) : d_(XOpenDisplay(display.c_str())) {
        if (!d_) return;
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d_, window_, PropertyChangeMask);
        property_ = atom("QX_TEST_CLIPBOARD");
        incr_ = atom("INCR");
        targets_ = atom("TARGETS");
    }
    ~OtherProgram() {
        stopServing();
        if (d_) XCloseDisplay(d_);
    }
    OtherProgram(OtherProgram const&) = delete;
    OtherProgram& operator=(OtherProgram const&) = delete;
    bool ok() const { return d_ != nullptr; }
    Atom atom(char const* name) const { return XInternAtom(d_, name, False); }
    // The largest request the server takes, in bytes (with big requests).
    std::size_t largestRequest() const {
        long const units = XExtendedMaxRequestSize(d_);
        return std::size_t(units ? units : XMaxRequestSize(d_)) * 4;
    }

    // The largest request without big requests, in bytes.
    std::size_t plainRequest() const { return std::size_t(XMaxRequestSize(d_)) * 4; }

    // As a requestor does: asks the owner of the selection for a target
    // and takes its answer, gathering it when it comes in pieces.
    Received read(Atom selection, Atom target) {
        Received r;
        XDeleteProperty(d_, window_, property_);
        XConvertSelection(d_, selection, target, property_, window_, CurrentTime);
        XFlush(d_);
        XEvent e{};
        if (!qxtest::waitFor([&] { return XCheckTypedWindowEvent(d_, window_, SelectionNotify, &e); }) ||
            e.xselection.property == None)
            return r;
        auto first = take(&r.type);
        if (!first || r.type != incr_) {
            r.bytes = first;
            r.pieces = first ? 1 : 0;
            r.largestPiece = first ? first->size() : 0;
            return r;
        }
        // Deleting the announcement asked for the first piece.
        r.inPieces = true;
        Bytes all;
        for (;;) {
            Atom type = 0;
            std::optional<Bytes> piece;
            bool const came = qxtest::waitFor([&] {
                XEvent p{};
                while (XCheckTypedWindowEvent(d_, window_, PropertyNotify, &p)) {
                    if (p.xproperty.atom != property_ || p.xproperty.state != PropertyNewValue) continue;
                    piece = take(&type);
                    if (piece && type != None) return true;
                }
                return false;
            });
            if (!came) return r;
            if (piece->empty()) break;
            r.type = type;
            ++r.pieces;
            r.largestPiece = std::max(r.largestPiece, piece->size());
            all.insert(all.end(), piece->begin(), piece->end());
        }
        r.bytes = std::move(all);
        return r;
    }

    // As an owner does: takes the selection with these targets' data and
    // answers requests on a thread of its own, in pieces of `piece` bytes
    // for data larger than that.
    void own(Atom selection, std::map<Atom, Bytes> offers, std::size_t piece) {
        stopServing();
        offers_ = std::move(offers);
        piece_ = piece;
        XSetSelectionOwner(d_, selection, window_, CurrentTime);
        XFlush(d_);
        serving_ = true;
        server_ = std::thread([this] { serve(); });
    }
    void stopServing() {
        serving_ = false;
        if (server_.joinable()) server_.join();
    }
    // Pieces sent, all transfers together.
    std::size_t piecesSent() const { return piecesSent_; }

private:
    std::optional<Bytes> take(Atom* type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, window_, property_, 0, 1 << 24, True, AnyPropertyType, type, &format, &count, &after,
                               &data) != Success)
            return std::nullopt;
        std::size_t const unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        Bytes out(data, data + count * unit);
        if (data) XFree(data);
        return out;
    }

    struct Transfer {
        Window requestor;
        Atom property, type;
        Bytes const* bytes;
        std::size_t sent;
    };

    void serve() {
        std::vector<Transfer> transfers;
        while (serving_) {
            XEvent e{};
            if (!XPending(d_)) {
                // Wakes now and then to see whether it should stop.
                pollfd fd{ConnectionNumber(d_), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            XNextEvent(d_, &e);
            if (e.type == SelectionRequest) {
                XSelectionRequestEvent const& q = e.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = q.requestor;
                reply.selection = q.selection;
                reply.target = q.target;
                reply.time = q.time;
                if (q.target == targets_) {
                    std::vector<Atom> atoms{targets_};
                    for (auto const& [a, bytes] : offers_) atoms.push_back(a);
                    XChangeProperty(d_, q.requestor, q.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char const*>(atoms.data()), int(atoms.size()));
                    reply.property = q.property;
                } else if (auto it = offers_.find(q.target); it != offers_.end()) {
                    if (it->second.size() > piece_) {
                        XSelectInput(d_, q.requestor, PropertyChangeMask);
                        long const size = long(it->second.size());
                        XChangeProperty(d_, q.requestor, q.property, incr_, 32, PropModeReplace,
                                        reinterpret_cast<unsigned char const*>(&size), 1);
                        transfers.push_back({q.requestor, q.property, q.target, &it->second, 0});
                    } else {
                        XChangeProperty(d_, q.requestor, q.property, q.target, 8, PropModeReplace, it->second.data(),
                                        int(it->second.size()));
                        ++piecesSent_;
                    }
                    reply.property = q.property;
                }
                XSendEvent(d_, q.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(d_);
            } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
                auto t = std::find_if(transfers.begin(), transfers.end(), [&](Transfer const& x) {
                    return x.requestor == e.xproperty.window && x.property == e.xproperty.atom;
                });
                if (t == transfers.end()) continue;
                std::size_t const n = std::min(piece_, t->bytes->size() - t->sent);
                XChangeProperty(d_, t->requestor, t->property, t->type, 8, PropModeReplace, t->bytes->data() + t->sent,
                                int(n));
                XFlush(d_);
                t->sent += n;
                if (n == 0) transfers.erase(t);
                else ++piecesSent_;
            }
        }
    }

    Display* d_ = nullptr;
    Window window_ = 0;
    Atom property_ = 0, incr_ = 0, targets_ = 0;
    std::map<Atom, Bytes> offers_;
    std::size_t piece_ = 0;
    std::atomic<bool> serving_{false};
    std::atomic<std::size_t> piecesSent_{0};
    std::thread server_;
};

std::string plainText(Bytes const& b) { return std::string(b.begin(), b.end()); }

// Far-apart texts compare cheaply and say where they part.
std::string whereTheyDiffer(Bytes const& got, Bytes const& want) {
    if (got == want) return "equal";
    auto const at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", first difference at " +
           std::to_string(at.first - got.begin());
}

std::vector<std::string> pathsInFileList(Bytes const& plist) {
    std::vector<std::string> out;
    CFDataRef data = CFDataCreate(nullptr, plist.data(), CFIndex(plist.size()));
    CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (!list) return out;
    auto const a = static_cast<CFArrayRef>(list);
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
        auto const s = static_cast<CFStringRef>(CFArrayGetValueAtIndex(a, i));
        char buf[512];
        if (CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8)) out.emplace_back(buf);
    }
    CFRelease(list);
    return out;
}

} // namespace

TEST(ClipboardX11, LargeCopiesTravelInPiecesBetweenProgramsAndSmallOnesAtOnce) {
    qxtest::PrivateXServer server("640x480x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string output;
    int const rc = server.run(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ClipboardX11Display.*"}, &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

// Runs only under the display the test above provides.
TEST(DISABLED_ClipboardX11Display, WhatWeCopyOrSelectReachesAnotherProgramWhateverItsSize) {
    char const* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && pasteboard::x11::available());
    OtherProgram other(display);
    ASSERT_TRUE(other.ok());
    // Past what one request may carry, even with big requests: such a copy
    // cannot go as one property at all.
    std::size_t const pastLargest = other.largestRequest() + 4096;
    Atom const clipboard = other.atom("CLIPBOARD"), utf8 = other.atom("UTF8_STRING"), uris = other.atom("text/uri-list");

    struct Case {
        char const* what;
        Atom selection;
        Atom target;
        std::size_t size;
        bool files; // a list of files, offered as text/uri-list
        bool inPieces;
    };
    Case const cases[] = {
        {"a short copied text", clipboard, utf8, 1000, false, false},
        {"a copied text past the largest request", clipboard, utf8, pastLargest, false, true},
        {"a copied text as Latin-1", clipboard, XA_STRING, 3 << 20, false, true},
        {"a short selected text", XA_PRIMARY, utf8, 200, false, false},
        {"a long selected text", XA_PRIMARY, utf8, 2 << 20, false, true},
        {"a short list of files", clipboard, uris, 300, true, false},
        {"a long list of files", clipboard, uris, 2 << 20, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes want;
        if (c.files) {
            auto const paths = pathsOfSize(c.size);
            pasteboard::x11::publish({{"NSFilenamesPboardType", pasteboard::x11::fileListOfPaths(paths)}});
            want = pasteboard::x11::targetData("NSFilenamesPboardType", pasteboard::x11::fileListOfPaths(paths));
        } else {
            want = textOfSize(c.size);
            if (c.selection == XA_PRIMARY) pasteboard::x11::publishSelection(plainText(want));
            else pasteboard::x11::publish({{"public.utf8-plain-text", want}});
        }
        Received const got = other.read(c.selection, c.target);
        ASSERT_TRUE(got.bytes) << "no answer";
        EXPECT_EQ(whereTheyDiffer(*got.bytes, want), "equal");
        EXPECT_EQ(got.type, c.target);
        EXPECT_EQ(got.inPieces, c.inPieces);
        EXPECT_LE(got.largestPiece, other.plainRequest());
        if (c.inPieces) EXPECT_GT(got.pieces, 1u);
    }
}

TEST(DISABLED_ClipboardX11Display, WhatAnotherProgramCopiesOrSelectsIsPastedWhateverItsSize) {
    char const* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && pasteboard::x11::available());
    OtherProgram other(display);
    ASSERT_TRUE(other.ok());
    Atom const clipboard = other.atom("CLIPBOARD"), utf8 = other.atom("UTF8_STRING"), uris = other.atom("text/uri-list");
    constexpr std::size_t piece = 65536;

    struct Case {
        char const* what;
        Atom selection;
        std::size_t size;
        bool files;
        bool inPieces;
    };
    Case const cases[] = {
        {"a short copied text", clipboard, 500, false, false},
        {"a long copied text", clipboard, 5 << 20, false, true},
        {"a text of exactly one piece", clipboard, piece, false, false},
        {"a text one byte past a piece", clipboard, piece + 1, false, true},
        {"a short selected text", XA_PRIMARY, 100, false, false},
        {"a long selected text", XA_PRIMARY, 1 << 20, false, true},
        {"a short list of files", clipboard, 200, true, false},
        {"a long list of files", clipboard, 2 << 20, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> const paths = c.files ? pathsOfSize(c.size) : std::vector<std::string>{};
        Bytes const offered = c.files ? pasteboard::x11::targetData("NSFilenamesPboardType",
                                                                    pasteboard::x11::fileListOfPaths(paths))
                                      : textOfSize(c.size);
        std::size_t const sentBefore = other.piecesSent();
        other.own(c.selection, {{c.files ? uris : utf8, offered}}, piece);
        if (c.selection == XA_PRIMARY) {
            std::optional<std::string> text;
            // The server's word on who has it is read at once.
            text = pasteboard::x11::selectionText();
            ASSERT_TRUE(text) << "nothing pasted";
            EXPECT_EQ(whereTheyDiffer(Bytes(text->begin(), text->end()), offered), "equal");
        } else {
            // Our owner's thread hears that it lost the clipboard in its own time.
            ASSERT_TRUE(qxtest::waitFor([] { return pasteboard::x11::foreignTypes().has_value(); }));
            char const* type = c.files ? "NSFilenamesPboardType" : "public.utf8-plain-text";
            auto const types = *pasteboard::x11::foreignTypes();
            EXPECT_NE(std::find(types.begin(), types.end(), type), types.end());
            auto const data = pasteboard::x11::foreignData(type);
            ASSERT_TRUE(data) << "nothing pasted";
            if (c.files) EXPECT_EQ(pathsInFileList(*data), paths);
            else EXPECT_EQ(whereTheyDiffer(*data, offered), "equal");
        }
        std::size_t const sent = other.piecesSent() - sentBefore;
        if (c.inPieces) EXPECT_EQ(sent, (offered.size() + piece - 1) / piece);
        else EXPECT_EQ(sent, 1u);
        other.stopServing();
    }
}

#endif
