// The view-state blob of a component tree: nested four-character chunks
// keyed by tags, saved and restored through the tree.
#include "ui/component.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

using StateBytes = std::vector<std::uint8_t>;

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
    void restoreState(KRLib::IO::Reader& in) override {
        ++restores;
        restored.clear();
        while (in.avail() > 0) restored.push_back(in.read<std::uint8_t>());
    }

private:
    bool keeps_;
};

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
    EXPECT_EQ(blob[12], 1);   // DATA size
    EXPECT_EQ(blob[16], 1);   // the byte
    EXPECT_EQ(blob[17], 0);   // its pad
}

TEST(ViewState, RoundTripIntoAFreshTree) {
    ExampleTree saved;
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
        {"trailing bytes fewer than 4 are ignored",
         joined({stateChunk("list", stateChunk("DATA", {8})), StateBytes{0xff, 0xff}}), {}, {}, {8}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleTree t;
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
    auto untagged = KRLib::make_ref<Keeper>(0, StateBytes{5});
    auto inner = KRLib::make_ref<Keeper>(stateTag("innr"), StateBytes{6});
    root->addChild(untagged);
    untagged->addChild(inner);
    EXPECT_EQ(root->saveBlob(), stateChunk("innr", stateChunk("DATA", {6})));
    auto plain = KRLib::make_ref<Component>();
    plain->addChild(KRLib::make_ref<Keeper>(stateTag("nope"), StateBytes{1}, false));
    EXPECT_TRUE(plain->saveBlob().empty());
}

TEST(ViewState, NewChildKeepsItsDefaultsWhenTheOthersRestore) {
    ExampleTree saved;
    StateBytes const blob = saved.root->saveBlob();
    ExampleTree grown;
    auto extra = KRLib::make_ref<Keeper>(stateTag("xtra"), StateBytes{3});
    grown.root->addChild(extra, {}, grown.box.get(), true);
    grown.root->restoreBlob(blob);
    EXPECT_EQ(grown.fold->restored, (StateBytes{1}));
    EXPECT_EQ(grown.list->restored, (StateBytes{5, 0}));
    EXPECT_EQ(extra->restores, 0);
}

TEST(ViewState, DamagedBlobsThrowTheStreamErrors) {
    struct Case {
        char const* name;
        StateBytes blob;
    };
    StateBytes truncated = stateChunk("list", stateChunk("DATA", {1, 2}));
    truncated.erase(truncated.end() - 3, truncated.end());
    std::vector<Case> const cases = {
        {"declared size beyond the data", truncated},
        {"huge size", {'l', 'i', 's', 't', 0xff, 0xff, 0xff, 0x7f}},
        {"component chunk too short for a state header", stateChunk("list", {1, 2})},
        {"a header cut after 4 bytes", joined({stateChunk("XTRA", {}), StateBytes{'a', 'b', 'c', 'd', 1}})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleTree t;
        EXPECT_THROW(t.root->restoreBlob(c.blob), std::exception);
    }
}

TEST(ViewState, TopComponentWithATagConsumesItsOwnChunk) {
    auto top = KRLib::make_ref<Keeper>(stateTag("FRAM"), StateBytes{3});
    auto knob = KRLib::make_ref<Keeper>(stateTag("KNOB"), StateBytes{4, 4});
    top->addChild(knob);
    StateBytes const blob = top->saveBlob();
    EXPECT_EQ(blob, stateChunk("FRAM", joined({stateChunk("DATA", {3}), stateChunk("KNOB", stateChunk("DATA", {4, 4}))})));
    auto again = KRLib::make_ref<Keeper>(stateTag("FRAM"), StateBytes{});
    auto knob2 = KRLib::make_ref<Keeper>(stateTag("KNOB"), StateBytes{});
    again->addChild(knob2);
    again->restoreBlob(blob);
    EXPECT_EQ(again->restored, (StateBytes{3}));
    EXPECT_EQ(knob2->restored, (StateBytes{4, 4}));
}
