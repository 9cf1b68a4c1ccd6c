// Styling passes over component trees: matching, priority, states,
// inheritance, relative values, backgrounds, and the style dump.
#include "ui/skin/attribute.h"
#include "ui/skin/framemap.h"
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleimpl.h"

#include "tests/support/testenv.h"
#include "ui/backgrounds.h"
#include "ui/frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace KRUi;

namespace {

KRLib::Ref<Skin> styleSheet(std::string const& text) {
    auto skin = KRLib::make_ref<Skin>();
    std::istringstream in(text);
    skin->load(in);
    return skin;
}

// A component that records what it is told by a probe run on its style.
class Probe : public StyledComponent {
public:
    using Ask = std::function<void(Style const&)>;
    // Without an ask the probe merely counts its calls.
    Probe(std::string const& type, Ask ask = {}) : ask_(std::move(ask)) { styletype(type); }
    // The base class goes first, then the ask puts its questions while the pass is running. Asks
    // write their answers into locals of the test by reference, so those locals must still exist
    // when the skin is applied.
    void applyStyle(Style const& style) override {
        StyledComponent::applyStyle(style);
        ++applied;
        if (ask_) ask_(style);
    }
    int applied = 0;

private:
    Ask ask_;
};

KRLib::Ref<Probe> probe(std::string const& type, Probe::Ask ask = {}) {
    return KRLib::make_ref<Probe>(type, std::move(ask));
}

} // namespace

// Pits rules against each other by the weight that wins. "button<label" needs a direct parent, so
// a pane in between drops the result to 1, while "checkbox icon" matches across the pane. A class
// beats type rules, an id beats a class, and among equals the later rule and the later declaration
// win, hence 7 rather than 4 or 6.
TEST(ComputedStyle, RulesApplyInPriorityOrder) {
    auto skin = styleSheet(
        "label { weight: 1; }\n"
        "button<label { weight: 2; }\n"
        "checkbox icon { weight: 3; }\n"
        ".big { weight: 4; }\n"
        "#only { weight: 5; }\n"
        ".big { weight: 6; weight: 7; }\n");
    struct Case {
        std::vector<std::string> types; // outermost first
        std::string klass, id;
        int weight;
    } const cases[] = {
        {{"pane", "label"}, "", "", 1},
        {{"button", "label"}, "", "", 2},
        {{"button", "pane", "label"}, "", "", 1},
        {{"checkbox", "pane", "icon"}, "", "", 3},
        {{"pane", "label"}, "big", "", 7},
        {{"pane", "label"}, "big", "only", 5},
    };
    for (auto const& c : cases) {
        auto root = KRLib::make_ref<Frame>();
        Component* parent = root.get();
        KRLib::Ref<Probe> leaf;
        // Builds one chain, each probe the child of the one before. After the loop, leaf is the
        // innermost probe, the one that gets the class and id. The tree keeps the outer probes
        // alive, since leaf is reassigned on every round and parent is a bare pointer.
        for (auto const& t : c.types) {
            leaf = probe(t);
            parent->addChild(leaf);
            parent = leaf.get();
        }
        if (!c.klass.empty()) leaf->styleclass(c.klass);
        if (!c.id.empty()) leaf->styleid(c.id);
        skin->apply(*root);
        EXPECT_EQ(leaf->styleWeight(), c.weight) << c.types.back() << "." << c.klass;
        // A styled component carries the identity of the skin that styled it.
        EXPECT_EQ(leaf->styleStamp(), skin->identity());
    }
}

// A question for PsuedoOver or PsuedoActive is answered by the rule for that state, here 2 and 3,
// and one for PsuedoNone by the stateless rule, here 1. Backgrounds differ: asked with PsuedoNone,
// the answer is a mapper that holds the over background too, as a component needs it to switch
// state without being styled again.
TEST(ComputedStyle, StatesAskOnlyTheirRules) {
    auto skin = styleSheet(
        "tab { background: red; weight: 1; }\n"
        "tab:over { background: blue; weight: 2; }\n"
        "tab:active { weight: 3; }\n");
    int none = 0, over = 0, active = 0;
    KRLib::Ref<Background> all, overOnly;
    auto tab = probe("tab", [&](Style const& s) {
        none = s.weight(0, PsuedoNone);
        over = s.weight(0, PsuedoOver);
        active = s.weight(0, PsuedoActive);
        all = s.background({}, PsuedoNone);
        overOnly = s.background({}, PsuedoOver);
    });
    skin->apply(*tab);
    EXPECT_EQ(none, 1);
    EXPECT_EQ(over, 2);
    EXPECT_EQ(active, 3);
    auto const* mapper = dynamic_cast<BackgroundMapper const*>(all.get());
    ASSERT_TRUE(mapper);
    EXPECT_EQ(mapper->get(PsuedoNone)->color(), Color(255, 0, 0, 255));
    EXPECT_EQ(mapper->get(PsuedoOver)->color(), Color(0, 0, 255, 255));
    ASSERT_TRUE(overOnly);
    EXPECT_EQ(overOnly->color(), Color(0, 0, 255, 255));
}

// Relative and inherited values are resolved against the parent's style: the label's +2 on the
// pane's 12 gives 14, and "inner" takes the pane's red. Later the same kinds of rule run on
// components without a parent.
TEST(ComputedStyle, InheritanceAndRelativeValues) {
    auto skin = styleSheet(
        "pane { font: 12; fill: red; }\n"
        "label { font: +2; }\n"
        "orphan { font: +2; }\n"
        "inner { fill: inherit; }\n"
        "lost { fill: inherit; }\n");
    double labelSize = 0, orphanSize = 0;
    KRLib::Ref<Brush> innerFill, lostFill;
    auto root = KRLib::make_ref<Frame>();
    auto pane = probe("pane");
    auto label = probe("label", [&](Style const& s) { labelSize = s.font({}, PsuedoNone)->size(); });
    auto inner = probe("inner", [&](Style const& s) { innerFill = s.fillBrush({}, PsuedoNone); });
    root->addChild(pane);
    pane->addChild(label);
    pane->addChild(inner);
    skin->apply(*root);
    EXPECT_EQ(labelSize, 14);
    ASSERT_TRUE(innerFill);
    EXPECT_EQ(innerFill->color(), Color(255, 0, 0, 255));

    auto orphan = probe("orphan", [&](Style const& s) { orphanSize = s.font({}, PsuedoNone)->size(); });
    // With nothing to inherit from, the caller's default comes back as the very same object, so
    // the check compares pointers.
    auto lost = probe("lost", [&](Style const& s) { lostFill = s.fillBrush(SolidColor::Green, PsuedoNone); });
    skin->apply(*orphan);
    skin->apply(*lost);
    EXPECT_EQ(orphanSize, 2) << "relative values add to the default 0";
    EXPECT_EQ(lostFill.get(), SolidColor::Green.get());
}

// Siblings of one path share what the sheet gave their lengths and brushes,
// but each keeps its own default and painting state: the answers are those
// of a context that caches nothing.
TEST(ComputedStyle, RepeatedLookUpsAnswerAsTheFirst) {
    // The pane's position and frame width are there as bait: the relative lengths of "item" must
    // add to the caller's default, not to the pane's 10 and 3.
    std::string const sheet =
        "pane { position: 10; frame: 3; }\n"
        "item { position: +2; frame: +1 red; }\n"
        "item:over { frame: blue; }\n"
        "bare { weight: 1; }\n";
    struct Case {
        char const* type;
        double spacingDefault, lineDefault;
        PsuedoClass state;
    } const cases[] = {
        {"item", 5, 1, PsuedoNone}, {"item", 7, 2, PsuedoNone}, {"item", 5, 1, PsuedoOver},
        {"bare", 5, 1, PsuedoNone}, {"bare", 8, 4, PsuedoNone}, {"bare", 8, 4, PsuedoActive},
    };
    struct Answer {
        double spacing = 0, line = 0;
        KRLib::Ref<Brush> brush;
        bool operator==(Answer const&) const = default;
    };
    // Runs the whole set of questions on a fresh skin and tree. The caching flag has to be set
    // before the skin is applied, because the questions are asked during that pass.
    auto answers = [&](bool caching) {
        auto skin = styleSheet(sheet);
        skin->context()->caching = caching;
        // Sized up front because each probe writes to its own index. Entries 2k and 2k + 1 belong
        // to case k, so six cases give twelve entries.
        std::vector<Answer> out(std::size(cases) * 2);
        auto root = KRLib::make_ref<Frame>();
        auto pane = probe("pane");
        root->addChild(pane);
        // Each case asked twice, by two siblings of one path.
        for (std::size_t i = 0; i < out.size(); ++i) {
            Case const& c = cases[i / 2];
            pane->addChild(probe(c.type, [&out, &c, i](Style const& st) {
                // The two siblings of a case pass different default brushes. A cache that stored
                // the finished answer, and not just what the sheet said, would hand the second
                // sibling the first one's black.
                KRLib::Ref<Brush> const def = i % 2 ? SolidColor::Green : SolidColor::Black;
                out[i] = {st.spacing(c.spacingDefault, c.state), st.lineWidth(c.lineDefault, c.state),
                          st.colorBrush(def, c.state)};
            }));
        }
        skin->apply(*root);
        return out;
    };
    std::vector<Answer> const plain = answers(false), cached = answers(true);
    ASSERT_EQ(plain.size(), cached.size());
    // The two runs load separate skins, so brushes are compared by colour and by whether they are
    // mappers, not by address.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cached[i].spacing, plain[i].spacing);
        EXPECT_EQ(cached[i].line, plain[i].line);
        // A missing brush must be missing in both runs; only after that is it right to skip the
        // colour check.
        ASSERT_EQ(bool(cached[i].brush), bool(plain[i].brush));
        if (!plain[i].brush) continue;
        EXPECT_EQ(cached[i].brush->color(), plain[i].brush->color());
        EXPECT_EQ(bool(dynamic_cast<BrushMapper const*>(cached[i].brush.get())),
                  bool(dynamic_cast<BrushMapper const*>(plain[i].brush.get())));
    }
    // The sheet's relative lengths add to each caller's own default.
    EXPECT_EQ(cached[0].spacing, 7);
    // Entry 2 is the first sibling of the second case, whose defaults are 7 and 2: 7 + 2 = 9 and 2
    // + 1 = 3.
    EXPECT_EQ(cached[2].spacing, 9);
    EXPECT_EQ(cached[2].line, 3);
    // Where the sheet gives no brush, each caller gets its own default.
    EXPECT_EQ(cached[6].brush.get(), SolidColor::Black.get());
    // Entries 6 and 7 ask the same question of "bare" and differ just in the default, black for
    // the even one and green for the odd one.
    EXPECT_EQ(cached[7].brush.get(), SolidColor::Green.get());
    EXPECT_EQ(cached[5].brush->color(), Color(0, 0, 255, 255)) << "the over state's own rule";
}

// The pass starts at the label, so the pane's probe is not in it. Its font still has to be worked
// out for the label's relative size: 20 + 1 = 21. The root matters, as a tree that isn't attached
// to a frame offers no ancestors.
TEST(ComputedStyle, InheritanceReachesAncestorsNotStyledInThePass) {
    auto skin = styleSheet("pane { font: 20; }\nlabel { font: +1; }\n");
    auto root = KRLib::make_ref<Frame>();
    auto pane = probe("pane");
    double size = 0;
    auto label = probe("label", [&](Style const& s) { size = s.font({}, PsuedoNone)->size(); });
    root->addChild(pane);
    pane->addChild(label);
    skin->apply(*label);
    EXPECT_EQ(size, 21);
}

// The label has a parent from the start, but until the pane hangs under a frame that parent
// doesn't count and "pane label" can't match. Once attached, the longer selector wins with 20,
// although the plain label rule is written after it.
TEST(ComputedStyle, DetachedComponentsHaveNoAncestorPath) {
    auto skin = styleSheet("pane label { font: 20; }\nlabel { font: 11; }\n");
    double size = 0;
    auto label = probe("label", [&](Style const& s) { size = s.font({}, PsuedoNone)->size(); });
    auto pane = probe("pane");
    pane->addChild(label);
    skin->apply(*label);
    EXPECT_EQ(size, 11) << "detached, the label's path is the label alone";
    auto root = KRLib::make_ref<Frame>();
    root->addChild(pane);
    // Read between the two passes, so that the comparison sees just the repaints caused by the
    // second one.
    int const repaints = label->invalidations();
    skin->apply(*label);
    EXPECT_EQ(size, 20) << "attached, its ancestors count";
    EXPECT_GT(label->invalidations(), repaints) << "a styled component is repainted";
}

// Each letter tries one way of putting a background together. The default passed in is yellow, so
// a result that is null or of another colour shows that the sheet's word was taken over the
// default.
TEST(ComputedStyle, BackgroundsComposeFramesRadiiAndSizes) {
    auto skin = styleSheet(
        "a { background: none; }\n"
        "b { background: red outline 8/4; frame: 2 black; border-radius: 3; }\n"
        "c { background: red outline; frame: 0; }\n"
        "d { background: red outline; frame: 1 blue; }\n"
        "e { background: red outline; frame: 1 green; }\n"
        "f { background: red blue layer; }\n");
    std::map<std::string, KRLib::Ref<Background>> got;
    auto root = KRLib::make_ref<Frame>();
    // The type name is captured by value because the asks run later, inside the pass, when the
    // loop variable is gone.
    for (std::string t : {"a", "b", "c", "d", "e", "f"})
        root->addChild(probe(t, [&got, t](Style const& s) { got[t] = s.background(SolidColor::Yellow, PsuedoOver); }));
    // The rules carry :over to match the state the probes ask for.
    auto skinOver = styleSheet(
        "a:over { background: none; }\n"
        "b:over { background: red outline 8/4; frame: 2 black; border-radius: 3; }\n"
        "c:over { background: red outline; frame: 0; }\n"
        "d:over { background: red outline; frame: 1 blue; }\n"
        "e:over { background: red outline; frame: 1 green; }\n"
        "f:over { background: red blue layer; }\n");
    skinOver->apply(*root);
    EXPECT_FALSE(got["a"]) << "none asked for one state is no background";
    // The wrappers are peeled from the outside in: size first, then rounding, then the frame. Code
    // that composes them in another order fails at the casts here.
    auto const* sized = dynamic_cast<SizedBackground const*>(got["b"].get());
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->size(), Point(8, 4));
    auto const* rounded = dynamic_cast<RoundedBackground const*>(sized->wrapped().get());
    ASSERT_TRUE(rounded);
    // The single radius 3 in the sheet stands for both directions.
    EXPECT_EQ(rounded->radii(), Point(3, 3));
    auto const* framed = dynamic_cast<FrameBackground const*>(rounded->wrapped().get());
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->line().width, 2);
    EXPECT_EQ(got["c"]->color(), Color(255, 0, 0, 255));
    EXPECT_FALSE(dynamic_cast<FrameBackground const*>(got["c"].get())) << "a frame of width 0 is not drawn";
    // The two differ in nothing but the frame's colour, so a cache key without the colour would
    // return the same object for both.
    EXPECT_NE(got["d"].get(), got["e"].get()) << "frames of other colours are other cache entries";
    auto const* layered = dynamic_cast<LayeredBackground const*>(got["f"].get());
    ASSERT_TRUE(layered);
    ASSERT_EQ(layered->layers().size(), 2u);
    // layers() starts with the top layer, so "red blue" puts blue at index 0.
    EXPECT_EQ(layered->layers()[0]->color(), Color(0, 0, 255, 255)) << "the last written is on top";
}

TEST(ComputedStyle, RestylingKeepsTheFrameCacheAsItIs) {
    // Layers are put together anew for every answer: a frame around them,
    // kept under their address, would never be asked for again, and every
    // pass would add one for each state of each such component.
    auto skin = styleSheet(
        "pane { background: red blue layer outline; frame: 2 black; }\n"
        "label { background: red outline; frame: 1 blue; }\n");
    // A pass appends two answers, the pane's and then the label's. With 1 + 20 passes that makes
    // 42 entries, with the pane at even indices and the label at odd ones.
    std::vector<KRLib::Ref<Background>> got;
    auto root = KRLib::make_ref<Frame>();
    for (std::string t : {"pane", "label"})
        root->addChild(probe(t, [&got](Style const& s) { got.push_back(s.background({}, PsuedoNone)); }));
    skin->apply(*root);
    // The first pass may fill the cache, so the size is taken after it, and the passes that follow
    // must not add to it.
    std::size_t const once = skin->context()->frames.size();
    for (int i = 0; i < 20; ++i) skin->apply(*root);
    EXPECT_EQ(skin->context()->frames.size(), once);
    ASSERT_EQ(got.size(), 42u);
    // Takes the normal state out of the mapper. Any other kind of answer becomes a null reference,
    // which the assertions catch before it is used.
    auto normal = [&](std::size_t i) {
        auto const* mapper = dynamic_cast<BackgroundMapper const*>(got[i].get());
        return mapper ? mapper->get(PsuedoNone) : KRLib::Ref<Background>();
    };
    // The pane's answers from the first and the last pass: keeping frames around layers out of the
    // cache must not lose the frame itself.
    for (std::size_t i : {std::size_t(0), std::size_t(40)}) {
        auto const* framed = dynamic_cast<FrameBackground const*>(normal(i).get());
        ASSERT_TRUE(framed) << "the layers are still framed";
        EXPECT_EQ(framed->line().width, 2);
        EXPECT_TRUE(dynamic_cast<LayeredBackground const*>(framed->wrapped().get()));
    }
    ASSERT_TRUE(normal(1));
    // The label's answers from the first and the last pass. The list still holds the first one, so
    // its address can't have been reused and equal pointers mean the same object.
    EXPECT_EQ(normal(1).get(), normal(41).get()) << "a frame around a kept background is still shared";
}

// "nothing" matches no rule, yet applyStyle reaches it because its parent matched. "loose" matches
// none and has no parent, so it isn't called at all.
TEST(ComputedStyle, EmptyRulesStillApplyUnderAMatchedParent) {
    auto skin = styleSheet("pane { weight: 1; }\n");
    auto root = KRLib::make_ref<Frame>();
    auto pane = probe("pane");
    auto child = probe("nothing");
    auto loose = probe("loose");
    root->addChild(pane);
    pane->addChild(child);
    skin->apply(*root);
    skin->apply(*loose);
    EXPECT_EQ(child->applied, 1);
    EXPECT_EQ(loose->applied, 0);
}

// Position among siblings decides the match. The middle x has neighbours on both sides and stays
// at weight 0. The y is alone in its pane and so is first and last at once, as the rule with both
// pseudo-classes demands.
TEST(ComputedStyle, StructuralPseudoClassesAndFlags) {
    auto skin = styleSheet("x:first-child { weight: 1; }\nx:last-child { weight: 2; }\ny:first-child:last-child { weight: 3; }\n");
    auto root = KRLib::make_ref<Frame>();
    auto a = probe("x"), b = probe("x"), c = probe("x");
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    auto pane = probe("p");
    root->addChild(pane);
    auto only = probe("y");
    pane->addChild(only);
    skin->apply(*root);
    EXPECT_EQ(a->styleWeight(), 1);
    EXPECT_EQ(b->styleWeight(), 0);
    EXPECT_EQ(only->styleWeight(), 3);
}

// A component can style parts that aren't in its tree. The first call describes a part by type, id
// and class, and is matched by "box<part.knob". The second passes a real component that was never
// added to the box, and the box still counts as its ancestor for "box .kid".
TEST(ComputedStyle, ChildrenAndVirtualChildren) {
    auto skin = styleSheet("box { weight: 1; }\nbox<part.knob { weight: 4; }\nbox .kid { weight: 5; }\n");
    int virtualWeight = 0, childWeight = 0;
    auto kid = probe("kid");
    kid->styleclass("kid");
    auto box = probe("box", [&](Style const& s) {
        s.applyChild([&](Style const& part) { virtualWeight = part.weight(0, PsuedoNone); }, "part", "", "knob",
                     PsuedoNone);
        s.applyChild([&](Style const& k) { childWeight = k.weight(0, PsuedoNone); }, *kid);
    });
    skin->apply(*box);
    EXPECT_EQ(virtualWeight, 4);
    EXPECT_EQ(childWeight, 5);
}

TEST(ComputedStyle, StyleFlagsTakeOnlyTheSheetBits) {
    auto skin = styleSheet("w { style: shift uppercase; }\n");
    StyleFlags flags = 0;
    // The default passed in has the bit 0x20000, which is missing from the answer, while 0x8000 is
    // in the answer without being in the default. Handing the default back unchanged, or simply
    // adding the sheet's bits to it, would both fail.
    auto w = probe("w", [&](Style const& s) { flags = s.styleFlags(0x20001, PsuedoNone); });
    skin->apply(*w);
    EXPECT_EQ(flags, 0x8001u);
}

// The dump lists the questions asked in a pass, in their order. The label has no ask of its own,
// yet shows background and weight, so those two come from the base class. The pane's probe adds
// two colour questions and a virtual child, and that child's empty type is written as "none".
TEST(StyleDump, WritesWellFormedXmlOfTheTree) {
    auto skin = styleSheet("pane { weight: 1; }\n");
    auto root = KRLib::make_ref<Frame>();
    auto pane = probe("pane", [](Style const& s) {
        s.color(Color(), PsuedoNone);
        s.color(Color(), PsuedoActive);
        s.applyChild([](Style const& v) { v.weight(0, PsuedoNone); }, "", "", "v", PsuedoNone);
    });
    pane->styleclass({"a", "b"});
    pane->styleid("p1");
    root->addChild(pane);
    pane->addChild(probe("label"));
    std::ostringstream out;
    skin->print(*root, out, false);
    std::string const xml = out.str();
    // Line breaks and spaces are dropped so that indentation doesn't matter. It also joins the
    // text inside tags, which is why the expected string has "paneclass" and turns the classes a
    // and b into "ab".
    std::string compact;
    for (char c : xml)
        if (c != '\n' && c != ' ') compact += c;
    EXPECT_NE(compact.find("<paneclass=\"ab\"id=\"p1\"><background/><weight/><color/><colorpsuedoClass=\"2\"/>"
                           "<noneclass=\"v\"><weight/></none><label><background/><weight/></label></pane>"),
              std::string::npos)
        << xml;
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "dump.xml", xml);
    std::string lint;
    // The untouched dump is checked, not the compacted one, whose tags have lost their spaces.
    // This needs xmllint on the machine that runs the tests.
    EXPECT_EQ(qxtest::runCommand({"xmllint", "--noout", (dir / "dump.xml").string()}, &lint), 0) << lint << xml;
}
