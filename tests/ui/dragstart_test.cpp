// Drags that start in the frame: a press and a move far enough with the
// left button on a component whose transfer handler has data begins a
// native drag; anything short of that leaves the moves to the pressed
// component. A drag begun so reaches another component of the window.
#include "ui/frame.h"
#include "ui/macos/dragging.h"
#include "ui/transferhandler.h"

#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace KRUi;

namespace dragstart_test {

// One log shared by the grip, both handlers and the frame's event listener, so the order between
// them can be checked, not just the calls of each. It outlives a test, hence the clearing in SetUp
// and between cases.
std::vector<std::string>& startLog() {
    static std::vector<std::string> log;
    return log;
}

std::string startPoint(Point p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// Gives "loop" as text unless told to give nothing; its source keeps only
// the actions it is told to keep.
struct GripHandler : TransferHandler {
    bool gives = true;
    // source cuts the offered actions down to these; an empty set makes it refuse the drag
    // altogether.
    Transfers keep{Transfer::Copy, Transfer::Move, Transfer::Link};
    std::unique_ptr<Transferable> create(Component*) const override {
        // Noted before the decision, so the log also shows requests that got no data.
        startLog().push_back("create");
        if (!gives) return nullptr;
        return std::make_unique<SimpleSelection<std::string>>(DataFlavour::text(), std::string("loop"));
    }
    // Writes the offer down before narrowing it, which is why the log shows 1+2+3 even for a
    // source that keeps one action. The caller sees the result through d.actions: with keep
    // holding just the move, copy, move and link become move alone. If nothing is left, no native
    // drag begins.
    void source(TransferSupport& d) const override {
        std::string actions;
        for (Transfer a : d.actions) actions += (actions.empty() ? "" : "+") + std::to_string(int(a));
        std::string text = "source " + actions;
        if (d.location) {
            text += " at " + startPoint(d.location->point);
            if (d.location->payload.has_value()) text += " row " + std::to_string(std::any_cast<int>(d.location->payload));
        }
        if (d.component) text += " from the grip";
        startLog().push_back(text);
        Transfers left;
        for (Transfer a : d.actions)
            if (keep.contains(a)) left.insert(a);
        d.actions = left;
    }
    void exported(TransferSupport& d, Transfer a) const override {
        std::ostringstream text;
        text << "exported " << a << (d.component ? " from the grip" : "");
        startLog().push_back(text.str());
    }
};

// Notes the mouse events it gets; rows 10 units high.
struct Grip : Component {
    Grip() { mouseEnabled(true); }
    void mouseEvent(MouseEvent& e) override {
        startLog().push_back(Event::name(e.code));
        Component::mouseEvent(e);
    }
    std::any dropInfo(Point p) const override { return int(p.y / 10); }
};

// Takes text with the action it is told.
struct BinHandler : TransferHandler {
    Transfer answer = Transfer::Copy;
    mutable std::string text;
    // Does not look at the data; import checks the flavour before it reads, and leaves text as it
    // was if the flavour is not there.
    Transfer supports(TransferSupport&) const override { return answer; }
    Transfer import(TransferSupport& d) const override {
        if (d.transferable && d.transferable->supports(DataFlavour::text()))
            text = std::any_cast<std::string>(d.transferable->data(DataFlavour::text()));
        startLog().push_back("bin import " + text);
        return answer;
    }
    void imported(TransferSupport&, Transfer) const override {}
};

// Frame 300 x 250 in a window at (100, 100): the grip (0,0)-(150,100),
// the bin (150,0)-(300,100), a bare frame below.
class DragStart : public testing::Test {
protected:
    void SetUp() override {
        startLog().clear();
        // The input state is global and could keep a pointer position from an earlier test. This
        // one lies far outside the window, so nothing is hovered at the start.
        appkit::inputState() = appkit::InputState{NSMakePoint(-10000, -10000), 0, 0};
        frame->area(Rect(0, 0, 300, 250), true, true);
        frame->addChild(grip);
        frame->addChild(bin);
        grip->area(Rect(0, 0, 150, 100), true, true);
        bin->area(Rect(150, 0, 300, 100), true, true);
        grip->transferHandler(gripHandler);
        bin->transferHandler(binHandler);
        // Adds to the frame's event whose drag it is at that moment, as in FRAMDRAG grip. The
        // lambda reads frame and grip through this, so the registration is a member declared after
        // them and destroyed before them.
        listening = frame->events().add([this](std::string const& e) {
            Component* s = frame->dragSource();
            startLog().push_back(e + (s == grip.get() ? " grip" : s ? " other" : " none"));
        });
        frame->open(Rect(Point(100, 100), Point(300, 250)), nullptr, OpenMode::Titled, CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        // Lines logged while the window opens are not part of a test: what is still queued is
        // delivered now, and then the log is emptied.
        driver.flush();
        startLog().clear();
    }
    void TearDown() override {
        // A session left by a test that stopped early would be current() for the next one; it is
        // ended while the frame is still open.
        if (auto* running = dragging::DraggingSession::current()) running->cancel();
        frame->close();
    }

    // Members are destroyed in reverse order, so clock and driver outlast the frame and its
    // components.
    cf::VirtualClock clock;
    appkit::Driver driver;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    KRLib::Ref<Grip> grip = KRLib::make_ref<Grip>();
    KRLib::Ref<Component> bin = KRLib::make_ref<Component>();
    KRLib::Ref<GripHandler> gripHandler{new GripHandler};
    KRLib::Ref<BinHandler> binHandler{new BinHandler};
    KRLib::notification_registration listening;
    id window = nullptr;
};

// The log without hover, release and click, and without the ends of
// drags cancelled between cases.
std::vector<std::string> gestureLines() {
    std::vector<std::string> got;
    // What remains are presses, drags, create, source and the frame's events. rfind with position
    // 0 matches at the start of the line, so it acts as a prefix test.
    for (auto const& line : startLog())
        if (line != "MOUSENTR" && line != "MOUSEXIT" && line != "MOUSMOVE" && line != "MOUSRELE" &&
            line != "MOUSCLCK" && line.rfind("exported", 0) != 0)
            got.push_back(line);
    return got;
}

} // namespace dragstart_test

using namespace dragstart_test;

// The cases press at 50,50 and then move; the drag begins at a straight distance of 10 from the
// press, not from the last move. 6 and 8 give the root of 36 + 64 = 10, and 50,41 is still 9 away
// while 50,40 is 10. The data is asked for first, then come FRAMDRAG, the source's say and
// FRAMEDRG.
TEST_F(DragStart, GestureBeginsADragOnlyWhenEverythingIsThere) {
    using B = appkit::Driver::Button;
    struct Case {
        char const* what;
        B button = B::Left;
        bool dragEnabled = true;
        bool handler = true;
        bool gives = true;
        Transfers keep{Transfer::Copy, Transfer::Move, Transfer::Link};
        std::vector<NSPoint> moves;
        bool session = false;
        std::vector<std::string> expected;
    };
    Transfers const none;
    std::vector<Case> const cases{
        {"10 units to the right begin the drag", B::Left, true, true, true, {Transfer::Copy, Transfer::Move, Transfer::Link},
         {{60, 50}}, true,
         {"MOUSPRES", "create", "FRAMDRAG grip", "source 1+2+3 at 60,50 row 5 from the grip", "FRAMEDRG grip"}},
        {"6 across and 8 down are 10 units too", B::Left, true, true, true, {Transfer::Copy, Transfer::Move, Transfer::Link},
         {{56, 58}}, true,
         {"MOUSPRES", "create", "FRAMDRAG grip", "source 1+2+3 at 56,58 row 5 from the grip", "FRAMEDRG grip"}},
        {"9 units go to the grip, the next unit begins the drag", B::Left, true, true, true,
         {Transfer::Copy, Transfer::Move, Transfer::Link}, {{59, 50}, {50, 41}, {50, 40}}, true,
         {"MOUSPRES", "MOUSDRAG", "MOUSDRAG", "create", "FRAMDRAG grip", "source 1+2+3 at 50,40 row 4 from the grip",
          "FRAMEDRG grip"}},
        {"the right button never drags", B::Right, true, true, true, {Transfer::Copy, Transfer::Move, Transfer::Link},
         {{70, 50}}, false, {"MOUSPRES", "MOUSDRAG"}},
        {"a component that does not drag keeps its moves", B::Left, false, true, true,
         {Transfer::Copy, Transfer::Move, Transfer::Link}, {{70, 50}}, false, {"MOUSPRES", "MOUSDRAG"}},
        {"no transfer handler", B::Left, true, false, true, {Transfer::Copy, Transfer::Move, Transfer::Link},
         {{70, 50}}, false, {"MOUSPRES", "MOUSDRAG"}},
        {"a handler with nothing to give is asked at every far move", B::Left, true, true, false,
         {Transfer::Copy, Transfer::Move, Transfer::Link}, {{70, 50}, {80, 50}}, false,
         {"MOUSPRES", "create", "MOUSDRAG", "create", "MOUSDRAG"}},
        {"a source that allows nothing: the gesture is taken, no native drag", B::Left, true, true, true, none,
         {{70, 50}, {80, 50}}, false,
         {"MOUSPRES", "create", "FRAMDRAG grip", "source 1+2+3 at 70,50 row 5 from the grip", "FRAMEDRG grip",
          "MOUSDRAG"}},
        {"a source that keeps only the move still drags", B::Left, true, true, true, {Transfer::Move}, {{70, 50}}, true,
         {"MOUSPRES", "create", "FRAMDRAG grip", "source 1+2+3 at 70,50 row 5 from the grip", "FRAMEDRG grip"}},
    };
    for (auto const& c : cases) {
        // The cases share one fixture, so every setting is written again, including those left at
        // their default.
        grip->dragEnabled(c.dragEnabled);
        grip->transferHandler(c.handler ? gripHandler : KRLib::Ref<GripHandler>());
        gripHandler->gives = c.gives;
        gripHandler->keep = c.keep;
        startLog().clear();
        driver.press(window, NSMakePoint(50, 50), c.button);
        for (NSPoint p : c.moves) driver.dragTo(window, p, c.button);
        driver.flush();
        EXPECT_EQ(dragging::DraggingSession::current() != nullptr, c.session) << c.what;
        // Cancelled before the release, so that the button goes up outside a drag. The exported
        // line this causes is filtered out by gestureLines.
        if (auto* running = dragging::DraggingSession::current()) running->cancel();
        // back() needs at least one move in the case.
        driver.release(window, c.moves.back(), c.button);
        driver.flush();
        EXPECT_EQ(gestureLines(), c.expected) << c.what;
        // After the release the frame must have forgotten the source, also where no native drag
        // came about.
        EXPECT_EQ(frame->dragSource(), nullptr) << c.what;
    }
}

// Follows a drag from the grip to the bin and on to the source's last call. The bin's answer
// decides the operation during the hover and at the drop, and what the source hears; with None
// there is no import.
TEST_F(DragStart, DragReachesAnotherComponentOfTheWindow) {
    struct Case {
        Transfer answer;
        NSUInteger operation;
        char const* exported;
    };
    Case const cases[] = {
        {Transfer::Copy, NSDragOperationCopy, "exported copy from the grip"},
        {Transfer::Move, NSDragOperationMove, "exported move from the grip"},
        {Transfer::None, NSDragOperationNone, "exported none from the grip"},
    };
    for (auto const& c : cases) {
        binHandler->answer = c.answer;
        binHandler->text.clear();
        driver.press(window, NSMakePoint(50, 50));
        driver.dragTo(window, NSMakePoint(50, 60));
        driver.flush();
        ASSERT_TRUE(dragging::DraggingSession::current()) << c.exported;
        // Drops the lines of the gesture, which the test above covers; what follows belongs to
        // hover and drop.
        startLog().clear();
        EXPECT_EQ(driver.dragOver(window, NSMakePoint(200, 50)), c.operation) << c.exported;
        EXPECT_EQ(driver.dragDrop(), c.operation) << c.exported;
        std::vector<std::string> expected;
        if (c.answer != Transfer::None) expected.push_back("bin import loop");
        expected.push_back(c.exported);
        EXPECT_EQ(startLog(), expected) << c.exported;
        driver.release(window, NSMakePoint(200, 50));
        driver.flush();
        // text was emptied at the top of the case, so a loop from an earlier one cannot pass for
        // this one.
        EXPECT_EQ(binHandler->text, c.answer != Transfer::None ? "loop" : "") << c.exported;
    }
}

TEST_F(DragStart, DragCallAnswersWhetherANativeDragBegan) {
    // Outside a mouse event the platform has nothing to drag from; the
    // source, which got ready for a drag, hears that none took place.
    auto data = std::make_unique<SimpleSelection<std::string>>(DataFlavour::text(), std::string("hat"));
    // The grip's dropInfo turns the point into a row: y 5 is row 0, and y 25 further down is row
    // 2.
    EXPECT_FALSE(grip->drag(Point(5, 5), *gripHandler, std::move(data)));
    EXPECT_FALSE(dragging::DraggingSession::current());
    EXPECT_EQ(startLog(), (std::vector<std::string>{"source 1+2+3 at 5,5 row 0 from the grip", "exported none from the grip"}));
    // A source that refuses every action is not dragged and hears nothing more.
    gripHandler->keep = {};
    startLog().clear();
    data = std::make_unique<SimpleSelection<std::string>>(DataFlavour::text(), std::string("hat"));
    EXPECT_FALSE(grip->drag(Point(5, 25), *gripHandler, std::move(data)));
    EXPECT_EQ(startLog(), (std::vector<std::string>{"source 1+2+3 at 5,25 row 2 from the grip"}));
}

TEST_F(DragStart, DataThePlatformCannotTakeEndsTheDragAtTheSource) {
    // Files that are not a list of paths: the platform's writers refuse
    // them before a session begins, and the failure goes on to the caller.
    dragging::EventScope event({dragging::LeftMouseDragged, {5, 5}});
    // A lone string stands under a flavour that carries a vector of paths. The mouse event above
    // is in force, so the drag gets as far as the data.
    auto data = std::make_unique<SimpleSelection<std::string>>(DataFlavour::file_list(), std::string("/s/hat.wav"));
    // The exception passes out of drag, yet the source hears none before that, so what it got
    // ready in source can still be ended.
    EXPECT_ANY_THROW(grip->drag(Point(5, 5), *gripHandler, std::move(data)));
    EXPECT_FALSE(dragging::DraggingSession::current());
    EXPECT_EQ(startLog(), (std::vector<std::string>{"source 1+2+3 at 5,5 row 0 from the grip", "exported none from the grip"}));
}
