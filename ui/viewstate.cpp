// The view state of a component tree as nested four-character chunks: a
// saveable component with a tag writes a chunk of its tag holding a "DATA"
// chunk with its own bytes and then the chunks of its descendants; every
// other component is transparent. Restoring offers each chunk to the tree in
// order, so siblings of the same tag take their chunks in turn, and chunks
// no component claims are skipped.
//
// A view state comes back from a host's project and may be damaged: it
// costs at most what it damages. A component whose own bytes it cannot take
// keeps its current state and its descendants still restore; bytes too few
// for a chunk header are ignored; a chunk that claims more bytes than are
// left ends the restore of its level, and what was restored stays.
#include "ui/component.h"

#include "foundation/chunk.h"

#include <exception>
#include <optional>
#include <vector>

namespace KRUi {

namespace {

// Fewer trailing bytes than a header cannot start another chunk and are
// ignored.
constexpr std::int64_t StateHeaderSize = 8;

using StateMark = KRLib::IO::FourCCChunkMark<KRLib::IO::LE>;

// The chunk of one nesting level whose header has been read and whose
// payload waits for a component.
struct StateLevel {
    KRLib::IO::Reader& in;
    std::optional<StateMark> pending;

    void skipPending() {
        if (!pending) return;
        pending->skip();
        pending.reset();
    }
};

enum class StateOffer { Stop, Continue };

} // namespace

struct ViewStateAccess {
    static StateOffer offer(Component& c, StateLevel& level) {
        if (c.keeps() && KRLib::fourcc(c.tag()) == level.pending->id()) return consume(c, level);
        // A copy: a restored widget may change its children.
        Component::Children const kids = c.children();
        return offerChildren(kids, level);
    }

    static StateOffer offerChildren(Component::Children const& kids, StateLevel& level) {
        for (auto const& child : kids)
            if (offer(*child, level) == StateOffer::Stop) return StateOffer::Stop;
        return StateOffer::Continue;
    }

    static StateOffer consume(Component& c, StateLevel& level) {
        KRLib::Ref<Component> keep(&c);
        {
            KRLib::IO::Reader inner = level.pending->chunk();
            // The first inner chunk is the component's own state, whatever
            // its id; a payload too short for it holds none. When that
            // chunk is damaged nothing after it in this chunk can be read.
            bool readable = true;
            try {
                if (inner.avail() >= StateHeaderSize) restoreOwn(c, inner);
            } catch (std::exception const&) {
                readable = false;
            }
            if (readable) {
                Component::Children const kids = c.children();
                StateLevel nested{inner, {}};
                restoreLevel(nested, [&] { offerChildren(kids, nested); });
            }
        }
        level.skipPending();
        if (level.in.avail() < StateHeaderSize) return StateOffer::Stop;
        level.pending.emplace(level.in);
        return StateOffer::Continue;
    }

    // The component's own bytes; bytes it cannot take leave it as it was.
    static void restoreOwn(Component& c, KRLib::IO::Reader& inner) {
        StateMark state(inner);
        std::vector<std::uint8_t> bytes(std::size_t(state.left()));
        if (!bytes.empty()) inner.readx(bytes.data(), bytes.size());
        state.skip();
        if (bytes.empty()) return;
        KRLib::IO::ByteInStream stream(bytes.data(), bytes.size());
        KRLib::IO::Reader data(stream);
        try {
            c.restoreState(data);
        } catch (std::exception const&) {
            // Damaged or from another version: this component keeps its state.
        }
    }

    // Offers the chunks of one level in turn; a chunk whose header claims
    // more than the level holds ends the level.
    template <class Offer>
    static void restoreLevel(StateLevel& level, Offer offerPending) {
        try {
            while (level.in.avail() >= StateHeaderSize) {
                level.pending.emplace(level.in);
                offerPending();
                level.skipPending();
            }
        } catch (std::exception const&) {
            level.pending.reset();
        }
    }

    static void restoreTop(Component& root, KRLib::IO::Reader& in) {
        StateLevel level{in, {}};
        // Also the chunk read after the root consumed its own is skipped.
        restoreLevel(level, [&] { offer(root, level); });
    }
};

void Component::restore(KRLib::IO::Reader& in) { ViewStateAccess::restoreTop(*this, in); }

std::vector<std::uint8_t> Component::saveBlob() const {
    KRLib::IO::ByteStream stream;
    KRLib::IO::EWriter<KRLib::IO::LE> out(stream);
    save(out);
    stream.flush();
    return stream.data();
}

void Component::restoreBlob(std::vector<std::uint8_t> const& blob) {
    KRLib::IO::ByteInStream stream(blob.data(), blob.size());
    KRLib::IO::Reader in(stream);
    restore(in);
}

} // namespace KRUi
