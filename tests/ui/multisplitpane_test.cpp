// Multi-split panes laid out by their children's sizes and weights, and
// resized by dragging their dividers: every child keeps its minimum.
#include "tests/ui/stripes.h"
#include "tests/support/widgetwindow.h"
#include "ui/layout.h"
#include "ui/multisplitpane.h"
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace KRUi;

namespace {

struct SplitSetup {
    WidgetWindow win{Point(140, 240)};
    KRLib::Ref<MultiSplitPane> pane;
    KRLib::Ref<Stripes> fixed = KRLib::make_ref<Stripes>(Point(100, 20), ResizeHorizontal);
    KRLib::Ref<Stripes> first = KRLib::make_ref<Stripes>(Point(100, 30), ResizeBoth);
    KRLib::Ref<Stripes> second = KRLib::make_ref<Stripes>(Point(100, 30), ResizeBoth);
    Rect area{10, 10, 130, 230};
    explicit SplitSetup(double factor, bool opened = true)
        : pane(KRLib::make_ref<MultiSplitPane>(MultiSplitPane::VerticalFlag, factor)) {
        pane->addChild(fixed);
        pane->addChild(first);
        pane->addChild(second);
        win.put(pane, area);
        if (opened) open();
    }
    void open() {
        win.open();
        win.shot("multisplitpane-warmup");
    }
    // Lays the pane out as the next paint does.
    void layout() {
        win.run();
        win.shot("multisplitpane-laid-out");
    }
    // The window point in the middle of the divider under the first resizable child.
    Point handle() const { return Point(60, area.top + first->area().bottom + pane->handleThickness() / 2); }
    void dragBy(double dy) {
        Point const h = handle();
        win.move(h);
        win.press(h);
        win.drag(Point(h.x, h.y + dy / 2));
        win.drag(Point(h.x, h.y + dy));
        win.release(Point(h.x, h.y + dy));
        win.run();
        win.shot("multisplitpane-after-drag");
    }
};

std::vector<std::uint8_t> splitDoubles(std::initializer_list<double> values) {
    std::vector<std::uint8_t> out;
    for (double v : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int b = 0; b < 8; ++b) out.push_back(std::uint8_t(bits >> (8 * b)));
    }
    return out;
}

} // namespace

TEST(MultiSplitPane, FixedChildKeepsItsSizeAndTheRestIsSharedEqually) {
    SplitSetup s(0);
    EXPECT_EQ(s.fixed->area(), Rect(2, 2, 118, 22));
    // 216 inside the inset: 20 + 2 spacing fixed, 6 of divider, 188 shared.
    EXPECT_EQ(s.first->area(), Rect(2, 24, 118, 118));
    EXPECT_EQ(s.second->area(), Rect(2, 124, 118, 218));
    EXPECT_EQ(s.pane->minimalSize(), Point(104, 2 + 20 + 2 + 30 + 6 + 30 + 2));
}

TEST(MultiSplitPane, DraggingADividerKeepsEveryChildsMinimum) {
    struct Case {
        double dy;
        double first, second;
    } const cases[] = {
        {+40, 134, 54},  // grows the first, the second gives way
        {+500, 158, 30}, // never below the second's minimum
        {-500, 30, 158}, // nor below the first's
        {-20, 74, 114},
    };
    for (auto const& c : cases) {
        SplitSetup s(0);
        double const oldHandle = s.handle().y;
        s.dragBy(c.dy);
        SCOPED_TRACE(c.dy);
        EXPECT_EQ(s.first->area().height(), c.first);
        EXPECT_EQ(s.second->area().height(), c.second);
        EXPECT_EQ(s.fixed->area().height(), 20);
        EXPECT_EQ(s.second->area().bottom, 218);
        EXPECT_EQ(s.second->area().top, s.first->area().bottom + 6);
        TestImage const img = s.win.shot("multisplitpane-dragged");
        Point const h = s.handle();
        EXPECT_FALSE(isStripe(img.at(int(h.x), int(h.y))));
        EXPECT_TRUE(isStripe(img.at(int(h.x), int(oldHandle))));
    }
}

TEST(MultiSplitPane, WithASizeFactorDraggingChangesThePanesLength) {
    SplitSetup s(2);
    double const before = s.pane->minimalSize().y;
    s.dragBy(+20);
    EXPECT_EQ(s.first->area().height(), 50);
    EXPECT_EQ(s.pane->minimalSize().y, before + 20);
    s.dragBy(+200); // up to twice its minimum
    EXPECT_EQ(s.first->area().height(), 60);
}

// With a size factor a child not dragged is as long as its minimum is now
// and a folded one takes no room: a child whose minimum fell while it was
// folded away (measured narrower, or before its look), one made only when
// it first shows, and one there from the start all lay out alike; a dragged
// length stays.
TEST(MultiSplitPane, WithASizeFactorAChildNotDraggedFollowsItsMinimum) {
    SplitSetup s(2);
    s.second->visible(false);
    s.second->size(Point(300, 80));
    s.pane->minimalSize();
    s.second->size(Point(100, 30));
    s.second->visible(true);
    s.layout();
    EXPECT_EQ(s.second->area().height(), 30) << "the length of a minimum it no longer has";

    SplitSetup late(2);
    late.pane->removeChild(late.second.get());
    late.layout();
    late.pane->addChild(late.second);
    late.layout();
    EXPECT_EQ(late.pane->save_state(), s.pane->save_state());
    EXPECT_EQ(late.second->area(), s.second->area());

    auto wide = KRLib::make_ref<Stripes>(Point(400, 30), ResizeBoth);
    wide->visible(false);
    s.pane->addChild(wide);
    s.layout();
    EXPECT_EQ(s.pane->minimalSize().x, late.pane->minimalSize().x) << "a folded child's breadth counts";
    EXPECT_EQ(s.pane->preferredSize().x, late.pane->preferredSize().x);

    s.dragBy(+20);
    s.pane->removeChild(wide.get());
    s.first->size(Point(100, 25));
    s.layout();
    EXPECT_EQ(s.first->area().height(), 50) << "dragged, and kept when another child goes";
}

TEST(MultiSplitPane, ViewStateRestoresLengthsWithinTheirBounds) {
    SplitSetup s(2);
    EXPECT_EQ(s.pane->save_state(), splitDoubles({20, 30, 30}));
    s.pane->restore_state(splitDoubles({20, 10})); // fewer values; below the minimum
    s.layout();
    EXPECT_EQ(s.pane->save_state(), splitDoubles({20, 30, 30}));
    s.pane->restore_state(splitDoubles({20, 45, 99, 7}));
    s.layout();
    EXPECT_EQ(s.pane->save_state(), splitDoubles({20, 45, 60}));
    s.win.shot("multisplitpane-restored");
    EXPECT_EQ(s.first->area().height(), 45);
    // A new child rebuilds the records from the children's current lengths.
    s.pane->addChild(KRLib::make_ref<Stripes>(Point(100, 25), ResizeBoth));
    s.pane->minimalSize();
    ASSERT_EQ(s.pane->records().size(), 4u);
    EXPECT_EQ(s.pane->records()[1].size, 45);
    EXPECT_EQ(s.pane->records()[3].size, 25);
}

// Without a size factor a divider drags past the preferred lengths; the
// saved lengths bring the same layout back in a new pane.
TEST(MultiSplitPane, WithoutASizeFactorADraggedLayoutComesBack) {
    std::vector<std::uint8_t> saved;
    double height = 0;
    {
        SplitSetup s(0);
        s.dragBy(+40);
        height = s.first->area().height();
        saved = s.pane->save_state();
    }
    SplitSetup s(0);
    ASSERT_NE(s.first->area().height(), height);
    s.pane->restore_state(saved);
    s.win.run();
    s.win.shot("multisplitpane-restored-unfactored");
    EXPECT_EQ(s.first->area().height(), height);
    EXPECT_EQ(s.pane->save_state(), saved);
}

TEST(MultiSplitPane, ARestoredSharedPaneLaysOutAsSaved) {
    // Lengths the divider gave, above the children's preferred ones, and
    // restored into a pane already laid out or not yet styled.
    for (bool const opened : {true, false}) {
        SCOPED_TRACE(opened ? "laid out" : "not yet opened");
        std::vector<std::uint8_t> saved;
        {
            SplitSetup s(0);
            s.dragBy(+40);
            ASSERT_EQ(s.first->area().height(), 134);
            saved = s.pane->save_state();
        }
        SplitSetup s(0, opened);
        s.pane->restore_state(saved);
        if (!opened) s.open();
        s.layout();
        EXPECT_EQ(s.fixed->area().height(), 20);
        EXPECT_EQ(s.first->area().height(), 134);
        EXPECT_EQ(s.second->area().height(), 54);
        EXPECT_EQ(s.pane->save_state(), saved);
    }
}

TEST(MultiSplitPane, LengthsThatAreNoNumbersAreNotRestored) {
    SplitSetup s(0);
    std::vector<std::uint8_t> const before = s.pane->save_state();
    s.pane->restore_state(splitDoubles({std::nan(""), std::numeric_limits<double>::infinity(), -std::nan("")}));
    s.layout();
    EXPECT_EQ(s.pane->save_state(), before);
}

// A side pane that folds to a narrow strip of fixed width and opens again,
// as the file browser beside the editing area does: opened, it gets its
// least width back and the other pane gives it up, so that both stay inside
// the pane with the divider between them, whatever the weights.
class Folding : public Stripes {
public:
    Folding() : Stripes(Point(150, 30), ResizeBoth) {}
    KRUi::Resize resizeFlags() const override { return open_ ? ResizeBoth : ResizeVertical; }
    void open(bool on) {
        open_ = on;
        size(Point(on ? 150 : 20, 30));
    }

private:
    bool open_ = true;
};

TEST(MultiSplitPane, APaneThatFoldsAndOpensAgainLeavesTheOtherInsideThePane) {
    for (int weight : {0, 100}) {
        SCOPED_TRACE(weight);
        WidgetWindow win(Point(420, 120));
        auto pane = KRLib::make_ref<MultiSplitPane>(StyleFlags(0), 0);
        auto side = KRLib::make_ref<Folding>();
        auto main = KRLib::make_ref<Stripes>(Point(120, 30), ResizeBoth);
        main->weight(weight);
        pane->addChild(side);
        pane->addChild(main);
        // A parent that measures the pane, as the window's column does.
        auto column = KRLib::make_ref<Panel>(KRLib::make_ref<StackLayout>(AlignBits::Column | AlignBits::Left |
                                                                          AlignBits::Top));
        column->addChild(pane);
        win.put(column, Rect(0, 0, 400, 100));
        win.open();
        win.run();
        for (bool open : {false, true, false, true}) {
            SCOPED_TRACE(open);
            side->open(open);
            win.run();
            win.shot("multisplitpane-fold");
            EXPECT_GE(side->area().width(), open ? 150 : 20);
            EXPECT_GE(main->area().width(), 120);
            // Whatever inset the look gives the pane: no child past its edge.
            EXPECT_LE(main->area().right, pane->area().width());
            EXPECT_GE(main->area().left, side->area().right);
        }
    }
}

// At the trace level the pane tells how it measured and laid its children
// out, record by record, and where a drag of a divider goes.
TEST(MultiSplitPane, TheTraceTellsTheRecordsMeasuresAndDrags) {
    KRLib::Logger& log = MultiSplitPane::logger();
    EXPECT_EQ(log.name(), "SplitPane");
    KRLib::Logger::Level const was = log.level();
    std::vector<std::string> lines;
    KRLib::notification_registration listening = log.addListener([&](KRLib::Logger::Record const& r) {
        EXPECT_EQ(r.level, KRLib::Logger::TRACE);
        lines.push_back(r.message);
    });
    log.level(KRLib::Logger::TRACE);
    SplitSetup s(0);
    s.dragBy(+40);
    s.pane->preferredSize();
    log.level(KRLib::Logger::DEBUG);
    std::size_t const traced = lines.size();
    SplitSetup quiet(0);
    quiet.dragBy(+40);
    EXPECT_EQ(lines.size(), traced) << "lines below the trace level";
    log.level(was);
    listening.release();

    auto first = [&](std::string const& prefix) -> std::string {
        for (auto const& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return {};
    };
    // The three children, fixed then resizable, one a line under "V{".
    std::string const measured = first("minimalSize: ");
    ASSERT_FALSE(measured.empty());
    EXPECT_EQ(measured.rfind("minimalSize: V{\n   F[20, 20, 20, 2, ", 0), 0u) << measured;
    EXPECT_NE(measured.find("\n   R[", 0), std::string::npos) << measured;
    EXPECT_EQ(measured.substr(measured.size() - 2), "\n}") << measured;
    EXPECT_FALSE(first("preferredSize: V{").empty());
    std::string const packed = first("pack: V{");
    ASSERT_FALSE(packed.empty());
    EXPECT_NE(packed.find("   R[94, 30, 30, 6, "), std::string::npos) << packed;
    // The press on the first resizable child's divider: its record and the
    // bounds of the drag (its minimum, and what the children after it leave).
    EXPECT_EQ(first("MP "), "MP " + packed.substr(packed.find("R[94"), packed.find("]", packed.find("R[94")) -
                                                                           packed.find("R[94") + 1) +
                                 " -> 30:158");
    std::string const dragged = first("MD ");
    EXPECT_EQ(dragged.rfind("MD R[", 0), 0u) << dragged;
}
