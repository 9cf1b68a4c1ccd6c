// Small image draws remembered by everything cairo's result depends on:
// the image, the user space and rectangle, the clip's history, the
// surface's place and the pixels under the draw. A draw that meets all of
// them again (the same tile of a skin's picture at the same place over the
// same background, as every repaint of a page draws it) is given the
// pixels cairo made the first time, without cairo's setting up of a
// composite, which costs far more than the few pixels of a tile.
#include "platform/coregraphics/cg_impl.h"
#include "platform/coregraphics/targetpixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace cg {

namespace {

// Draws larger than this are dear in their pixels, not in their setting up.
constexpr int MaxRememberedPixels = 64;
// What the remembered draws may hold (their keys, pixels before and after)
// and how many clips get names: together under 2 MB.
constexpr std::size_t MaxRememberedBytes = std::size_t(7) << 18;
constexpr std::size_t MaxClipNames = 2048;

template <std::size_t N>
using Words = std::array<std::uint64_t, N>;

// Fills a key word by word.
template <std::size_t N>
struct KeyFiller {
    Words<N>& w;
    std::size_t n = 0;
    void add(std::uint64_t v) { w[n++] = v; }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void add(int a, int b) { add((std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b)); }
};

template <class W>
struct WordsHash {
    std::size_t operator()(W const& k) const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::uint64_t v : k) h = (h ^ v) * 0x100000001b3ull ^ (h >> 29);
        return std::size_t(h);
    }
};

void addMatrix(auto& key, cairo_matrix_t const& m) {
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) key.add(v);
}

// A clip: the clip it narrowed, and the rectangle, the user space and how
// its edges are covered of its last narrowing.
using ClipKey = Words<12>;
// An image draw: the image, the user space, the rectangle, the clip, the
// surface's place and size, the context's alpha and antialiasing, and the
// pixels it may change.
using DrawKey = Words<30>;

// The pixels under a draw before it, then after it, for each of the last
// few backgrounds it was made over: the same place on two pages of a
// window may have different pictures under it.
constexpr std::size_t RememberedBackgrounds = 3;
struct Drawn {
    std::array<std::vector<std::uint32_t>, RememberedBackgrounds> pixels;
    std::size_t next = 0;
};

} // namespace

struct ImageDrawMemory {
    std::uint64_t lastClip = Context::NoClip;
    std::unordered_map<ClipKey, std::uint64_t, WordsHash<ClipKey>> clips;
    std::unordered_map<DrawKey, Drawn, WordsHash<DrawKey>> draws;
    std::size_t bytes = 0;
    std::uint64_t replayed = 0;
    // The draw cairo is making now, and the pixels it started over.
    DrawKey pendingKey;
    Box pendingRegion{};
    std::vector<std::uint32_t> under;
};

void ImageDrawMemoryDeleter::operator()(ImageDrawMemory* m) const { delete m; }

namespace {

ImageDrawMemory& memoryOf(Context& x) {
    if (!x.imageDraws) x.imageDraws.reset(new ImageDrawMemory);
    return *x.imageDraws;
}

void readRegion(Target const& t, Box const& b, std::vector<std::uint32_t>& out) {
    out.clear();
    for (int y = b.y0; y < b.y1; ++y) out.insert(out.end(), t.row(y) + b.x0, t.row(y) + b.x1);
}

} // namespace

void clipToRectangle(Context& x, CGRect r) {
    Context::State& state = x.state;
    if (state.clip == Context::UntrackedClip) return;
    if (state.hasLastClip) {
        // The clip narrows again: what it was gets a name. Names are never
        // given twice, also once the table is emptied: an old name in a
        // saved state then only finds nothing.
        ImageDrawMemory& memory = memoryOf(x);
        ClipKey key;
        KeyFiller<12> fill{key};
        fill.add(state.clip);
        for (std::uint64_t v : state.lastClip) fill.add(v);
        if (memory.clips.size() >= MaxClipNames) memory.clips.clear();
        auto [at, made] = memory.clips.try_emplace(key, 0);
        if (made) at->second = ++memory.lastClip;
        state.clip = at->second;
    }
    Words<11> op{};
    KeyFiller<11> fill{op};
    for (double v : {r.origin.x, r.origin.y, r.size.width, r.size.height}) fill.add(v);
    cairo_matrix_t m;
    cairo_get_matrix(x.cr, &m);
    addMatrix(fill, m);
    fill.add(int(cairo_get_antialias(x.cr)), int(cairo_get_fill_rule(x.cr)));
    state.lastClip = op;
    state.hasLastClip = true;
}

void clipUntracked(Context& x) { x.state.clip = Context::UntrackedClip; }

std::uint64_t imageDrawsReplayed(Context const& x) { return x.imageDraws ? x.imageDraws->replayed : 0; }

std::size_t imageDrawBytes(Context const& x) { return x.imageDraws ? x.imageDraws->bytes : 0; }

bool ImageDraw::replay(Context& x, Image const& image, cairo_matrix_t const& ctm, CGRect r) {
    pending = false;
    if (x.state.clip == Context::UntrackedClip || x.state.mask) return false;
    Target t;
    Box region;
    if (!targetOf(x.cr, t) || !clipExtents(x.cr, t, region) || region.empty()) return false;
    if ((region.x1 - region.x0) * (region.y1 - region.y0) > MaxRememberedPixels) return false;
    ImageDrawMemory& memory = memoryOf(x);
    DrawKey& key = memory.pendingKey;
    key = DrawKey{};
    KeyFiller<30> fill{key};
    fill.add(image.serial);
    addMatrix(fill, ctm);
    for (double v : {r.origin.x, r.origin.y, r.size.width, r.size.height}) fill.add(v);
    fill.add(x.state.clip);
    for (std::uint64_t v : x.state.lastClip) fill.add(v);
    fill.add(std::uint64_t(x.state.hasLastClip));
    fill.add(t.ox, t.oy);
    fill.add(t.device.x1 - t.device.x0, t.device.y1 - t.device.y0);
    fill.add(x.state.alpha);
    fill.add(int(cairo_get_antialias(x.cr)), int(cairo_get_operator(x.cr)));
    fill.add(region.x0, region.y0);
    fill.add(region.x1, region.y1);
    readRegion(t, region, memory.under);
    auto const found = memory.draws.find(key);
    std::size_t const n = memory.under.size();
    if (found != memory.draws.end())
        for (std::vector<std::uint32_t> const& pixels : found->second.pixels) {
            if (pixels.size() != 2 * n || !std::equal(memory.under.begin(), memory.under.end(), pixels.begin())) continue;
            std::uint32_t const* from = pixels.data() + n;
            for (int y = region.y0; y < region.y1; ++y, from += region.x1 - region.x0)
                std::memcpy(t.row(y) + region.x0, from, 4 * std::size_t(region.x1 - region.x0));
            cairo_surface_mark_dirty(t.surface);
            ++memory.replayed;
            return true;
        }
    memory.pendingRegion = region;
    pending = true;
    return false;
}

void ImageDraw::remember(Context& x) {
    if (!pending) return;
    pending = false;
    Target t;
    if (!targetOf(x.cr, t)) return;
    ImageDrawMemory& memory = *x.imageDraws;
    // The key, the pixels and the table's node around them.
    std::size_t const size = sizeof(Drawn) + sizeof(DrawKey) + 32 + 8 * memory.under.size();
    if (memory.bytes + size > MaxRememberedBytes) {
        memory.draws.clear();
        memory.bytes = 0;
    }
    Drawn& drawn = memory.draws[memory.pendingKey];
    std::vector<std::uint32_t>& pixels = drawn.pixels[drawn.next];
    drawn.next = (drawn.next + 1) % RememberedBackgrounds;
    if (pixels.empty()) memory.bytes += size;
    pixels = memory.under;
    for (int y = memory.pendingRegion.y0; y < memory.pendingRegion.y1; ++y)
        pixels.insert(pixels.end(), t.row(y) + memory.pendingRegion.x0, t.row(y) + memory.pendingRegion.x1);
}

} // namespace cg
