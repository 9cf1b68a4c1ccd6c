/*
 * Plays whole drags through the native dragging session and checks what the source, the targets
 * and the session report. Scene sets up a frame with three Rows side by side and starts a drag
 * from the first. TestView is the session's destination and passes entering, moves, exit and drop
 * to the drop handlers of the components under the pointer. The handlers and Rows write down the
 * calls they get, and the tests compare those logs. The current session is global, so a test that
 * starts one ends it before its Scene, which holds the view, goes away.
 */
#include "ui/component.h"
#include "ui/frame.h"
#include "ui/macos/dragging.h"
#include "ui/transferhandler.h"

#include "foundation/coresupport.h"
#include "tests/support/imagefiles.h"
#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace dragging_test {

// Items travel packed even within the process: the drag pasteboard holds bytes.
struct RegionsFlavour : DataFlavour {
    using DataFlavour::DataFlavour;
    // The value must hold a std::string, or any_cast throws std::bad_any_cast. The characters go
    // in as they are, without a length or terminator.
    Bytes pack(std::any const& v) const override {
        auto const& s = std::any_cast<std::string const&>(v);
        return Bytes(s.begin(), s.end());
    }
    std::any unpack(ByteRange b) const override { return std::string(b.begin(), b.end()); }
};
DataFlavour& regionsFlavour() {
    static RegionsFlavour f("application/x-quillo-drag-regions");
    return f;
}

// Accepts (or refuses) regions and records what it is told.
struct RegionHandler : TransferHandler {
    mutable std::vector<std::string> log;
    // Answer of supports, update and import together, so a test changes this one field to choose
    // the outcome.
    Transfer accept = Transfer::Copy;
    Transfer supports(TransferSupport& d) const override {
        log.push_back("supports");
        return d.transferable->supports(regionsFlavour()) ? accept : Transfer::None;
    }
    Transfer update(TransferSupport& d) const override {
        log.push_back("update");
        return accept;
    }
    Transfer import(TransferSupport& d) const override {
        // Rows::dropInfo put the row into the payload as an int. A location must be present here,
        // and another payload type makes any_cast throw.
        auto const row = std::any_cast<int>(d.location->payload);
        log.push_back("import " + std::any_cast<std::string>(d.transferable->data(regionsFlavour())) + " at row " +
                      std::to_string(row));
        return accept;
    }
    void imported(TransferSupport&, Transfer a) const override { log.push_back("imported " + std::to_string(int(a))); }
    std::unique_ptr<Transferable> create(Component*) const override {
        return std::make_unique<SimpleSelection<std::string>>(regionsFlavour(), std::string("kick"));
    }
    void exported(TransferSupport& d, Transfer a) const override {
        log.push_back("exported " + std::to_string(int(a)) + (d.component ? " from source" : ""));
    }
};

// A list whose rows are 10 points high.
struct Rows : Component {
    std::vector<std::string> feedback;
    std::any dropInfo(Point p) const override { return int(p.y / 10); }
    void dropLocation(std::optional<DropLocation> const& where) override {
        feedback.push_back(where ? "at " + std::to_string(int(where->point.x)) + "," + std::to_string(int(where->point.y))
                                 : "none");
    }
};

// What the view and the frame do with a native drag: one description per
// entering drag, handed to the drop handlers from the component under the
// pointer up its parents until one accepts.
struct TestView : dragging::DraggingDestination {
    Component& root;
    // Made anew by draggingEntered and kept after exit and drop, since performDragOperation still
    // reads its action afterwards. The handlers answer through this shared object, so dispatch
    // needs it to exist.
    std::unique_ptr<MacDragTransferSupport> support;
    // The handler that accepted last, with acceptedBy as its component; the two are set and
    // cleared together. Empty means that a drop is refused and no exit is owed.
    KRLib::Ref<DropHandler> accepted;
    Component* acceptedBy = nullptr;
    explicit TestView(Component& r) : root(r) {}

    static NSUInteger operationOf(Transfer t) {
        switch (t) {
        case Transfer::Copy: return NSDragOperationCopy;
        case Transfer::Move: return NSDragOperationMove;
        case Transfer::Link: return NSDragOperationLink;
        default: return NSDragOperationNone;
        }
    }
    // A handler gives its answer by setting support->action, and the first answer other than None
    // becomes the accepted pair and the returned operation. With no component under the point the
    // loop does not run and the result is None.
    NSUInteger dispatch(dragging::DraggingInfo const& info) {
        Point const p{info.location.x, info.location.y};
        Component* under = root.descendantAt(p);
        // The old acceptor hears its exit before another handler is asked, since both work on the
        // same support object.
        if (under != acceptedBy && accepted) exit();
        for (Component* c = under; c; c = c->parent()) {
            auto h = c->dropHandler();
            if (!h) continue;
            h->handleDrag(DragDropEvent{c, DragDropEvent::Move, support.get(), p});
            if (support->action != Transfer::None) {
                accepted = h;
                acceptedBy = c;
                return operationOf(support->action);
            }
        }
        accepted = nullptr;
        acceptedBy = nullptr;
        return NSDragOperationNone;
    }
    // Needs accepted to be set; both callers check it first. The event is sent before the fields
    // are cleared because it carries acceptedBy.
    void exit() {
        accepted->handleExit(DragDropEvent{acceptedBy, DragDropEvent::Exit, support.get(), {}});
        accepted = nullptr;
        acceptedBy = nullptr;
    }
    NSUInteger draggingEntered(dragging::DraggingInfo const& info) override {
        support = std::make_unique<MacDragTransferSupport>(TransferMode::DragAndDrop, info);
        return dispatch(info);
    }
    NSUInteger draggingUpdated(dragging::DraggingInfo const& info) override { return dispatch(info); }
    void draggingExited(dragging::DraggingInfo const&) override {
        if (accepted) exit();
    }
    // Takes the pair out before the drop is handled, so that an exit arriving later finds nothing
    // left to notify. The answer is read from support->action after the handler has run, so a drop
    // that ends in None returns NO.
    BOOL performDragOperation(dragging::DraggingInfo const&) override {
        if (!accepted) return NO;
        auto h = std::exchange(accepted, nullptr);
        h->handleDrop(DragDropEvent{std::exchange(acceptedBy, nullptr), DragDropEvent::Drop, support.get(), {}});
        return support->action != Transfer::None;
    }
};

// Three columns of 100 by 100 points: source from x 0, target from 100, refuser from 200. A
// point's x therefore picks the component, and its y the row.
struct Scene {
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    KRLib::Ref<Rows> source = KRLib::make_ref<Rows>();
    KRLib::Ref<Rows> target = KRLib::make_ref<Rows>();
    KRLib::Ref<Rows> refuser = KRLib::make_ref<Rows>();
    KRLib::Ref<RegionHandler> sourceHandler{new RegionHandler};
    KRLib::Ref<RegionHandler> targetHandler{new RegionHandler};
    KRLib::Ref<RegionHandler> refusing{new RegionHandler};
    // Bound to *frame while the members are initialised, so frame has to stay declared above it.
    TestView view{*frame};
    Scene() {
        frame->area(Rect(0, 0, 300, 100), true, true); // left, top, right, bottom
        for (auto [c, x] : {std::pair{source.get(), 0.0}, {target.get(), 100.0}, {refuser.get(), 200.0}}) {
            frame->addChild(KRLib::Ref<Component>(c));
            c->area(Rect(x, 0, x + 100, 100), true, true);
        }
        source->transferHandler(sourceHandler);
        target->transferHandler(targetHandler);
        refusing->accept = Transfer::None;
        refuser->transferHandler(refusing);
    }
    // Starts a drag from the source with the pointer at p.
    Transfer start(Point p, KRLib::Ref<Bitmap> image = {}, std::unique_ptr<Transferable> t = nullptr) {
        // The mouse event lasts just for this call, which is enough: the session it starts goes on
        // after start returns. Without it drag would return None, as NeedsAMouseButtonEvent
        // checks.
        dragging::EventScope event({dragging::LeftMouseDragged, {p.x, p.y}});
        TransferSupport d;
        d.component = source.get();
        // These become the session's mask: copy 1, link 2 and move 16 make 19.
        d.actions = {Transfer::Copy, Transfer::Move, Transfer::Link};
        d.image = std::move(image);
        // Distance from the image's corner to the pointer, taken off the pointer's position: a
        // drag from 20,30 puts the image at 16,27.
        d.imageOffset = {4, 3};
        return DragSupport::drag(*sourceHandler, d, t ? std::move(t) : sourceHandler->create(source.get()));
    }
};

KRLib::Ref<Bitmap> testBitmap(int w, int h) {
    TestImage img(w, h);
    for (auto& p : img.pixels) p = {200, 10, 10, 255};
    auto const png = writePng(img);
    KRLib::CFDataInStream in(KRLib::CFData(png.data(), png.size()));
    return KRLib::Ref<Bitmap>(new Bitmap(in, 1));
}

} // namespace dragging_test

using namespace dragging_test;

TEST(Dragging, BetweenTwoComponents) {
    Scene s;
    EXPECT_EQ(s.start({20, 20}), Transfer::Copy);
    auto* session = dragging::DraggingSession::current();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sourceOperationMask(), 19u);
    session->moveTo(&s.view, {150, 35});
    session->moveTo(&s.view, {160, 47});
    EXPECT_EQ(session->drop(), NSDragOperationCopy);
    EXPECT_FALSE(dragging::DraggingSession::current());
    // supports is asked once, at the first move; the two update calls come later, ahead of the
    // import. The row is that of the last point, 47 / 10 = 4, and the 1 is Transfer::Copy.
    EXPECT_EQ(s.targetHandler->log,
              (std::vector<std::string>{"supports", "update", "update", "import kick at row 4", "imported 1"}));
    // Points stay in the frame's coordinates, so x is 150 and not 50 for a column that begins at
    // 100. The final none shows that the drop takes the feedback away.
    EXPECT_EQ(s.target->feedback, (std::vector<std::string>{"at 150,35", "at 160,47", "none"}));
    EXPECT_EQ(s.sourceHandler->log, (std::vector<std::string>{"exported 1 from source"}));
}

TEST(Dragging, IntoAHandlerThatRefuses) {
    Scene s;
    s.start({20, 20});
    auto* session = dragging::DraggingSession::current();
    session->moveTo(&s.view, {150, 35});
    session->moveTo(&s.view, {250, 35}); // leaves the target for the refuser
    EXPECT_EQ(session->drop(), NSDragOperationNone);
    EXPECT_EQ(s.refusing->log, (std::vector<std::string>{"supports"}));
    // Leaving is reported through imported with 0, Transfer::None, so a handler gets a closing
    // call even without an import.
    EXPECT_EQ(s.targetHandler->log, (std::vector<std::string>{"supports", "imported 0"}));
    EXPECT_EQ(s.target->feedback, (std::vector<std::string>{"at 150,35", "none"}));
    EXPECT_TRUE(s.refuser->feedback.empty());
    EXPECT_EQ(s.sourceHandler->log, (std::vector<std::string>{"exported 0 from source"}));
}

TEST(Dragging, RefusingTargetCanKeepShowingTheLocation) {
    Scene s;
    s.start({20, 20});
    auto* session = dragging::DraggingSession::current();
    session->moveTo(&s.view, {150, 35});
    // Can be set after the first move at the earliest, as support is created when the drag enters.
    // The same object then goes to the refuser, whose feedback shows 250,12 although its supports
    // answers None.
    s.view.support->keepLocation = true;
    session->moveTo(&s.view, {250, 12});
    EXPECT_EQ(s.refuser->feedback, (std::vector<std::string>{"at 250,12"}));
    session->cancel();
}

// The operation the session returns and the action the source hears are separate results: a link
// is returned as NSDragOperationLink, yet the source hears 1, the number of Transfer::Copy.
TEST(Dragging, EndOperationsReachTheSource) {
    struct Case {
        Transfer accept;
        NSUInteger operation;
        char const* exported;
    };
    Case const cases[] = {
        {Transfer::Copy, NSDragOperationCopy, "exported 1 from source"},
        {Transfer::Move, NSDragOperationMove, "exported 2 from source"},
        {Transfer::Link, NSDragOperationLink, "exported 1 from source"},
        {Transfer::None, NSDragOperationNone, "exported 0 from source"},
    };
    for (auto const& c : cases) {
        Scene s;
        s.targetHandler->accept = c.accept;
        s.start({20, 20});
        auto* session = dragging::DraggingSession::current();
        session->moveTo(&s.view, {150, 35});
        EXPECT_EQ(session->drop(), c.operation);
        EXPECT_EQ(s.sourceHandler->log, std::vector<std::string>{c.exported}) << int(c.accept);
    }
    Scene s;
    s.start({20, 20});
    dragging::DraggingSession::current()->moveTo(nullptr, {500, 500});
    dragging::DraggingSession::current()->drop(); // ends nowhere
    EXPECT_EQ(s.sourceHandler->log, std::vector<std::string>{"exported 0 from source"});
}

TEST(Dragging, NeedsAMouseButtonEvent) {
    Scene s;
    EXPECT_EQ(DragSupport::drag(*s.sourceHandler, TransferSupport(), s.sourceHandler->create(nullptr)), Transfer::None);
    {
        dragging::EventScope key({dragging::KeyDown, {1, 1}});
        EXPECT_EQ(DragSupport::drag(*s.sourceHandler, TransferSupport(), s.sourceHandler->create(nullptr)), Transfer::None);
    }
    EXPECT_FALSE(dragging::DraggingSession::current());
    // A drag that did not begin is not reported as exported.
    EXPECT_TRUE(s.sourceHandler->log.empty());
}

// Two paths give three items, and the image hangs on item 0 alone. The pasteboard must still read
// back as the same two paths.
TEST(Dragging, ItemsPerPathAndTheImageOnTheFirst) {
    std::vector<std::string> const paths{"/s/one.wav", "/s/two.wav"};
    for (bool withImage : {false, true}) {
        Scene s;
        auto files = std::make_unique<SimpleSelection<std::vector<std::string>>>(DataFlavour::file_list(), paths);
        s.start({20, 30}, withImage ? testBitmap(16, 8) : KRLib::Ref<Bitmap>(), std::move(files));
        auto* session = dragging::DraggingSession::current();
        ASSERT_EQ(session->items().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            bool const framed = objc::msg<BOOL>(session->items()[i], "hasDraggingFrame");
            EXPECT_EQ(framed, withImage && i == 0) << i;
        }
        if (withImage) {
            CGRect const r = objc::msg<CGRect>(session->items()[0], "draggingFrame");
            EXPECT_EQ(r.origin.x, 16);
            EXPECT_EQ(r.origin.y, 27);
            EXPECT_EQ(r.size.width, 16);
            EXPECT_EQ(r.size.height, 8);
            EXPECT_TRUE(objc::msg<id>(session->items()[0], "imageContents"));
        }
        MacTransferable over(session->pasteboard());
        EXPECT_EQ(std::any_cast<std::vector<std::string>>(over.data(DataFlavour::file_list())), paths);
        session->cancel();
    }
}

// Generic, private and delete have no Transfer of their own and leave the set empty; 19 gives all
// three actions.
TEST(Dragging, IncomingActionsFollowTheSourceMask) {
    struct Case {
        NSUInteger mask;
        std::vector<Transfer> actions;
    };
    Case const cases[] = {
        {NSDragOperationCopy | NSDragOperationLink, {Transfer::Copy, Transfer::Link}},
        {NSDragOperationMove, {Transfer::Move}},
        {NSDragOperationGeneric | NSDragOperationPrivate | NSDragOperationDelete, {}},
        {19, {Transfer::Copy, Transfer::Move, Transfer::Link}},
    };
    for (auto const& c : cases) {
        MacDragTransferSupport d(TransferMode::DragAndDrop, dragging::DraggingInfo{c.mask, nullptr, {0, 0}});
        std::vector<Transfer> got(d.actions.begin(), d.actions.end());
        EXPECT_EQ(got, c.actions) << c.mask;
        // A new support names no component, action or location. Its transferable exists even with
        // nullptr passed in, and offers no flavours.
        EXPECT_EQ(d.component, nullptr);
        EXPECT_EQ(d.action, Transfer::None);
        EXPECT_FALSE(d.location);
        ASSERT_TRUE(d.transferable);
        EXPECT_TRUE(d.transferable->available().empty());
    }
}

// The event gives the pointer in window coordinates; the image is placed in
// the coordinates of the frame's view, here 50 and 40 points into a host's
// window.
TEST(Dragging, TheImageIsPlacedInTheViewNotTheWindow) {
    Scene s;
    id window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                              NSMakeRect(0, 0, 400, 200), NSUInteger(NSWindowStyleMaskTitled),
                              NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    s.frame->open(Rect(Point(50, 40), Point(300, 100)), objc::msg<id>(window, "contentView"), OpenMode::Child,
                  CenterRelative::None);
    id view = static_cast<id>(s.frame->windowHandle());
    ASSERT_TRUE(view);
    NSPoint const inWindow = NSMakePoint(80, 120);
    NSPoint const inView = objc::msg<NSPoint>(view, "convertPoint:fromView:", inWindow, static_cast<id>(nullptr));
    // If the two points were alike, the checks below would pass without any conversion.
    ASSERT_NE(inView.x, inWindow.x);
    s.start({inWindow.x, inWindow.y}, testBitmap(16, 8));
    auto* session = dragging::DraggingSession::current();
    ASSERT_TRUE(session);
    CGRect const r = objc::msg<CGRect>(session->items()[0], "draggingFrame");
    EXPECT_EQ(r.origin.x, inView.x - 4);
    EXPECT_EQ(r.origin.y, inView.y - 3);
    session->cancel();
    s.frame->close();
    objc::msg<void>(window, "close"); // released when closed
}

// What carries the sessions through a real event loop hears each begin,
// and each end before the source does; a drop that another program took
// ends the session with that operation, within what the source offers,
// and the destination in the process last under the pointer exits.
TEST(Dragging, AnObserverHearsBeginAndEndAndADropElsewhereReachesTheSource) {
    // ended notes how many lines the source has logged by then; 0 proves that the observer comes
    // first. The source pointer has to be set before a session ends, since ended reads through it.
    struct Log : dragging::SessionObserver {
        std::vector<std::string>* source = nullptr;
        std::vector<std::string> heard;
        void began(dragging::DraggingSession& s) override { heard.push_back(s.view() ? "began in a view" : "began"); }
        void ended(dragging::DraggingSession&) override {
            heard.push_back("ended, the source heard " + std::to_string(source->size()));
        }
    };
    struct Case {
        NSUInteger operation;
        char const* exported;
    } const cases[] = {
        {NSDragOperationCopy, "exported 1 from source"},
        {NSDragOperationMove, "exported 2 from source"},
        {NSDragOperationNone, "exported 0 from source"},
        {NSDragOperationDelete, "exported 0 from source"}, // not offered
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.operation);
        Scene s;
        Log log;
        log.source = &s.sourceHandler->log;
        // Registered before the start to hear the beginning, and taken off again before log goes
        // out of scope, because the observer is passed by address.
        dragging::observeSessions(&log);
        s.start({20, 20});
        auto* session = dragging::DraggingSession::current();
        ASSERT_TRUE(session);
        session->moveTo(&s.view, {150, 35});
        // The operation is cut down to the mask before the source hears it: delete is 32, and 19 &
        // 32 is 0, hence exported 0.
        session->droppedElsewhere(c.operation);
        dragging::observeSessions(nullptr);
        EXPECT_FALSE(dragging::DraggingSession::current());
        EXPECT_EQ(log.heard, (std::vector<std::string>{"began", "ended, the source heard 0"}));
        EXPECT_EQ(s.sourceHandler->log, std::vector<std::string>{c.exported});
        EXPECT_EQ(s.target->feedback, (std::vector<std::string>{"at 150,35", "none"})) << "the target was not left";
    }
}
