// The view state of a component tree as nested four-character chunks: a
// saveable component with a tag writes a chunk of its tag holding a "DATA"
// chunk with its own bytes and then the chunks of its descendants; every
// other component is transparent. Restoring offers each chunk to the tree in
// order, so siblings of the same tag take their chunks in turn, and chunks
// no component claims are skipped.
#include "ui/component.h"

#include "foundation/chunk.h"

#include <optional>

namespace KRUi {

namespace {

constexpr std::int64_t StateHeaderSize = 8;
// Fewer trailing bytes than this cannot start another chunk and are ignored.
constexpr std::int64_t StateMinTrailer = 4;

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
            // The first inner chunk is the component's own state, whatever its id.
            StateMark state(inner);
            std::vector<std::uint8_t> bytes(std::size_t(state.left()));
            if (!bytes.empty()) inner.readx(bytes.data(), bytes.size());
            state.skip();
            if (!bytes.empty()) {
                KRLib::IO::ByteInStream stream(bytes.data(), bytes.size());
                KRLib::IO::Reader data(stream);
                c.restoreState(data);
            }
            Component::Children const kids = c.children();
            StateLevel nested{inner, {}};
            while (inner.avail() >= StateMinTrailer) {
                nested.pending.emplace(inner);
                offerChildren(kids, nested);
                nested.skipPending();
            }
        }
        level.skipPending();
        if (level.in.avail() < StateHeaderSize) return StateOffer::Stop;
        level.pending.emplace(level.in);
        return StateOffer::Continue;
    }

    static void restoreTop(Component& root, KRLib::IO::Reader& in) {
        if (in.avail() < StateHeaderSize) return;
        StateLevel level{in, {}};
        do {
            level.pending.emplace(in);
            offer(root, level);
            // Also the chunk read after the root consumed its own.
            level.skipPending();
        } while (in.avail() >= StateMinTrailer);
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
