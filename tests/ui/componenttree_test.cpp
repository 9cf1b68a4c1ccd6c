/*
 * Builds small component trees by hand and checks what each edit, search, walk, paint or event
 * does to them. Probe overrides the tree's hooks and writes them as lines into a Log that the test
 * owns, so the order of calls can be compared as one vector; tests clear the Log between steps to
 * look at a single step. Swatch paints a fixed shape, so its pixels can be compared with a cairo
 * drawing. Trees are linked from parent to child through addChild, and the tests keep their own
 * references, so a component can still be asked about its state after it has left the tree.
 */
#include "tests/ui/drawing.h"
#include "ui/component.h"
#include "ui/frame.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/macos/graphicsimpl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

using Log = std::vector<std::string>;

// A component that tells what happens to it.
class Probe : public Component {
public:
    // The log is kept by reference and has to outlive the probe. The tests declare their Log
    // before the components, so it is destroyed after them.
    Probe(Log& log, std::string name, Tag tag = 0) : Component(tag), log_(log), name_(std::move(name)) {}
    std::string const& name() const { return name_; }
    // Counts calls of onSizeChanged, which a mere move triggers as well.
    int sizeChanges = 0;
    // The rectangles that children asked this parent to bring into view, in order of arrival.
    std::vector<Rect> shown;

protected:
    void onSizeChanged() override { ++sizeChanges; }
    void onAttached(Component*) override { log_.push_back("attached " + name_); }
    void onDetached(Component*) override { log_.push_back("detached " + name_); }
    void onAdded(Component*) override { log_.push_back("added " + name_); }
    void onRemoved(Component*) override { log_.push_back("removed " + name_); }
    // The cast is unchecked, so whatever is added to a Probe has to be a Probe too; reading name_
    // from a plain Component through it would be undefined behaviour.
    void onAddLayoutComponent(Component* c, std::any const&) override {
        log_.push_back(name_ + " lays out " + static_cast<Probe*>(c)->name_);
    }
    // The request is recorded and goes no further, since the base class is not called. A test can
    // therefore read on the direct parent exactly what a child asked for.
    void makeChildRectVisible(Rect const& r) override { shown.push_back(r); }
    void onTakeFocus() override { log_.push_back("focus " + name_); }

private:
    Log& log_;
    std::string name_;
};

// A component painting a filled rectangle of its own.
class Swatch : public Component {
public:
    explicit Swatch(Color c) : color_(c) {}
    void paintComponent(Graphics& g) override {
        g.fillColor(color_);
        // Rect takes edges, not a width and height. For a swatch of 20 by 10 this is Rect(2, 2,
        // 18, 8), a fill of 16 by 6 that leaves a border of 2 in which the background shows.
        g.drawRect(Rect(2, 2, area().width() - 2, area().height() - 2), Filled);
    }

private:
    Color color_;
};

// The parameter is a reference to an array of five chars, four letters and the terminator, so a
// literal of another length does not compile.
Tag treeTag(char const (&code)[5]) { return Tag(KRLib::make_fourcc(code)); }

} // namespace

TEST(ComponentTree, AddingAttachesParentsBeforeChildrenAndRemovingDetachesChildrenFirst) {
    Log log;
    auto frame = KRLib::make_ref<Frame>();
    auto panel = KRLib::make_ref<Probe>(log, "panel");
    auto knob = KRLib::make_ref<Probe>(log, "knob");
    panel->addChild(knob);
    EXPECT_EQ(knob->parent(), panel.get());
    // Having a parent is not the same as being attached: as long as the top of the tree is not in
    // a frame, frame() is null.
    EXPECT_EQ(knob->frame(), nullptr);
    // Drops the lines written while the panel was put together, so that the next comparison sees
    // only what adding to the frame causes.
    log.clear();
    frame->addChild(panel);
    // Only the component handed to addChild hears "added", and it hears it first. "attached" then
    // runs down the whole subtree, so a child can count on its parent being attached already.
    EXPECT_EQ(log, (Log{"added panel", "attached panel", "attached knob"}));
    EXPECT_EQ(knob->frame(), frame.get());
    log.clear();
    frame->removeChild(panel.get());
    // The exact mirror of adding: the subtree is detached from the bottom up while the links still
    // exist, and "removed" comes last.
    EXPECT_EQ(log, (Log{"detached knob", "detached panel", "removed panel"}));
    EXPECT_EQ(knob->frame(), nullptr);
    EXPECT_EQ(panel->parent(), nullptr);
}

TEST(ComponentTree, BadChildrenLeaveTheTreeAsItWas) {
    Log log;
    auto a = KRLib::make_ref<Probe>(log, "a");
    auto b = KRLib::make_ref<Probe>(log, "b");
    auto c = KRLib::make_ref<Probe>(log, "c");
    auto stranger = KRLib::make_ref<Probe>(log, "stranger");
    // This one link is the state that every refused call below has to leave alone.
    a->addChild(b);
    struct Case {
        char const* what;
        std::function<void()> call;
        char const* message;
    };
    // Each row breaks one precondition: a child must not be null, must not have a parent yet, and
    // the component named as position, victim or one to be replaced must be a child of the
    // receiver.
    Case const cases[] = {
        {"null child", [&] { a->addChild(nullptr); }, "bad component"},
        {"child elsewhere", [&] { c->addChild(b); }, "bad component"},
        {"before not a child", [&] { a->addChild(c, {}, stranger.get(), true); }, "not child component"},
        {"remove a stranger", [&] { a->removeChild(stranger.get()); }, "not child component"},
        {"replace a stranger", [&] { a->replaceChild(c, stranger.get()); }, "not child component"},
    };
    for (auto const& k : cases) {
        try {
            k.call();
            // Reached only if the call returned without throwing. An exception of another type is
            // not caught here and fails the test by itself.
            ADD_FAILURE() << k.what;
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), k.message) << k.what;
        }
    }
    // c was the newcomer in two refused calls, the insertion and the replacement, so a null parent
    // shows that neither had linked it before throwing.
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(a->children().size(), 1u);
    a->removeChild(b.get());
    c->addChild(b); // moving needs the removal first
    EXPECT_EQ(b->parent(), c.get());
}

TEST(ComponentTree, InsertReplaceAndTagSearches) {
    Log log;
    auto root = KRLib::make_ref<Probe>(log, "root", treeTag("ROOT"));
    auto a = KRLib::make_ref<Probe>(log, "a", treeTag("AAAA"));
    auto b = KRLib::make_ref<Probe>(log, "b", treeTag("BBBB"));
    // Shares its tag with b on purpose, so the searches below have two candidates and their order
    // decides.
    auto deep = KRLib::make_ref<Probe>(log, "deep", treeTag("BBBB"));
    root->addChild(b);
    // Goes in before b although it is added later, which makes the order a, b.
    root->insertChild(a, b.get());
    a->addChild(deep);
    EXPECT_EQ(root->first_child(), a.get());
    EXPECT_EQ(root->last_child(), b.get());
    // Looks at direct children only, so deep, one level further down, is passed over in favour of
    // b.
    EXPECT_EQ(root->childTagged(treeTag("BBBB")), b.get());
    EXPECT_EQ(root->descendantTagged(treeTag("BBBB")), deep.get()); // a's subtree before the next sibling
    // descendantTagged leaves out the component it starts from, while tagged tests that one as
    // well.
    EXPECT_EQ(root->descendantTagged(treeTag("ROOT")), nullptr);
    EXPECT_EQ(root->tagged(treeTag("ROOT")), root.get());
    // The argument is the one asked about: x->isAncestor(y) is true when y lies above x, and
    // x->isDescendant(y) when y lies below x.
    EXPECT_TRUE(deep->isAncestor(root.get()));
    EXPECT_TRUE(root->isDescendant(deep.get()));
    EXPECT_FALSE(root->isAncestor(nullptr));
    auto c = KRLib::make_ref<Probe>(log, "c");
    // The new child comes first, the old one second. c takes over the place of a at the front, and
    // a is left without a parent.
    root->replaceChild(c, a.get());
    EXPECT_EQ(root->first_child(), c.get());
    EXPECT_EQ(a->parent(), nullptr);
    root->removeAllChildren();
    EXPECT_FALSE(root->hasChildren());
}

TEST(ComponentTree, AreaNotifiesOnlyOnChangeAndKeepsThePendingMakeVisible) {
    Log log;
    auto parent = KRLib::make_ref<Probe>(log, "parent");
    auto child = KRLib::make_ref<Probe>(log, "child");
    parent->addChild(child);
    child->area(Rect(0, 0, 10, 10), true, true);
    // Marks the layout as computed, so the later checks can tell whether a change of area dropped
    // it.
    child->checkComputed();
    EXPECT_EQ(child->sizeChanges, 1);
    // The size stays 10 by 10, yet onSizeChanged is called again. Only the layout is spared,
    // because it does not depend on the position.
    child->area(Rect(5, 5, 15, 15), true, true); // moved only
    EXPECT_EQ(child->sizeChanges, 2);
    EXPECT_TRUE(child->computed());
    // The width grows from 10 to 20, so this time the computed layout is dropped as well.
    child->area(Rect(5, 5, 25, 15), true, true);
    EXPECT_FALSE(child->computed());
    EXPECT_EQ(child->hitArea(), Rect(5, 5, 25, 15));
    child->visible(false);
    // A hidden child cannot be shown, so the request is kept pending. Setting the area while it is
    // still hidden, as the next line does, must not send it.
    child->makeVisible();
    child->area(Rect(5, 5, 25, 15), true, true);
    EXPECT_TRUE(parent->shown.empty());
    child->visible(true);
    child->area(Rect(5, 5, 25, 15), true, true); // unchanged, but the pending request goes now
    // Still 3, from the first area, the move and the widening: sending the pending request does
    // not count as a change of size.
    EXPECT_EQ(child->sizeChanges, 3);
    ASSERT_EQ(parent->shown.size(), 1u);
    EXPECT_EQ(parent->shown[0], Rect(5, 5, 25, 15));
}

TEST(ComponentTree, PointQueriesAndCoordinates) {
    auto root = KRLib::make_ref<Component>();
    auto panel = KRLib::make_ref<Component>();
    auto button = KRLib::make_ref<Component>();
    root->area(Rect(0, 0, 100, 100), true, true);
    root->addChild(panel);
    // The panel's area is given in root's space and the button's in the panel's, so the button
    // covers 15 to 25 in root on both axes.
    panel->area(Rect(10, 10, 60, 60), true, true);
    panel->addChild(button);
    button->area(Rect(5, 5, 15, 15), true, true);
    // (20, 20) in root is (10, 10) in the panel, inside the button. (30, 30) becomes (20, 20),
    // which misses the button but still hits the panel. (70, 70) misses the panel, and root does
    // not return itself.
    EXPECT_EQ(root->descendantAt(Point(20, 20)), button.get());
    EXPECT_EQ(root->descendantAt(Point(30, 30)), panel.get());
    EXPECT_EQ(root->descendantAt(Point(70, 70)), nullptr);
    button->enabled(false);
    EXPECT_EQ(root->descendantAt(Point(20, 20)), panel.get());
    // The point is in the space of the panel's parent, not the panel's own: (20, 20) less the
    // panel's corner (10, 10) is (10, 10), inside the button. Read as a point of the panel it
    // would miss.
    EXPECT_EQ(panel->childAt(Point(20, 20)), button.get()); // disabled but visible
    EXPECT_FALSE(button->hitTest(Point(5, 5)));
    // Local here means the space in which the button's own area is given. Only the panel's corner
    // is added, 1 + 10 = 11; the button's own offset of 5 plays no part.
    EXPECT_EQ(button->localToFrame(Point(1, 1)), Point(11, 11));
    EXPECT_EQ(button->frameToLocal(Point(11, 11)), Point(1, 1));
    EXPECT_EQ(button->visibleArea(), Rect(5, 5, 15, 15));
}

TEST(ComponentTree, HidingDropsEveryAncestorsLayout) {
    auto root = KRLib::make_ref<Component>();
    auto mid = KRLib::make_ref<Component>();
    auto leaf = KRLib::make_ref<Component>();
    root->addChild(mid);
    mid->addChild(leaf);
    // All three layouts have to be computed first, or finding them dropped later would prove
    // nothing.
    for (auto* c : {root.get(), mid.get(), leaf.get()}) c->checkComputed();
    int const repaints = root->invalidations();
    leaf->visible(false);
    EXPECT_FALSE(mid->computed());
    EXPECT_FALSE(root->computed());
    // Hiding one leaf asks root for one repaint, not one for each level it passes.
    EXPECT_EQ(root->invalidations(), repaints + 1);
    // Compares the whole flag word, so a new component has exactly these four set and no others.
    EXPECT_EQ(Component().flags(), Component::Enabled | Component::Visible | Component::DragEnabled | Component::Traversable);
    // Weights are clamped at 127 on the way in, so 300 reads back as 127, while -5 is in range and
    // kept.
    EXPECT_EQ(Component().weight(300).weight(), 127);
    EXPECT_EQ(Component().weight(-5).weight(), -5);
}

// Showing is what a person could see: in a frame's tree, visible with
// every ancestor.
TEST(ComponentTree, ShowingNeedsTheFramesTreeAndEveryAncestorVisible) {
    auto frame = KRLib::make_ref<Frame>();
    auto mid = KRLib::make_ref<Component>();
    auto leaf = KRLib::make_ref<Component>();
    mid->addChild(leaf);
    EXPECT_FALSE(leaf->showing()) << "outside a frame";
    frame->addChild(mid);
    struct Case {
        char const* what;
        bool frameVisible, midVisible, leafVisible, showing;
    } const cases[] = {
        {"all visible", true, true, true, true},
        {"itself hidden", true, true, false, false},
        {"its parent hidden", true, false, true, false},
        {"the frame hidden", false, true, true, false},
    };
    // Every row sets all three switches, so nothing carries over from the row before.
    for (Case const& c : cases) {
        frame->visible(c.frameVisible);
        mid->visible(c.midVisible);
        leaf->visible(c.leafVisible);
        EXPECT_EQ(leaf->showing(), c.showing) << c.what;
    }
    // The last row left the frame hidden. With everything visible again, being out of the frame is
    // the only reason left for the final answer.
    frame->visible(true);
    mid->visible(true);
    leaf->visible(true);
    frame->removeChild(mid.get());
    EXPECT_FALSE(leaf->showing()) << "taken out of the frame";
}

TEST(ComponentTree, FocusTraversalWrapsAround) {
    Log log;
    auto frame = KRLib::make_ref<Frame>();
    auto group = KRLib::make_ref<Probe>(log, "group");
    auto first = KRLib::make_ref<Probe>(log, "first");
    auto second = KRLib::make_ref<Probe>(log, "second");
    auto last = KRLib::make_ref<Probe>(log, "last");
    // Only these three can take the focus; group is left out, so traversal goes through it to its
    // children. The order is first, second, last.
    for (auto* c : {first.get(), second.get(), last.get()}) c->focusable(true);
    group->addChild(first);
    group->addChild(second);
    frame->addChild(group);
    frame->addChild(last);
    EXPECT_TRUE(first->advanceNextFocusView(false));
    EXPECT_TRUE(second->hasFocus());
    // The search starts from the component it is called on, not from the one that has the focus,
    // which at this point is second.
    EXPECT_TRUE(last->advanceNextFocusView(false));
    EXPECT_TRUE(first->hasFocus()); // wrapped
    // true walks backwards, and from the first stop it wraps to the last.
    EXPECT_TRUE(first->advanceNextFocusView(true));
    EXPECT_TRUE(last->hasFocus());
    auto lone = KRLib::make_ref<Frame>();
    auto only = KRLib::make_ref<Probe>(log, "only");
    only->focusable(true);
    lone->addChild(only);
    only->takeFocus();
    // With a single stop the walk comes back to where it began. That still counts as success, and
    // the focus stays.
    EXPECT_TRUE(only->advanceNextFocusView(false));
    EXPECT_TRUE(only->hasFocus());
}

TEST(ComponentTree, SnapshotPaintsBackgroundsAndChildrenInPlace) {
    auto root = KRLib::make_ref<Component>();
    root->area(Rect(0, 0, 40, 30), true, true);
    root->background(SolidColor::White);
    auto swatch = KRLib::make_ref<Swatch>(Color::Red);
    root->addChild(swatch);
    swatch->area(Rect(10, 10, 30, 20), true, true);
    swatch->background(SolidColor::Blue);
    OffscreenGraphics off(Point(40, 30));
    {
        // The pass has to end before the pixels are read, hence the inner scope around it.
        BeginDraw pass(off.graphics());
        root->paint(off.graphics());
    }
    TestImage const got = pixelsOf(off.bitmap()->impl()->image());
    writeFile(testing::TempDir() + "uidraw_tree.png", writePng(got));
    // A snapshot of the swatch's corner: blue border, red inside.
    TestImage const part = pixelsOf(OffscreenGraphics::snapshot(*root, Rect(8, 8, 16, 16))->impl()->image());
    // An assertion rather than an expectation, since the pixel reads below rely on the size. Pixel
    // (x, y) of the part is (8 + x, 8 + y) of the tree: (0, 0) lies outside the swatch, (3, 3) is
    // (11, 11) in its border, and (5, 5) is (13, 13) in the red.
    ASSERT_EQ(part.width, 8);
    EXPECT_EQ(part.at(0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(part.at(3, 3), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(part.at(5, 5), (Rgba{255, 0, 0, 255}));
    // cairo takes a width and height where Rect takes edges, so Rect(10, 10, 30, 20) becomes 10,
    // 10, 20, 10, and the fill inset by 2 becomes 12, 12, 16, 6.
    TestImage const ref = cairoReference(40, 30, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 10, 10, 20, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 12, 12, 16, 6);
        cairo_fill(cr);
    });
    EXPECT_EQ(differingPixels(got, ref, 3), 0);
}

TEST(ComponentTree, WalksVisitPreOrderAndBackwardsInTheExactReverse) {
    auto root = KRLib::make_ref<Component>();
    root->styleid("root");
    auto a = KRLib::make_ref<Component>(), b = KRLib::make_ref<Component>(), a1 = KRLib::make_ref<Component>();
    a->styleid("a");
    b->styleid("b");
    a1->styleid("a1");
    root->addChild(a);
    root->addChild(b);
    a->addChild(a1);
    // Takes the walk as a function so that both directions share one collector. The visitor
    // returns nothing and therefore never ends the walk early.
    auto names = [](auto walk) {
        std::vector<std::string> seen;
        walk([&](Component& c) { seen.push_back(c.styleid()); });
        return seen;
    };
    EXPECT_EQ(names([&](auto f) { root->enumerate(f); }), (std::vector<std::string>{"root", "a", "a1", "b"}));
    // This is the reversed pre-order, not a post-order, which would give a1, a, b, root.
    EXPECT_EQ(names([&](auto f) { root->enumerateBackwards(f); }), (std::vector<std::string>{"b", "a1", "a", "root"}));
    // A visitor that answers true ends the walk there.
    std::vector<std::string> upTo;
    EXPECT_TRUE(root->enumerate([&](Component& c) {
        upTo.push_back(c.styleid());
        return c.styleid() == "a1";
    }));
    EXPECT_EQ(upTo, (std::vector<std::string>{"root", "a", "a1"}));
    // The result tells whether some visitor ended the walk; a walk that runs to its end answers
    // false.
    EXPECT_FALSE(root->enumerate([](Component&) { return false; }));
}

TEST(ComponentTree, ThePrintedFormNamesTheComponent) {
    struct Case {
        std::string type, id;
        std::vector<std::string> classes;
        std::string expected;
    };
    std::vector<Case> const cases = {
        {"", "", {}, "{component}"},
        {"button", "", {}, "{button}"},
        {"button", "ok", {}, "{button#ok}"},
        {"dial", "cutoff", {"small", "blue"}, "{dial#cutoff.small.blue}"},
    };
    for (Case const& c : cases) {
        auto comp = KRLib::make_ref<Component>();
        // Type and id are set only when the row has one, so the first row shows the default type.
        if (!c.type.empty()) comp->styletype(c.type);
        if (!c.id.empty()) comp->styleid(c.id);
        comp->styleclass(c.classes.begin(), c.classes.end());
        std::ostringstream out;
        out << *comp;
        // Classes print in the order of their handles.
        std::string expected = "{" + comp->styletype() + (c.id.empty() ? "" : "#" + c.id);
        for (auto const& k : comp->styleclass()) expected += "." + k;
        EXPECT_EQ(out.str(), expected + "}");
        // The literal text is compared only for rows without classes, because the order of handles
        // is not fixed by the row.
        if (c.classes.empty()) {
            EXPECT_EQ(out.str(), c.expected);
        }
    }
}

// Actions and listeners hold references to the components they act on; a
// tree that goes must let go of them, or the components never go.
TEST(ComponentTree, RemoveAllLetsGoOfActionsAndListeners) {
    auto root = KRLib::make_ref<Component>();
    auto child = KRLib::make_ref<Component>();
    root->addChild(child);
    auto held = KRLib::make_ref<Component>();
    // Taken before any listener exists. Comparing with this number avoids relying on how many
    // references the test itself holds.
    int const before = held->refcount();
    // Each of the four lambdas copies held, and so keeps a reference for as long as the action or
    // listener is stored.
    child->addAction(KeyCode{0, U'K', ModCommand}, [held](Component&) {});
    [[maybe_unused]] auto m = child->mouseEvents().add([held](MouseEvent&) {});
    [[maybe_unused]] auto k = child->keyEvents().add([held](KeyEvent&) {});
    [[maybe_unused]] auto w = child->mouseWheelEvents().add([held](MouseWheelEvent&) {});
    EXPECT_GT(held->refcount(), before);
    EXPECT_TRUE(child->keyEnabled());
    // Called on root, yet it has to clear what child holds. m, k and w are still in scope, so the
    // count falls through removeAll and not because the handles end.
    root->removeAll();
    EXPECT_EQ(held->refcount(), before);
    EXPECT_FALSE(root->hasChildren());
    EXPECT_FALSE(child->keyEnabled());
    EXPECT_FALSE(child->mouseEnabled());
}

// A listener whose event takes the tree away (the close box of a tab that
// goes with its tab) lets the pass end on listeners that are still there.
TEST(ComponentTree, AListenerMayTakeAwayTheTreeItListensIn) {
    // The three rounds are a mouse press, a key press and a turn of the wheel, each sent through
    // its own list of listeners.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        auto root = KRLib::make_ref<Component>();
        auto tab = KRLib::make_ref<Component>();
        auto close = KRLib::make_ref<Component>();
        root->addChild(tab);
        tab->addChild(close);
        int heard = 0;
        // Drops both the tree and the test's reference to tab. close stays alive through its own
        // local reference; the lambdas capture by reference and so keep no component alive.
        auto away = [&] {
            ++heard;
            root->removeAll();
            tab = nullptr;
        };
        auto later = [&] { ++heard; };
        [[maybe_unused]] auto m1 = close->mouseEvents().add([&](MouseEvent&) { away(); });
        [[maybe_unused]] auto m2 = close->mouseEvents().add([&](MouseEvent&) { later(); });
        [[maybe_unused]] auto k1 = close->keyEvents().add([&](KeyEvent&) { away(); });
        [[maybe_unused]] auto k2 = close->keyEvents().add([&](KeyEvent&) { later(); });
        [[maybe_unused]] auto w1 = close->mouseWheelEvents().add([&](MouseWheelEvent&) { away(); });
        [[maybe_unused]] auto w2 = close->mouseWheelEvents().add([&](MouseWheelEvent&) { later(); });
        if (kind == 0) {
            MouseEvent e{close.get(), Event::MousePressed, Point{}, false, {}};
            close->mouseEvent(e);
        } else if (kind == 1) {
            KeyEvent e{close.get(), Event::KeyDown, false, KeyCode{0, U' ', 0}};
            close->keyEvent(e);
        } else {
            MouseWheelEvent e{close.get(), Event::WheelY, Point{}, 1.0, 0, false};
            close->wheelEvent(e);
        }
        // One count comes from away and one from later. The other four listeners belong to other
        // kinds of event and stay silent in this round.
        EXPECT_EQ(heard, 2) << "the listener after the one that took the tree away still hears";
        // The listeners are really gone once the event is over; only the running pass was allowed
        // to finish with them.
        EXPECT_FALSE(close->keyEnabled());
        EXPECT_EQ(close->parent(), nullptr);
    }
}

TEST(ComponentTree, OverHoldsForTheHoverAndItsAncestors) {
    auto frame = KRLib::make_ref<Frame>();
    auto outer = KRLib::make_ref<Component>(), inner = KRLib::make_ref<Component>(), other = KRLib::make_ref<Component>();
    frame->addChild(outer);
    frame->addChild(other);
    outer->addChild(inner);
    // Sets the hover on the frame alone; over() on a component is worked out from it, so outer
    // answers true without being told.
    frame->over(inner.get());
    EXPECT_TRUE(inner->over());
    EXPECT_TRUE(outer->over());
    EXPECT_FALSE(other->over());
    // A component outside a frame has no hover to compare with and answers false.
    EXPECT_FALSE(KRLib::make_ref<Component>()->over());
}
