/*
 * Turns selector text into parts with a priority and matches those parts against paths of
 * components. The parts come out in reverse of the written order, so the first one stands for the
 * component to be styled and the later ones for what lies above it. A path runs the other way,
 * from the outermost element down to that component. PathMaker builds the path elements by hand
 * from interned names, so matching is tested without real components. It has to live as long as
 * the paths made from it.
 */
#include "ui/skin/selector.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>

using namespace KRUi;

namespace {

// Selector paths of invented components: each element keeps its names.
class PathMaker {
public:
    // "type#id.class1.class2" with pseudo-class bits.
    SelectorPartT<prim_styletag> element(std::string const& type, std::string const& id = {},
                                         std::vector<std::string_view> classes = {}, std::uint8_t pseudo = 0) {
        // The returned part carries bare handle numbers. The owning handles stay in the members,
        // because a name without an owner frees its table entry for the next new name, and the
        // part would then stand for something else.
        types_.emplace_back(type);
        ids_.emplace_back(id);
        sets_.push_back(internClasses(classes, false));
        return {types_.back().handle(), ids_.back().handle(), sets_.back().handle(), pseudo, 0};
    }

private:
    std::deque<style_type_handle> types_;
    std::deque<style_id_handle> ids_;
    std::deque<style_classset_handle> sets_;
};

} // namespace

// The expected numbers are hexadecimal fields: types in the lowest byte, classes and recognised
// pseudo-classes in the next, ids in the third, and in the top byte 1 for over or 2 for active.
// "#x .a.b:first-child t" has one id, three class-like names and one type, hence 0x10301. The
// state counts on the last written part alone: "a:over b" stays at 0x2. In "a..b" the empty name
// between the dots counts as a class, and of the three pseudo names in the last row two count.
TEST(Selector, PriorityCountsIdsClassesAndTypes) {
    struct Case {
        char const* text;
        std::uint32_t priority;
        std::size_t parts;
    } const cases[] = {
        {"*", 0, 1},
        {"button", 0x1, 1},
        {".a.b.c", 0x300, 1},
        {"#x .a.b:first-child t", 0x10301, 3},
        {"button .x::active", 0x02000101, 2},
        {"tabbedpane<.ui-tab:over", 0x01000101, 2},
        {"a:over b", 0x2, 2},
        {"fader .ui-fader-handle:active", 0x02000101, 2},
        {"a..b", 0x201, 1},
        {"x:vertical:horizontal:bogus", 0x201, 1},
    };
    for (auto const& c : cases) {
        Selector const s(c.text);
        EXPECT_EQ(s.priority(), c.priority) << c.text;
        EXPECT_EQ(s.parts().size(), c.parts) << c.text;
        EXPECT_TRUE(s.parts().front().direct()) << c.text;
    }
}

TEST(Selector, ChildMarksMakeDirectParts) {
    for (char const* text : {"button<label", "button < label", "button< label"}) {
        Selector const s(text);
        ASSERT_EQ(s.parts().size(), 2u) << text;
        EXPECT_EQ(s.parts()[0].type.value(), "label");
        EXPECT_EQ(s.parts()[1].type.value(), "button");
        EXPECT_TRUE(s.parts()[0].direct() && s.parts()[1].direct()) << text;
    }
    // A blank leaves the upper part free to match at any height, so frame is not direct. The
    // styled part is direct even when nothing is written before it.
    Selector const d("frame .disabled");
    EXPECT_TRUE(d.parts()[0].direct());
    EXPECT_FALSE(d.parts()[1].direct());
    EXPECT_EQ(d.parts()[1].type.value(), "frame");
    Selector const gt("a > b");
    ASSERT_EQ(gt.parts().size(), 1u) << "reading stops at what the part cannot read";
    EXPECT_TRUE(gt.parts()[0].direct());
}

TEST(Selector, UnreadableSelectorsThrowTheirText) {
    // These texts give no part at all, unlike "a > b" above, which yields one part before reading
    // stops. The exception carries the whole text as its message, so for the empty selector the
    // message is empty too.
    for (std::string text : {"", ">a", "{"}) {
        try {
            Selector s(text);
            ADD_FAILURE() << text;
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
}

TEST(Selector, MatchesOverComponentPaths) {
    PathMaker m;
    auto const button = m.element("button");
    auto const label = m.element("label");
    auto const checkbox = m.element("checkbox");
    auto const icon = m.element("icon");
    auto const pane = m.element("pane");
    auto const small = m.element("dial", "", {"small", "red"});
    auto const plain = m.element("dial");
    auto const first = m.element("tab", "t1", {}, Pseudo::FirstChild | Pseudo::LastChild);
    struct Case {
        char const* selector;
        // Outermost element first. The last element has to fit the last written part: "checkbox
        // icon" fails on checkbox, icon, pane although an icon is in the path. Elements above the
        // topmost matched one do not matter, the order of classes does not count, and "label:over"
        // fits a label that carries no state.
        SelectorPath path;
        bool matches;
    } const cases[] = {
        {"button<label", {button, label}, true},
        {"button<label", {button, pane, label}, false},
        {"button<label", {label}, false},
        {"checkbox icon", {checkbox, pane, pane, icon}, true},
        {"checkbox icon", {checkbox, icon, pane}, false},
        {"label", {pane, button, label}, true},
        {"dial.small", {small}, true},
        {"dial.small", {plain}, false},
        {".red.small", {small}, true},
        {".small.blue", {small}, false},
        {"tab:first-child:last-child", {first}, true},
        {"tab:first-child", {plain}, false},
        {"#t1", {first}, true},
        {"#t2", {first}, false},
        {"*", {plain}, true},
        {"pane button<label", {pane, pane, button, label}, true},
        {"pane<button<label", {pane, pane, button, label}, true},
        {"checkbox<pane<icon", {checkbox, pane, pane, icon}, false},
        {"label:over", {label}, true},
    };
    for (auto const& c : cases) EXPECT_EQ(Selector(c.selector).match(c.path), c.matches) << c.selector;
}

// Taking the nearest fitting ancestor and stopping there is not enough. For "a a<b label" on a, x,
// a, b, x, b, pane, label the nearest b sits under x, so the search has to go on to the b further
// up, whose parent is a, and then finds the other a at the top. "c a<b label" on a, b, c, x, b,
// pane, label fails, since the one b under an a has no c above it.
TEST(Selector, PartsAboveAnAncestorPartMayMatchAtAnyOfItsMatches) {
    // "tabbedpane<pane label": a label anywhere in a pane that is a tab's
    // page, however deep in nested panes, not only when the label's nearest
    // pane is the page.
    PathMaker m;
    auto const tabs = m.element("tabbedpane");
    auto const pane = m.element("pane");
    auto const label = m.element("label");
    auto const dropdown = m.element("dropdown");
    auto const button = m.element("button");
    auto const icon = m.element("icon");
    auto const a = m.element("a"), b = m.element("b"), c = m.element("c"), x = m.element("x");
    struct Case {
        char const* selector;
        SelectorPath path;
        bool matches;
    } const cases[] = {
        {"tabbedpane<pane label", {tabs, pane, label}, true},
        {"tabbedpane<pane label", {tabs, pane, pane, label}, true},
        {"tabbedpane<pane label", {tabs, pane, pane, pane, label}, true},
        {"tabbedpane<pane label", {pane, tabs, label}, false},
        {"tabbedpane<pane label", {tabs, label}, false},
        {"dropdown<button icon", {dropdown, button, pane, button, icon}, true},
        {"dropdown<button icon", {dropdown, pane, button, icon}, false},
        {"a<b<c x", {a, b, c, x, b, c, x}, true},
        {"a<b<c x", {x, b, c, x, b, c, x}, false},
        {"a a<b label", {a, x, a, b, x, b, pane, label}, true},
        {"x a<b label", {a, b, x, a, b, pane, label}, true},
        {"x a<b label", {x, a, b, a, x, b, pane, label}, true},
        {"c a<b label", {c, a, b, x, b, pane, label}, true},
        {"c a<b label", {a, b, c, x, b, pane, label}, false},
    };
    for (auto const& t : cases) EXPECT_EQ(Selector(t.selector).match(t.path), t.matches) << t.selector;
}

TEST(Selector, OrderIsBySpecificityThenState) {
    EXPECT_LT(Selector("a"), Selector(".a"));
    // Fields do not carry into each other here: three classes make 0x300, still below the 0x10000
    // of a single id.
    EXPECT_LT(Selector(".a.b.c"), Selector("#x"));
    EXPECT_LT(Selector(".a"), Selector(".a:over"));
    EXPECT_LT(Selector(".a:over"), Selector(".a:active"));
}
