// Drags over a frame: which transfer handler hears what, in which order, as
// the pointer moves over nested components; and native drags posted
// through the driver reaching the frame's view: its answers, cursors,
// failures and the data of a drop.
#include "ui/frame.h"
#include "ui/macos/dragging.h"
#include "ui/macos/platformframe.h"
#include "ui/modalsession.h"
#include "ui/transferhandler.h"

#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/cursor.h"
#include "platform/appkit/dragdestination.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;

namespace framedrag_test {

// One log is shared by the boxes, the handlers and the drag source, so its order shows how their
// calls interleave. It outlives a test: the scene and the native fixture clear it, and a test
// clears it again when it wants to see a later part alone.
std::vector<std::string>& dragLog() {
    static std::vector<std::string> log;
    return log;
}

// Coordinates are cut to whole numbers, so 100.7 would be logged as 100; the tests use whole
// points.
std::string dragPoint(Point p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// A component with a name; it notes drop feedback and, when asked, the
// "DRAGMOVE" notifications passing through it.
struct Box : Component {
    explicit Box(std::string n) : name(std::move(n)) {}
    void notify(Event::Object const& e) override {
        // The note is written before the base call passes the notification on, so a child's line
        // comes before its parent's. The cast needs a sender that is a Box; set the flag only in
        // trees where that holds.
        if (noteNotify && e.code == Component::DragMove)
            dragLog().push_back(name + " notify from " + static_cast<Box*>(e.sender)->name);
        Component::notify(e);
    }
    void dropLocation(std::optional<DropLocation> const& where) override {
        // An empty location means that the feedback ends, logged as "none".
        dragLog().push_back(name + (where ? " at " + dragPoint(where->point) : std::string(" none")));
        // The payload is the value dropInfo returned, hence the cast to int; if dropInfo returned
        // another type, this would throw std::bad_any_cast. An empty location leaves row alone, so
        // a test can still read it after the drop.
        if (where && where->payload.has_value()) row = std::any_cast<int>(where->payload);
    }
    // Rows 10 points high.
    std::any dropInfo(Point p) const override { return int(p.y / 10); }
    std::string name;
    bool noteNotify = false;
    // Stays -1 until a location with a payload arrives, so it can't be mistaken for row 0.
    int row = -1;
};

struct NotingFrame : Frame {
    bool noteNotify = false;
    void notify(Event::Object const& e) override {
        // The sender stays the box under the pointer and is not replaced by the child that passed
        // the notification on: the frame logs "from inner", not "from outer".
        if (noteNotify && e.code == Component::DragMove)
            dragLog().push_back("frame notify from " + static_cast<Box*>(e.sender)->name);
        Frame::notify(e);
    }
};

// Answers every question with `answer`, imports with `imported`, and notes
// the calls; text or a file list travel as data.
struct NotingHandler : TransferHandler {
    // One answer serves both the drag and the drop at first. Tests change importAnswer afterwards
    // to let a target accept the drag and then import nothing.
    explicit NotingHandler(std::string n, Transfer a) : name(std::move(n)), answer(a), importAnswer(a) {}
    Transfer supports(TransferSupport&) const override {
        // Logged before the throw, so a failing call leaves its line too.
        dragLog().push_back(name + " supports");
        if (failSupports) throw std::runtime_error("drop target failed");
        return answer;
    }
    Transfer update(TransferSupport&) const override {
        dragLog().push_back(name + " update");
        return answer;
    }
    Transfer import(TransferSupport& d) const override {
        dragLog().push_back(name + " import");
        if (failImport) throw std::runtime_error("import failed");
        // The hook is emptied before it is called, so an import nested inside it can't run it a
        // second time. It runs before the data is read: what is stored below then shows whether
        // this drag's data survived whatever the hook did.
        if (auto f = std::exchange(whileImporting, nullptr)) f();
        // Tests that dispatch events straight to the frame set no transferable, hence the null
        // check here and below.
        if (d.transferable && d.transferable->supports(DataFlavour::file_list()))
            files = std::any_cast<std::vector<std::string>>(d.transferable->data(DataFlavour::file_list()));
        if (d.transferable && d.transferable->supports(DataFlavour::text()))
            text = std::any_cast<std::string>(d.transferable->data(DataFlavour::text()));
        if (d.location) location = d.location->point;
        return importAnswer;
    }
    void imported(TransferSupport&, Transfer a) const override {
        // The action is logged as its number: 1 for Copy, 0 for None. An exit reports None as
        // well, so "imported 0" follows either an import that did nothing or a drag that left.
        dragLog().push_back(name + " imported " + std::to_string(int(a)));
        // Throws for None alone, so a successful import is still reported normally while the flag
        // is set.
        if (failExit && a == Transfer::None) throw std::runtime_error("exit failed");
    }
    std::string name;
    Transfer answer;
    Transfer importAnswer;
    bool failSupports = false;
    bool failImport = false;
    bool failExit = false;
    // Runs once inside the next import.
    mutable std::function<void()> whileImporting;
    // These are mutable because import is const; they keep the data of the last import that
    // carried the flavour.
    mutable std::vector<std::string> files;
    mutable std::string text;
    mutable std::optional<Point> location;
};

// frame 300 x 250: outer (0,0)-(200,200) holds inner (50,50)-(150,150);
// drop locations are in the coordinates of each component's area;
// sibling (200,0)-(300,200); below y 200 lies the bare frame.
struct DragScene {
    KRLib::Ref<NotingFrame> frame = KRLib::make_ref<NotingFrame>();
    KRLib::Ref<Box> outer = KRLib::make_ref<Box>("outer");
    KRLib::Ref<Box> inner = KRLib::make_ref<Box>("inner");
    KRLib::Ref<Box> sibling = KRLib::make_ref<Box>("sibling");
    DragScene() {
        // The log is static, so without this a scene would start with the lines of the one before
        // it.
        dragLog().clear();
        frame->area(Rect(0, 0, 300, 250), true, true);
        frame->addChild(outer);
        frame->addChild(sibling);
        // This nesting is what lets a drag refused by inner climb to outer; sibling has just the
        // frame above it.
        outer->addChild(inner);
        // The outer box starts at the frame's origin, so the frame's point (100,100) is also
        // logged as 100,100 by inner, and not as 50,50.
        outer->area(Rect(0, 0, 200, 200), true, true);
        inner->area(Rect(50, 50, 150, 150), true, true);
        sibling->area(Rect(200, 0, 300, 200), true, true);
    }
    KRLib::Ref<NotingHandler> handle(Box& b, Transfer answer) {
        // The handler takes the box's name, so "inner supports" and "inner at 100,100" share a
        // prefix although one comes from the handler and the other from the box. The returned
        // reference lets a test change the answers in mid-drag.
        KRLib::Ref<NotingHandler> h(new NotingHandler(b.name, answer));
        b.transferHandler(h);
        return h;
    }
};

struct Step {
    Event::Code code;
    Point at;
};

using Answer = std::optional<Transfer>; // none: no transfer handler

} // namespace framedrag_test

using namespace framedrag_test;

TEST(FrameDrag, HandlersAlongTheTreeHearTheDragInOrder) {
    using D = DragDropEvent;
    constexpr Transfer Copy = Transfer::Copy;
    constexpr Transfer None = Transfer::None;
    struct Case {
        char const* what;
        // An empty answer and None differ in the log: a box without a handler leaves no line, a
        // refusing handler leaves "supports" each time it is asked.
        Answer inner, outer, sibling;
        std::vector<Step> steps;
        std::vector<std::string> expected;
        // What the description holds after the last step: Copy after a successful drop or while a
        // target still accepts, None after an exit or when nobody accepted.
        Transfer finalAction;
    };
    // How to read the expected lines, from the first case: entering gives "supports" and the
    // location, moving on over the same accepting box gives "update" and the location, and the
    // drop gives "update", "import", "imported 1" and "none", with no further location. When the
    // box under the pointer changes, the accepted handler first hears "imported 0" and "none",
    // even if the same handler is then asked again for the new box.
    std::vector<Case> const cases{
        {"the component under the pointer accepts: supports first, then updates, then the drop",
         Copy, {}, {},
         {{D::Enter, {100, 100}}, {D::Move, {110, 100}}, {D::Drop, {110, 100}}},
         {"inner supports", "inner at 100,100", "inner update", "inner at 110,100", "inner update", "inner import",
          "inner imported 1", "inner none"},
         Copy},
        {"a refusing child passes the drag on to its parent at every step",
         None, Copy, {},
         {{D::Enter, {100, 100}}, {D::Move, {110, 100}}, {D::Drop, {110, 100}}},
         {"inner supports", "outer supports", "outer at 100,100", "inner supports", "outer supports", "outer at 110,100",
          "outer update", "outer import", "outer imported 1", "outer none"},
         Copy},
        {"a child without a handler is skipped; leaving it exits the parent's handler before it is asked again",
         {}, Copy, {},
         {{D::Enter, {100, 100}}, {D::Move, {20, 20}}, {D::Exit, {20, 20}}},
         {"outer supports", "outer at 100,100", "outer imported 0", "outer none", "outer supports", "outer at 20,20",
          "outer imported 0", "outer none"},
         None},
        {"nobody accepts: every handler up the tree is asked, the drop reaches nobody",
         None, None, {},
         {{D::Enter, {100, 100}}, {D::Move, {105, 100}}, {D::Drop, {105, 100}}},
         {"inner supports", "outer supports", "inner supports", "outer supports"},
         None},
        {"no handlers at all", {}, {}, {}, {{D::Enter, {100, 100}}, {D::Drop, {100, 100}}}, {}, None},
        {"from one component to a sibling: the first exits, the second is asked",
         Copy, {}, Copy,
         {{D::Enter, {100, 100}}, {D::Move, {250, 50}}, {D::Drop, {250, 50}}},
         {"inner supports", "inner at 100,100", "inner imported 0", "inner none", "sibling supports", "sibling at 250,50",
          "sibling update", "sibling import", "sibling imported 1", "sibling none"},
         Copy},
        {"over no component the accepted handler exits; coming back asks afresh",
         Copy, {}, {},
         {{D::Enter, {100, 100}}, {D::Move, {100, 220}}, {D::Move, {100, 100}}},
         {"inner supports", "inner at 100,100", "inner imported 0", "inner none", "inner supports", "inner at 100,100"},
         Copy},
        {"an exit without an accepted handler reaches nobody",
         None, {}, {}, {{D::Enter, {100, 100}}, {D::Exit, {100, 100}}}, {"inner supports"}, None},
    };
    for (auto const& c : cases) {
        // A new scene for each case clears the log and leaves no handlers behind from the case
        // before.
        DragScene s;
        std::vector<KRLib::Ref<NotingHandler>> handlers;
        for (auto [box, answer] : {std::pair{s.inner.get(), c.inner}, {s.outer.get(), c.outer}, {s.sibling.get(), c.sibling}})
            if (answer) handlers.push_back(s.handle(*box, *answer));
        // One description serves all steps of a case, because the outcome of one event, such as
        // the chosen action, has to carry over to the next. A new one per step would make each
        // move look like a first entry.
        TransferSupport d;
        d.actions = {Transfer::Copy};
        for (auto const& step : c.steps) {
            DragDropEvent e{nullptr, step.code, &d, step.at};
            s.frame->dispatchDragDropEvent(e);
        }
        EXPECT_EQ(dragLog(), c.expected) << c.what;
        EXPECT_EQ(d.action, c.finalAction) << c.what;
        // The description is marked as a drop even in the case where no component has a handler.
        EXPECT_TRUE(d.drop) << c.what;
    }
}

TEST(FrameDrag, DragMoveTravelsUpToTheRootBeforeTheHandlersAreAsked) {
    DragScene s;
    // The inner box gets no handler here, so outer is the first one asked and the notifications
    // can be told from handler calls.
    s.inner->noteNotify = s.outer->noteNotify = s.frame->noteNotify = true;
    s.handle(*s.outer, Transfer::Copy);
    TransferSupport d;
    // Both codes send the notification, the entry included. At the second event outer has already
    // accepted, so it hears "update" where the first brought "supports", although the pointer
    // hasn't moved.
    for (auto code : {DragDropEvent::Enter, DragDropEvent::Move}) {
        DragDropEvent e{nullptr, code, &d, {100, 100}};
        s.frame->dispatchDragDropEvent(e);
    }
    std::vector<std::string> const expected{
        "inner notify from inner", "outer notify from inner", "frame notify from inner", "outer supports", "outer at 100,100",
        "inner notify from inner", "outer notify from inner", "frame notify from inner", "outer update", "outer at 100,100"};
    EXPECT_EQ(dragLog(), expected);
}

TEST(FrameDrag, DescriptionIsMarkedAndResetWhenNothingTakesTheDrag) {
    DragScene s;
    // No box has a handler in this test, so what changes in the description is the frame's own
    // doing.
    TransferSupport d;
    DragDropEvent first{nullptr, DragDropEvent::Enter, &d, {30, 40}};
    s.frame->dispatchDragDropEvent(first);
    EXPECT_TRUE(d.drop);
    ASSERT_TRUE(d.location);
    EXPECT_EQ(d.location->point, Point(30, 40));
    // A location already there stays; a closing reset clears the target.
    d.component = s.inner.get();
    // Component and action are set by hand, as if a target had been chosen earlier, to give the
    // exit something to clear.
    d.action = Transfer::Move;
    // The exit comes at (60,70), yet the location must still read (30,40): the event's point is
    // used only where there is no location yet.
    DragDropEvent exit{nullptr, DragDropEvent::Exit, &d, {60, 70}};
    s.frame->dispatchDragDropEvent(exit);
    EXPECT_EQ(d.location->point, Point(30, 40));
    EXPECT_EQ(d.component, nullptr);
    EXPECT_EQ(d.action, Transfer::None);
    // The drop alone leaves the description as it is.
    d.component = s.inner.get();
    d.action = Transfer::Copy;
    DragDropEvent drop{nullptr, DragDropEvent::Drop, &d, {60, 70}};
    s.frame->dispatchDragDropEvent(drop);
    EXPECT_EQ(d.component, s.inner.get());
    EXPECT_EQ(d.action, Transfer::Copy);
}

namespace framedrag_test {

// Built from the byte range, not from a C string, so zero bytes in the packed data are kept.
std::string dragBytes(Bytes const& b) { return std::string(b.begin(), b.end()); }

// Pairs of pasteboard type and bytes, as beginDrag takes them. The flavour packs the text itself,
// so a drop that reads it back exercises both directions.
std::vector<std::pair<std::string, std::string>> textDrag(std::string const& s) {
    return {{"public.utf8-plain-text", dragBytes(DataFlavour::text().pack(s))}};
}

std::vector<std::pair<std::string, std::string>> filesDrag(std::vector<std::string> const& paths) {
    return {{"NSFilenamesPboardType", dragBytes(DataFlavour::file_list().pack(paths))}};
}

// Starts a drag of its text on the first drag of the mouse, as a list
// dragging out its rows would.
struct DragOut : Box {
    explicit DragOut(std::string n) : Box(std::move(n)) { mouseEnabled(true); }
    struct Source : TransferHandler {
        std::unique_ptr<Transferable> create(Component*) const override {
            return std::make_unique<SimpleSelection<std::string>>(DataFlavour::text(), std::string("loop"));
        }
        void exported(TransferSupport& d, Transfer a) const override {
            // The suffix shows whether the component set when the drag began is still in the
            // description when the source hears the result.
            dragLog().push_back("source exported " + std::to_string(int(a)) + (d.component ? " from the box" : ""));
        }
    };
    // Held by the box because drag takes the handler by reference and the result comes back after
    // mouseDragged has returned.
    KRLib::Ref<Source> source{new Source};
    Transfer started = Transfer::None;
    void mouseDragged(MouseEvent&) override {
        // Further drag events of the same gesture must not start a second drag. If drag answered
        // None, the next event would try again.
        if (started != Transfer::None) return;
        TransferSupport d;
        d.component = this;
        d.actions = {Transfer::Copy, Transfer::Move};
        // This is the answer to starting the drag, not the outcome of the drop: the test reads
        // Copy here before the pointer has reached a target. The outcome arrives in exported.
        started = DragSupport::drag(*source, d, source->create(this));
    }
};

std::string currentCursor() { return appkit::cursorName(objc::msg<id>(NSCursorClass(), "currentCursor")); }

// The scene in a window of its own at (100, 100), driven as a user drags
// data in from another program.
class NativeDrag : public testing::Test {
protected:
    void SetUp() override {
        // The pointer starts far from the window, whatever an earlier test left behind.
        appkit::inputState() = appkit::InputState{NSMakePoint(-10000, -10000), 0, 0};
        s.frame->open(Rect(Point(100, 100), Point(300, 250)), nullptr, OpenMode::Titled, CenterRelative::None);
        view = static_cast<id>(s.frame->windowHandle());
        window = objc::msg<id>(view, "window");
        driver.flush();
        // Cleared after opening and flushing, so the tests see just the lines of their own drags.
        dragLog().clear();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave a drag running. It is cancelled while the
        // window still exists, and before the next test begins one.
        if (auto* running = dragging::DraggingSession::current()) running->cancel();
        s.frame->close();
    }
    // Gives the view's own pointer, so tests can check whether a description is kept and whether
    // it is still the same object.
    std::unique_ptr<MacDragTransferSupport>& stored() {
        static KRLib::ObjC::IVarAccess<std::unique_ptr<MacDragTransferSupport>> a(PlatformFrame::viewClass(), "_drag");
        return a(view);
    }

    // Declared before the driver, so it is in place when the driver is built and outlives it.
    cf::VirtualClock clock;
    appkit::Driver driver;
    DragScene s;
    id view = nullptr;
    id window = nullptr;
};

} // namespace framedrag_test

TEST_F(NativeDrag, AnswersFollowTheChosenAction) {
    struct Case {
        Transfer action;
        NSUInteger answer;
        char const* cursor;
    };
    Case const cases[] = {
        {Transfer::Move, NSDragOperationMove, "operationNotAllowedCursor"},
        {Transfer::Link, NSDragOperationLink, "operationNotAllowedCursor"},
        {Transfer::Copy, NSDragOperationCopy, "operationNotAllowedCursor"},
        {Transfer::None, NSDragOperationNone, "operationNotAllowedCursor"},
    };
    auto h = s.handle(*s.inner, Transfer::None);
    for (auto const& c : cases) {
        // Both answers change together, so the drop must return the same operation as the moves
        // before it.
        h->answer = h->importAnswer = c.action;
        // Each case starts from the arrow, so a cursor left by the case before can't satisfy the
        // check.
        objc::msg<void>(objc::msg<id>(NSCursorClass(), "arrowCursor"), "set");
        driver.beginDrag(textDrag("kick"));
        EXPECT_EQ(driver.dragOver(window, NSMakePoint(100, 100)), c.answer) << int(c.action);
        // The first call enters the view, this one moves within it; both paths must map the action
        // alike.
        EXPECT_EQ(driver.dragOver(window, NSMakePoint(105, 100)), c.answer) << int(c.action);
        EXPECT_EQ(currentCursor(), c.cursor) << int(c.action);
        // A refused drag is not dropped: the view hears it leave, and keeps
        // the description until the next entry.
        EXPECT_EQ(driver.dragDrop(), c.answer) << int(c.action);
        EXPECT_EQ(driver.dragEndOperation(), c.answer) << int(c.action);
        EXPECT_EQ(currentCursor(), "arrowCursor") << int(c.action);
        EXPECT_EQ(bool(stored()), c.answer == NSDragOperationNone) << int(c.action);
    }
}

TEST_F(NativeDrag, DropAnswersWhetherTheTargetImported) {
    struct Case {
        Transfer imported;
        NSUInteger operation;
    };
    Case const cases[] = {{Transfer::Copy, NSDragOperationCopy}, {Transfer::None, NSDragOperationNone}};
    auto h = s.handle(*s.inner, Transfer::Copy);
    for (auto const& c : cases) {
        // The target accepts the drag in both cases and differs only in what the import reports,
        // which separates the answer to the drop from the answer to the moves.
        h->importAnswer = c.imported;
        driver.beginDrag(textDrag("snare"));
        ASSERT_EQ(driver.dragOver(window, NSMakePoint(100, 100)), NSDragOperationCopy);
        dragLog().clear();
        // performDragOperation: answers YES only when the import did something.
        EXPECT_EQ(driver.dragDrop(), c.operation) << int(c.imported);
        EXPECT_EQ(driver.dragEndOperation(), c.operation) << int(c.imported);
        // The handler reads the data before it answers, so the text is there even when the import
        // reports None.
        EXPECT_EQ(h->text, "snare");
        std::vector<std::string> const expected{"inner update", "inner import",
                                                "inner imported " + std::to_string(int(c.imported)), "inner none"};
        EXPECT_EQ(dragLog(), expected) << int(c.imported);
    }
}

TEST_F(NativeDrag, SecondEntryReplacesTheStoredDescription) {
    s.handle(*s.inner, Transfer::Copy);
    driver.beginDrag(textDrag("hat"));
    driver.dragOver(window, NSMakePoint(100, 100));
    // Kept for comparing addresses; don't dereference it after the second entry, which replaces
    // the object.
    MacDragTransferSupport* first = stored().get();
    ASSERT_TRUE(first);
    driver.dragLeave();
    // After the exit the description stays until the next entry or drop.
    EXPECT_EQ(stored().get(), first);
    EXPECT_EQ(currentCursor(), "arrowCursor");
    dragLog().clear();
    driver.dragOver(window, NSMakePoint(100, 100));
    ASSERT_TRUE(stored());
    EXPECT_NE(stored().get(), first);
    // A fresh description: the target is asked again, not updated.
    EXPECT_EQ(dragLog(), (std::vector<std::string>{"inner supports", "inner at 100,100"}));
    EXPECT_EQ(driver.dragDrop(), NSDragOperationCopy);
    EXPECT_FALSE(stored());
}

// The drop opens a modal dialog, as files dropped on the slot column open
// the mapping dialog; another program drops on the window below while the
// dialog runs. That drop is refused, and the first one ends as it began.
TEST_F(NativeDrag, ADropWhileTheDialogItOpenedRunsIsRefused) {
    auto h = s.handle(*s.inner, Transfer::Copy);
    auto dialog = KRLib::make_ref<Frame>();
    auto field = KRLib::make_ref<Box>("dialog");
    dialog->addChild(field);
    field->area(Rect(0, 0, 100, 80), true, true);
    field->transferHandler(KRLib::Ref<NotingHandler>(new NotingHandler("dialog", Transfer::Copy)));
    // Neither 99 nor YES is an expected result, so the checks below also fail if the hook never
    // runs.
    NSUInteger nestedEntry = 99;
    BOOL nestedDrop = YES;
    NSUInteger dialogEntry = 99;
    // Runs inside the import of the first drop, within dragDrop, so the locals captured by
    // reference are still alive.
    h->whileImporting = [&] {
        dialog->open(Rect(Point(150, 150), Point(100, 80)), nullptr, OpenMode::Titled, CenterRelative::None);
        // Lasts until the end of the hook, so both drags below happen while the dialog is modal.
        ModalSession session(*dialog);
        id const info = appkit::makeDraggingInfo(dragging::DraggingInfo{19, nullptr, {100, 150}}, window);
        // The messages go straight to the view, since the driver is still in the middle of its own
        // drop. The refusal comes before the handlers: the expected log has no second "inner
        // supports".
        nestedEntry = objc::msg<NSUInteger>(view, "draggingEntered:", info);
        objc::msg<NSUInteger>(view, "draggingUpdated:", info);
        nestedDrop = objc::msg<BOOL>(view, "performDragOperation:", info);
        // The dialog's own window still takes drops.
        id const dialogView = static_cast<id>(dialog->windowHandle());
        id const dialogWindow = objc::msg<id>(dialogView, "window");
        id const toDialog = appkit::makeDraggingInfo(dragging::DraggingInfo{19, nullptr, {20, 20}}, dialogWindow);
        // The pointer is moved to the same spot in the dialog, so the input state agrees with the
        // entry sent to it.
        appkit::inputState().mouseLocation = appkit::Driver::toScreen(dialogWindow, NSMakePoint(20, 20));
        dialogEntry = objc::msg<NSUInteger>(dialogView, "draggingEntered:", toDialog);
        // Ends the drag over the dialog before it closes; this is where "dialog imported 0" and
        // "dialog none" come from.
        objc::msg<void>(dialogView, "draggingExited:", toDialog);
        dialog->close();
    };
    objc::AutoreleasePool pool;
    driver.beginDrag(textDrag("snare"));
    ASSERT_EQ(driver.dragOver(window, NSMakePoint(100, 100)), NSDragOperationCopy);
    EXPECT_EQ(driver.dragDrop(), NSDragOperationCopy);
    EXPECT_EQ(nestedEntry, NSUInteger(NSDragOperationNone));
    EXPECT_EQ(nestedDrop, NO);
    EXPECT_EQ(dialogEntry, NSUInteger(NSDragOperationCopy));
    // Read after the hook has returned, so the nested attempts have not disturbed the first drag's
    // data.
    EXPECT_EQ(h->text, "snare");
    EXPECT_EQ(dragLog(), (std::vector<std::string>{"inner supports", "inner at 100,100", "inner update", "inner import",
                                                   "dialog supports", "dialog at 20,20", "dialog imported 0", "dialog none",
                                                   "inner imported 1", "inner none"}));
    EXPECT_FALSE(stored());
}

TEST_F(NativeDrag, FileListDropReachesTheHandlerWithItsLocation) {
    auto h = s.handle(*s.inner, Transfer::Copy);
    // A space and a letter outside ASCII check that paths survive packing and unpacking unchanged.
    std::vector<std::string> const paths{"/samples/kick.wav", "/samples/snare é.wav"};
    driver.beginDrag(filesDrag(paths), NSDragOperationCopy);
    EXPECT_EQ(driver.dragOver(window, NSMakePoint(120, 85)), NSDragOperationCopy);
    EXPECT_EQ(driver.dragOver(window, NSMakePoint(125, 97)), NSDragOperationCopy);
    EXPECT_EQ(driver.dragDrop(), NSDragOperationCopy);
    EXPECT_EQ(h->files, paths);
    ASSERT_TRUE(h->location);
    // In the coordinates of the inner box's area, as mouse positions are.
    EXPECT_EQ(*h->location, Point(125, 97));
    // The last move counts: y 85 gave row 8, then y 97 gives 97 / 10 = 9.7, cut to 9. The closing
    // "none" leaves the row in place.
    EXPECT_EQ(s.inner->row, 9);
}

TEST_F(NativeDrag, SourceMaskLimitsTheAllowedActions) {
    auto h = s.handle(*s.inner, Transfer::Copy);
    struct Case {
        NSUInteger mask;
        std::vector<Transfer> actions;
    };
    Case const cases[] = {{NSDragOperationCopy, {Transfer::Copy}},
                          {NSDragOperationMove | NSDragOperationLink, {Transfer::Move, Transfer::Link}}};
    for (auto const& c : cases) {
        driver.beginDrag(textDrag("tom"), c.mask);
        // The operation returned isn't checked: in the second case the handler answers Copy, which
        // the source doesn't offer. What matters is the list of actions in the stored description.
        driver.dragOver(window, NSMakePoint(100, 100));
        ASSERT_TRUE(stored());
        std::vector<Transfer> got(stored()->actions.begin(), stored()->actions.end());
        EXPECT_EQ(got, c.actions) << c.mask;
        driver.dragLeave();
    }
}

TEST_F(NativeDrag, DataOfAnUnregisteredTypeDoesNotReachTheView) {
    // This handler would accept, so an empty log shows that it was never asked.
    s.handle(*s.inner, Transfer::Copy);
    driver.beginDrag({{"com.example.unknown", "x"}});
    EXPECT_EQ(driver.dragOver(window, NSMakePoint(100, 100)), NSDragOperationNone);
    EXPECT_EQ(driver.dragDrop(), NSDragOperationNone);
    EXPECT_TRUE(dragLog().empty());
    EXPECT_FALSE(stored());
}

TEST_F(NativeDrag, HandlerExceptionsAreLoggedAndAnsweredNo) {
    auto h = s.handle(*s.inner, Transfer::Copy);
    int reported = 0;
    // Counts the failures passed to the frame's own handler, which must hear of each in addition
    // to the line on stderr.
    s.frame->exceptionHandler([&] { ++reported; });
    h->failSupports = true;
    driver.beginDrag(textDrag("clap"));
    // Google Test allows one capture of stderr at a time, so each is read back before the next
    // begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver.dragOver(window, NSMakePoint(100, 100)), NSDragOperationNone);
    std::string const entered = testing::internal::GetCapturedStderr();
    EXPECT_NE(entered.find("[PlatformFrame] ERROR Exception in event processing: "), std::string::npos) << entered;
    EXPECT_NE(entered.find("drop target failed"), std::string::npos) << entered;
    EXPECT_EQ(reported, 1);

    // A failing exit is logged too.
    h->failSupports = false;
    // The same drag goes on: a failed entry does not shut the target out of later moves.
    EXPECT_EQ(driver.dragOver(window, NSMakePoint(101, 100)), NSDragOperationCopy);
    // Leaving reports None to the handler, which is what triggers this failure. The cursor must be
    // restored all the same.
    h->failExit = true;
    testing::internal::CaptureStderr();
    driver.dragLeave();
    std::string const left = testing::internal::GetCapturedStderr();
    EXPECT_NE(left.find("exit failed"), std::string::npos) << left;
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(currentCursor(), "arrowCursor");

    // A failing import answers NO and still ends the drag.
    h->failExit = false;
    // After the leave, the driver's drag can enter again without a new beginDrag.
    EXPECT_EQ(driver.dragOver(window, NSMakePoint(101, 100)), NSDragOperationCopy);
    h->failImport = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver.dragDrop(), NSDragOperationNone);
    std::string const dropped = testing::internal::GetCapturedStderr();
    EXPECT_NE(dropped.find("import failed"), std::string::npos) << dropped;
    EXPECT_EQ(reported, 3);
    // The failure path must still release the description and, below, restore the cursor.
    EXPECT_FALSE(stored());
    EXPECT_EQ(currentCursor(), "arrowCursor");
}

TEST_F(NativeDrag, DragFromAComponentOfTheWindowToAnother) {
    auto target = s.handle(*s.inner, Transfer::Copy);
    auto box = KRLib::make_ref<DragOut>("source box");
    s.frame->addChild(box);
    // In the bare strip below the other boxes, so the press at (250,220) and the drag to (250,235)
    // both land on the source.
    box->area(Rect(200, 200, 300, 250), true, true);
    driver.press(window, NSMakePoint(250, 220));
    driver.dragTo(window, NSMakePoint(250, 235));
    driver.flush();
    // The drag starts from the mouse event being handled.
    ASSERT_EQ(int(box->started), int(Transfer::Copy));
    ASSERT_TRUE(dragging::DraggingSession::current());
    EXPECT_EQ(driver.dragOver(window, NSMakePoint(100, 100)), NSDragOperationCopy);
    EXPECT_EQ(driver.dragDrop(), NSDragOperationCopy);
    // The drop alone doesn't finish the gesture: the button is released and the queue flushed
    // before the log is read, where the source's result is the last line.
    driver.release(window, NSMakePoint(100, 100));
    driver.flush();
    EXPECT_EQ(target->text, "loop");
    EXPECT_EQ(dragLog(), (std::vector<std::string>{"inner supports", "inner at 100,100", "inner update", "inner import",
                                                   "inner imported 1", "inner none", "source exported 1 from the box"}));
}

TEST_F(NativeDrag, MovesAndDropsWithoutAnEntryAreRefused) {
    s.handle(*s.inner, Transfer::Copy);
    objc::AutoreleasePool pool;
    // No draggingEntered is sent, so the view has no description to work with. The inner box would
    // accept a copy, but the empty log at the end shows that it isn't asked.
    id info = appkit::makeDraggingInfo(dragging::DraggingInfo{19, nullptr, {100, 150}}, window);
    EXPECT_EQ(objc::msg<NSUInteger>(view, "draggingUpdated:", info), NSUInteger(NSDragOperationNone));
    EXPECT_EQ(currentCursor(), "operationNotAllowedCursor");
    // An exit without an entry has nobody to tell and must pass quietly.
    objc::msg<void>(view, "draggingExited:", info);
    EXPECT_EQ(objc::msg<BOOL>(view, "performDragOperation:", info), NO);
    EXPECT_EQ(currentCursor(), "arrowCursor");
    EXPECT_TRUE(dragLog().empty());
}
