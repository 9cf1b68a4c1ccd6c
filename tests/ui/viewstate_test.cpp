// The view-state blob of a component tree: nested four-character chunks
// keyed by tags, saved and restored through the tree.
#include "ui/component.h"
#include "ui/tabbedpane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

using StateBytes = std::vector<std::uint8_t>;

// The parameter takes a literal of exactly four characters and its terminator; another length does
// not compile.
Tag stateTag(char const (&code)[5]) { return Tag(KRLib::make_fourcc(code)); }

// Saves `bytes`; keeps what it is given back and counts the restores.
class Keeper : public Component {
public:
    Keeper(Tag tag, StateBytes b, bool keeps = true) : Component(tag), bytes(std::move(b)), keeps_(keeps) {}
    StateBytes bytes;
    StateBytes restored;
    int restores = 0;

protected:
    bool saveable() const override { return keeps_; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override {
        for (std::uint8_t b : bytes) out.write(b);
    }
    // Reads to the end of what it is handed, so restored shows exactly which bytes the tree
    // assigned to this component. Clearing first makes a second restore replace the first, and the
    // count tells an empty result from no call.
    void restoreState(KRLib::IO::Reader& in) override {
        ++restores;
        restored.clear();
        while (in.avail() > 0) restored.push_back(in.read<std::uint8_t>());
    }

private:
    bool keeps_;
};

// Builds the expected bytes by hand: id, 32-bit size with the low byte first, data, then a zero if
// the total is odd. The size is taken from the data alone, before padding: {1} gives ten bytes
// with a size of 1. The even length lets joined place the next chunk right behind.
StateBytes stateChunk(char const (&id)[5], StateBytes const& data) {
    StateBytes out(id, id + 4);
    auto n = std::uint32_t(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(n >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    if (out.size() % 2) out.push_back(0);
    return out;
}

StateBytes joined(std::initializer_list<StateBytes> parts) {
    StateBytes out;
    for (auto const& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// root (plain)
//   fold {01}
//     tabs {}
//   box (plain)
//     list {05 00}
struct ExampleTree {
    KRLib::Ref<Component> root = KRLib::make_ref<Component>();
    KRLib::Ref<Keeper> fold = KRLib::make_ref<Keeper>(stateTag("fold"), StateBytes{1});
    KRLib::Ref<Keeper> tabs = KRLib::make_ref<Keeper>(stateTag("tabs"), StateBytes{});
    KRLib::Ref<Component> box = KRLib::make_ref<Component>();
    KRLib::Ref<Keeper> list = KRLib::make_ref<Keeper>(stateTag("list"), StateBytes{5, 0});
    ExampleTree() {
        root->addChild(fold);
        fold->addChild(tabs);
        root->addChild(box);
        box->addChild(list);
    }
};

// root and box have no tag, so they write no chunk and list lands beside fold at the top level.
// Inside a component's chunk its own state comes first, then its children's chunks. fold holds 10
// bytes of DATA and 16 of tabs, 34 with its header; list takes 18, so the blob is 52 bytes.
StateBytes const exampleBlob = joined({
    stateChunk("fold", joined({stateChunk("DATA", {1}), stateChunk("tabs", stateChunk("DATA", {}))})),
    stateChunk("list", stateChunk("DATA", {5, 0})),
});

} // namespace

TEST(ViewState, SavesTheExampleTreeByteForByte) {
    ExampleTree t;
    StateBytes const blob = t.root->saveBlob();
    EXPECT_EQ(blob, exampleBlob);
    // The odd state is padded, but its size stays odd.
    ASSERT_GE(blob.size(), 17u);
    // fold's header fills bytes 0 to 7 and the DATA id 8 to 11, which puts the size at 12 and the
    // data at 16.
    EXPECT_EQ(blob[12], 1);   // DATA size
    EXPECT_EQ(blob[16], 1);   // the byte
    EXPECT_EQ(blob[17], 0);   // its pad
}

TEST(ViewState, RoundTripIntoAFreshTree) {
    ExampleTree saved;
    // Three bytes are an odd length, so the round trip also shows that the pad byte is left out of
    // what fold gets back.
    saved.fold->bytes = {7, 8, 9};
    StateBytes const blob = saved.root->saveBlob();
    ExampleTree fresh;
    fresh.root->restoreBlob(blob);
    EXPECT_EQ(fresh.fold->restored, (StateBytes{7, 8, 9}));
    EXPECT_EQ(fresh.list->restored, (StateBytes{5, 0}));
    // An empty state is never handed over.
    EXPECT_EQ(fresh.tabs->restores, 0);
}

TEST(ViewState, RestoresAsTheChunksAndTheTreeSay) {
    struct Case {
        char const* name;
        StateBytes blob;
        StateBytes fold, tabs, list, list2;
    };
    // After the blob come the bytes that fold, tabs, list and list2 should receive; {} means
    // nothing arrived. In the third row JUNK's 3 beats the later DATA because position, not id,
    // marks the state. In the fourth no chunk matches fold, so its child tabs is matched against
    // the same level and gets 9.
    std::vector<Case> const cases = {
        {"empty blob changes nothing", {}, {}, {}, {}, {}},
        {"fewer than 8 bytes restore nothing", {'f', 'o', 'l', 'd', 0, 0, 0}, {}, {}, {}, {}},
        {"the first inner chunk is the state whatever its id",
         stateChunk("fold", joined({stateChunk("JUNK", {3}), stateChunk("DATA", {4})})), {3}, {}, {}, {}},
        {"unclaimed chunks are skipped; a mismatched keeper is searched",
         joined({stateChunk("XTRA", {1, 2, 3}), stateChunk("tabs", stateChunk("DATA", {9})),
                 stateChunk("list", stateChunk("DATA", {6}))}),
         {}, {9}, {6}, {}},
        {"siblings of one tag take their chunks in turn",
         joined({stateChunk("list", stateChunk("DATA", {1})), stateChunk("list", stateChunk("DATA", {2}))}), {}, {},
         {1}, {2}},
        {"a later sibling takes the chunk read after an earlier one's",
         joined({stateChunk("fold", stateChunk("DATA", {4})), stateChunk("list", stateChunk("DATA", {5}))}), {4}, {},
         {5}, {}},
        {"trailing bytes too few for a header are ignored",
         joined({stateChunk("list", stateChunk("DATA", {8})), StateBytes{0xff, 0xff}}), {}, {}, {8}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleTree t;
        // A second keeper with list's tag, added after it: two list chunks go to the two in tree
        // order, while a single one is used up by the first.
        auto list2 = KRLib::make_ref<Keeper>(stateTag("list"), StateBytes{});
        t.box->addChild(list2);
        t.root->restoreBlob(c.blob);
        EXPECT_EQ(t.fold->restored, c.fold);
        EXPECT_EQ(t.tabs->restored, c.tabs);
        EXPECT_EQ(t.list->restored, c.list);
        EXPECT_EQ(list2->restored, c.list2);
    }
}

TEST(ViewState, TransparentComponentsAndTagZero) {
    auto root = KRLib::make_ref<Component>();
    // Tag 0 makes a component transparent even when it is saveable: its 5 is not written, and
    // inner's chunk stands at the root's level.
    auto untagged = KRLib::make_ref<Keeper>(0, StateBytes{5});
    auto inner = KRLib::make_ref<Keeper>(stateTag("innr"), StateBytes{6});
    root->addChild(untagged);
    untagged->addChild(inner);
    EXPECT_EQ(root->saveBlob(), stateChunk("innr", stateChunk("DATA", {6})));
    auto plain = KRLib::make_ref<Component>();
    // A tag alone is not enough; a component that is not saveable leaves no chunk.
    plain->addChild(KRLib::make_ref<Keeper>(stateTag("nope"), StateBytes{1}, false));
    EXPECT_TRUE(plain->saveBlob().empty());
}

TEST(ViewState, NewChildKeepsItsDefaultsWhenTheOthersRestore) {
    ExampleTree saved;
    StateBytes const blob = saved.root->saveBlob();
    ExampleTree grown;
    // No chunk carries this tag, and looking for one must not use up the list chunk that box's
    // child still needs.
    auto extra = KRLib::make_ref<Keeper>(stateTag("xtra"), StateBytes{3});
    grown.root->addChild(extra, {}, grown.box.get(), true);
    grown.root->restoreBlob(blob);
    EXPECT_EQ(grown.fold->restored, (StateBytes{1}));
    EXPECT_EQ(grown.list->restored, (StateBytes{5, 0}));
    EXPECT_EQ(extra->restores, 0);
}

// A view state comes back from a host's project and may be damaged: what
// it damages is lost, nothing else. A component that cannot take its bytes
// keeps its state while its descendants and the chunks after it restore; a
// chunk that claims more than is left ends its level; trailing bytes too few
// for a header are ignored. Nothing throws.
TEST(ViewState, ADamagedBlobCostsOnlyWhatItDamages) {
    struct Case {
        char const* name;
        StateBytes blob;
        StateBytes fold, list; // what the two keepers get; tabs always its default
        std::size_t tab;       // the tabbed pane's page afterwards
    };
    // The list chunk is 18 bytes with a declared size of 10; cutting three leaves 7 after its
    // header, so it claims more than there is.
    StateBytes truncated = stateChunk("list", stateChunk("DATA", {1, 2}));
    truncated.erase(truncated.end() - 3, truncated.end());
    StateBytes const fold = stateChunk("fold", stateChunk("DATA", {4}));
    // The four bytes here would name page 1, so a selection that stays 0 shows that a short state
    // is dropped whole. The full eight bytes of tabsGood select page 2.
    StateBytes const tabsShort = stateChunk("TABS", stateChunk("DATA", {1, 0, 0, 0}));
    StateBytes const tabsGood = stateChunk("TABS", stateChunk("DATA", {2, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<Case> const cases = {
        {"declared size beyond the data, after a good chunk", joined({fold, truncated}), {4}, {}, 0},
        {"huge size", {'l', 'i', 's', 't', 0xff, 0xff, 0xff, 0x7f}, {}, {}, 0},
        {"component chunk too short for a state header, then a good one",
         joined({stateChunk("fold", {1, 2}), stateChunk("list", stateChunk("DATA", {6}))}), {}, {6}, 0},
        {"a state chunk that claims more than its component chunk holds",
         joined({stateChunk("fold", {'D', 'A', 'T', 'A', 9, 0, 0, 0, 1}), stateChunk("list", stateChunk("DATA", {6}))}),
         {}, {6}, 0},
        {"a header cut after 4 bytes", joined({stateChunk("XTRA", {}), StateBytes{'a', 'b', 'c', 'd', 1}}), {}, {}, 0},
        {"4 bytes after a real state", joined({tabsGood, fold, StateBytes{0, 0, 0, 0}}), {4}, {}, 2},
        {"a tab's state cut to 4 bytes, then a good chunk", joined({tabsShort, fold}), {4}, {}, 0},
        {"a fussy component's short state keeps its children's",
         stateChunk("FUSS", joined({stateChunk("DATA", {1}), stateChunk("list", stateChunk("DATA", {7}))})), {}, {7},
         0},
        {"the shared finding: a chunk, four zero bytes and four more",
         {'X', 'X', 'X', 'X', 0, 0, 0, 0, 'Y', 'Y', 'Y', 'Y'}, {}, {}, 0},
        {"the shared finding: a component of four bytes", {'M', 'I', 'S', 'E', 4, 0, 0, 0, 0, 0, 0, 0}, {}, {}, 0},
    };
    // Throws on a state shorter than it wants, as widgets of other
    // versions may.
    class Fussy : public Component {
    public:
        Fussy() : Component(stateTag("FUSS")) {}

    protected:
        bool saveable() const override { return true; }
        void restoreState(KRLib::IO::Reader& in) override {
            // The one-byte state of the FUSS row throws here. restoreBlob has to absorb that and
            // go on to the child chunks, since list is expected to receive 7.
            if (in.avail() < 8) throw std::runtime_error("eof");
        }
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleTree t;
        // This pane, tagged TABS, is not t.tabs, the keeper tagged tabs. Its three pages make
        // index 2 valid.
        auto tabs = KRLib::make_ref<TabbedPane>(TabbedPane::Top);
        for (char const* page : {"one", "two", "three"}) tabs->addTab(KRLib::make_ref<Component>(), page);
        tabs->tag(stateTag("TABS"));
        t.root->addChild(tabs, {}, t.fold.get(), true);
        auto fussy = KRLib::make_ref<Fussy>();
        t.box->addChild(fussy);
        // list moves below fussy for the nested FUSS row. In the other rows fussy finds no chunk
        // of its own, so list is still matched at the top level.
        t.box->removeChild(t.list.get());
        fussy->addChild(t.list);
        EXPECT_NO_THROW(t.root->restoreBlob(c.blob));
        EXPECT_EQ(t.fold->restored, c.fold);
        EXPECT_EQ(t.list->restored, c.list);
        EXPECT_EQ(t.tabs->restores, 0);
        EXPECT_EQ(tabs->selected(), c.tab);
    }
}

TEST(ViewState, TopComponentWithATagConsumesItsOwnChunk) {
    auto top = KRLib::make_ref<Keeper>(stateTag("FRAM"), StateBytes{3});
    auto knob = KRLib::make_ref<Keeper>(stateTag("KNOB"), StateBytes{4, 4});
    top->addChild(knob);
    StateBytes const blob = top->saveBlob();
    // Here the top component has a tag, so its chunk wraps the whole blob, and again needs the
    // same tag to open it.
    EXPECT_EQ(blob, stateChunk("FRAM", joined({stateChunk("DATA", {3}), stateChunk("KNOB", stateChunk("DATA", {4, 4}))})));
    auto again = KRLib::make_ref<Keeper>(stateTag("FRAM"), StateBytes{});
    auto knob2 = KRLib::make_ref<Keeper>(stateTag("KNOB"), StateBytes{});
    again->addChild(knob2);
    again->restoreBlob(blob);
    EXPECT_EQ(again->restored, (StateBytes{3}));
    EXPECT_EQ(knob2->restored, (StateBytes{4, 4}));
}
