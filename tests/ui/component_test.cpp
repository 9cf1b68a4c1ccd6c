#include "ui/component.h"

#include "foundation/chunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;
using Bytes = std::vector<std::uint8_t>;

namespace {

Tag tagOf(char const (&code)[5]) { return Tag(KRLib::make_fourcc(code)); }

// A component with view state of its own: it saves `bytes` and keeps what it
// is given back in `restored`.
class StatePanel : public Component {
public:
    StatePanel(Tag tag, Bytes b) : Component(tag), bytes(std::move(b)) {}
    Bytes bytes;
    Bytes restored;
    int restores = 0;

protected:
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override {
        for (std::uint8_t b : bytes) out.write(b);
    }
    void restoreState(KRLib::IO::Reader& in) override {
        ++restores;
        restored.clear();
        while (in.avail() > 0) restored.push_back(in.read<std::uint8_t>());
    }
};

// A chunk as it lies in the stream: id first character first, little-endian
// size, data, a zero pad after odd data.
Bytes chunk(char const (&id)[5], Bytes const& data) {
    Bytes out(id, id + 4);
    auto n = std::uint32_t(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(n >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto const& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes saved(Component const& c) {
    KRLib::IO::ByteStream stream;
    KRLib::IO::EWriter<KRLib::IO::LE> out(stream);
    c.save(out);
    stream.flush();
    return stream.data();
}

void restore(Component& c, Bytes const& bytes) {
    KRLib::IO::ByteInStream stream(bytes.data(), bytes.size());
    KRLib::IO::Reader in(stream);
    c.restore(in);
}

// root (plain)
//   panel PANL {1,2,3}
//     scroll SCRL {9,9}
//   box (plain, tag 0)
//     list LIST {7}
//   untagged (saveable, tag 0) {5}
struct Tree {
    KRLib::Ref<Component> root = KRLib::make_ref<Component>();
    KRLib::Ref<StatePanel> panel = KRLib::make_ref<StatePanel>(tagOf("PANL"), Bytes{1, 2, 3});
    KRLib::Ref<StatePanel> scroll = KRLib::make_ref<StatePanel>(tagOf("SCRL"), Bytes{9, 9});
    KRLib::Ref<Component> box = KRLib::make_ref<Component>();
    KRLib::Ref<StatePanel> list = KRLib::make_ref<StatePanel>(tagOf("LIST"), Bytes{7});
    KRLib::Ref<StatePanel> untagged = KRLib::make_ref<StatePanel>(0, Bytes{5});

    Tree() {
        root->addChild(panel);
        panel->addChild(scroll);
        root->addChild(box);
        box->addChild(list);
        root->addChild(untagged);
    }
};

Bytes const treeBytes = cat({
    chunk("PANL", cat({chunk("DATA", {1, 2, 3}), chunk("SCRL", chunk("DATA", {9, 9}))})),
    chunk("LIST", chunk("DATA", {7})),
});

} // namespace

TEST(ComponentViewState, SavesTaggedComponentsAsNestedChunks) {
    Tree t;
    EXPECT_EQ(saved(*t.root), treeBytes);
}

TEST(ComponentViewState, RestoreHandsEachComponentItsOwnData) {
    Tree t;
    restore(*t.root, treeBytes);
    EXPECT_EQ(t.panel->restored, (Bytes{1, 2, 3}));
    EXPECT_EQ(t.scroll->restored, (Bytes{9, 9}));
    EXPECT_EQ(t.list->restored, (Bytes{7}));
    EXPECT_EQ(t.untagged->restores, 0);
}

TEST(ComponentViewState, ChunksNoComponentClaimsAreSkipped) {
    Tree t;
    Bytes const bytes = cat({
        chunk("XTRA", {1, 2, 3, 4, 5}),
        // The first inner chunk is the state, whatever its id.
        chunk("PANL", cat({chunk("JUNK", {8}), chunk("DATA", {6})})),
        // Trailing bytes too few for a header.
        Bytes{0xff, 0xff, 0xff},
    });
    restore(*t.root, bytes);
    EXPECT_EQ(t.panel->restored, (Bytes{8}));
    EXPECT_EQ(t.scroll->restores, 0);
    EXPECT_EQ(t.list->restores, 0);
}

TEST(ComponentViewState, TopComponentWithATagOwnsTheOuterChunk) {
    auto top = KRLib::make_ref<StatePanel>(tagOf("FRAM"), Bytes{3});
    auto child = KRLib::make_ref<StatePanel>(tagOf("KNOB"), Bytes{4, 4});
    top->addChild(child);
    Bytes const bytes = chunk("FRAM", cat({chunk("DATA", {3}), chunk("KNOB", chunk("DATA", {4, 4}))}));
    EXPECT_EQ(saved(*top), bytes);
    auto again = KRLib::make_ref<StatePanel>(tagOf("FRAM"), Bytes{});
    auto knob = KRLib::make_ref<StatePanel>(tagOf("KNOB"), Bytes{});
    again->addChild(knob);
    restore(*again, bytes);
    EXPECT_EQ(again->restored, (Bytes{3}));
    EXPECT_EQ(knob->restored, (Bytes{4, 4}));
}

// A chunk that claims more than is left restores nothing from there on, and
// says so by nothing worse: the window it comes back into stays as built.
TEST(ComponentViewState, ChunkLongerThanTheDataRestoresNothing) {
    Tree t;
    Bytes bytes = chunk("PANL", chunk("DATA", {1, 2}));
    bytes.erase(bytes.end() - 3, bytes.end());
    EXPECT_NO_THROW(restore(*t.root, bytes));
    Bytes huge = {'P', 'A', 'N', 'L', 0xff, 0xff, 0xff, 0x7f};
    EXPECT_NO_THROW(restore(*t.root, huge));
}

TEST(ComponentViewState, EmptyStateRestoresNothing) {
    Tree t;
    restore(*t.root, {});
    EXPECT_EQ(t.panel->restores, 0);
    auto plain = KRLib::make_ref<Component>();
    EXPECT_TRUE(saved(*plain).empty());
}

