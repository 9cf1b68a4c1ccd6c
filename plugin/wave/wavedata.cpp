#include "plugin/wave/wavedata.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace ZEZuvu::Wave {

namespace {

// 64 + 2 x 64 zeros for the default Data; never freed.
float* emptyBlock() noexcept {
    static float* block = new float[Data::blockSize(0, 2)]();
    return block;
}

// Blocks this large are carved one after another from mappings of the
// system's, their pages put in place when each is carved: a SoundFont's
// samples fill hundreds of megabytes in a few thousand blocks, and taking
// their pages one fault at a time costs more than converting them, as a
// mapping per block costs a call each way and the rest of its last page.
// The mappings ask for huge pages where the system lends them on request:
// putting 4 KB pages in place was most of a large restore's time, and the
// voices reading samples across the banks miss fewer translations.
// Smaller blocks come from the heap.
constexpr std::size_t PopulatedBytes = 128 * 1024;
constexpr std::size_t ChunkBytes = std::size_t(64) << 20;
constexpr std::size_t HugeBytes = std::size_t(2) << 20;
constexpr std::size_t BlockAlign = 64;

std::size_t pageBytes() noexcept {
    static const std::size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? std::size_t(p) : std::size_t(4096);
    }();
    return page;
}

// A mapping that hands out blocks from its start onwards and goes when its
// last block has gone and it is no longer the one blocks are carved from.
// The space of a freed block is not handed out again, so every block's
// memory is fresh, hence zero; its pages go back to the system as it goes.
struct Chunk {
    char* base;
    std::size_t bytes;
    std::size_t used = 0;
    std::atomic<std::size_t> holds{1}; // its blocks, and being current

    void drop() noexcept {
        if (holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        ::munmap(base, bytes);
        delete this;
    }

    // No more blocks come from it. The rest of the huge page its last block
    // ends in goes back, and its holes stay holes: the system must not
    // gather freed blocks' pages into huge pages again, which would bring
    // back the memory they gave up.
    void retire(std::size_t page) noexcept {
        const std::size_t from = (used + page - 1) & ~(page - 1);
        if (from < bytes) ::madvise(base + from, bytes - from, MADV_DONTNEED);
        ::madvise(base, bytes, MADV_NOHUGEPAGE);
        drop();
    }
};

// A mapping of `bytes` whose start lies on a huge page, or null.
char* mapChunk(std::size_t bytes) noexcept {
    const std::size_t spare = bytes >= HugeBytes ? HugeBytes : 0;
    void* mapped = ::mmap(nullptr, bytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* raw = static_cast<char*>(mapped);
    if (!spare) return raw;
    char* base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(raw) + HugeBytes - 1) & ~(HugeBytes - 1));
    if (base > raw) ::munmap(raw, std::size_t(base - raw));
    if (char* end = raw + bytes + spare; end > base + bytes) ::munmap(base + bytes, std::size_t(end - base - bytes));
    // Where the system lends none, the mapping takes small pages.
    ::madvise(base, bytes, MADV_HUGEPAGE);
    return base;
}

class Arena {
public:
    struct Block {
        Chunk* chunk;
        std::size_t bytes;
        void operator()(float* block) const noexcept {
            // The pages only this block covers go back now; the two it may
            // share with its neighbours go with the chunk.
            const std::size_t page = pageBytes();
            const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
            const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
            if (to > from && chunk->holds.load(std::memory_order_relaxed) > 1)
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
            chunk->drop();
        }
    };

    // Zeroed memory for a block of `bytes`, or null (the heap serves then).
    std::shared_ptr<float> take(std::size_t bytes) {
        const std::size_t size = (bytes + BlockAlign - 1) & ~(BlockAlign - 1);
        const std::size_t page = pageBytes();
        std::lock_guard<std::mutex> hold(lock_);
        if (!current_ || current_->bytes - current_->used < size) {
            const std::size_t chunkBytes = std::max(ChunkBytes, (size + page - 1) & ~(page - 1));
            char* base = mapChunk(chunkBytes);
            if (!base) return nullptr;
            if (current_) current_->retire(page);
            current_ = new Chunk{base, chunkBytes};
        }
        Chunk* chunk = current_;
        char* block = chunk->base + chunk->used;
        chunk->used += size;
        chunk->holds.fetch_add(1, std::memory_order_relaxed);
        // The block's pages in one call rather than a fault each; where the
        // system cannot, they come as the block is written.
        const auto first = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
        ::madvise(reinterpret_cast<void*>(first), reinterpret_cast<std::uintptr_t>(block) + bytes - first,
                  MADV_POPULATE_WRITE);
        // Should the count's allocation fail, the pointer's constructor hands
        // the block to its deleter, which lets the chunk's hold go.
        return std::shared_ptr<float>(reinterpret_cast<float*>(block), Block{chunk, bytes});
    }

private:
    std::mutex lock_;
    Chunk* current_ = nullptr;
};

Arena& arena() {
    // Never destroyed: blocks may outlive every static of the library.
    static Arena* a = new Arena;
    return *a;
}

// Value-initialised unless `zeroed` is off: frames that a short read leaves
// unwritten stay silent. The arena's memory is always fresh, hence zero.
std::shared_ptr<float> newBlock(std::uint32_t frames, std::uint8_t channels, bool zeroed) {
    if (std::uint64_t(frames) + GuardFrames > 0xFFFFFFFFull) throw std::length_error("Too many frames");
    const std::size_t n = Data::blockSize(frames, channels);
    if (const std::size_t bytes = n * sizeof(float); bytes >= PopulatedBytes)
        if (std::shared_ptr<float> block = arena().take(bytes)) return block;
    return std::shared_ptr<float>(zeroed ? new float[n]() : new float[n], Data::deleter{});
}

} // namespace

void Data::deleter::operator()(float* block) const noexcept {
    if (block != emptyBlock()) delete[] block;
}

Data::Data() : block_(emptyBlock(), deleter{}) {}

Data::Data(std::uint32_t f, std::uint8_t c) : frames(f), stride(f + GuardFrames), channels(c) {
    block_ = newBlock(f, c, true);
}

Data::Data(std::uint32_t f, std::uint8_t c, Unfilled) : frames(f), stride(f + GuardFrames), channels(c) {
    block_ = newBlock(f, c, false);
    clearGuards();
}

Data::Data(float* block, std::uint32_t f, std::uint8_t c)
    : frames(f), stride(f + GuardFrames), channels(c), block_(block, deleter{}) {
    clearGuards();
}

Data::Data(const Data& source, std::uint32_t offset, std::uint32_t count) {
    if (offset > source.frames) throw std::out_of_range("invalid offset");
    count = std::min(count, source.frames - offset);
    *this = Data(count, source.channels);
    for (unsigned c = 0; c < channels; ++c)
        if (count) std::memcpy(channel(c), source.channel(c) + offset, count * sizeof(float));
}

Data::Data(Data&& o) noexcept : frames(o.frames), stride(o.stride), channels(o.channels), block_(std::move(o.block_)) {
    o.frames = 0;
    o.stride = GuardFrames;
}

Data& Data::operator=(Data&& o) noexcept {
    frames = o.frames;
    stride = o.stride;
    channels = o.channels;
    block_ = std::move(o.block_);
    o.frames = 0;
    o.stride = GuardFrames;
    return *this;
}

void Data::clearGuards() noexcept {
    float* b = block_.get();
    std::fill(b, b + GuardFrames, 0.0f);
    for (unsigned c = 0; c < channels; ++c) {
        float* g = b + GuardFrames + c * std::size_t(stride) + frames;
        std::fill(g, g + GuardFrames, 0.0f);
    }
}

DataView::DataView(const Data& d, std::uint8_t ch) : frames(d.frames), channels(ch) {
    if (ch > 2 || ch > d.channels) throw std::invalid_argument("Data channel mismatch");
    for (unsigned c = 0; c < ch; ++c) data[c] = d.channel(c);
}

const char* const LoopBase::ModeNames[LoopBase::ModeCount] = {
    "None", "Forward", "Backward", "Bidirectional", "Slice", "PinnedSlice"};

LoopBase::Mode LoopBase::checkMode(std::int64_t value) {
    if (value < 0 || value >= ModeCount) throw std::out_of_range("Invalid enumeration value");
    return static_cast<Mode>(value);
}

AudioFormat checkFormat(std::int64_t value) {
    if (value < 0 || value > 3) throw std::out_of_range("Invalid enumeration value");
    return static_cast<AudioFormat>(value);
}

// Half a semitone either way stays a fine tune: moved into the root it would
// come back the other way at the next normalisation.
void RootInfo::normalize() noexcept {
    const int f = fine;
    const int q = f > 50 ? (f + 49) / 100 : f < -50 ? -((-f + 49) / 100) : 0;
    fine = static_cast<std::int8_t>(std::clamp(f - 100 * q, -50, 50));
    if (root != -1) root = static_cast<std::int8_t>(std::clamp(root + q, 0, 127));
}

Info::Info(std::int8_t r, std::int8_t f, std::uint32_t rt, std::uint32_t s, std::uint32_t e) {
    root = r < -1 ? std::int8_t(-1) : r;
    fine = static_cast<std::int8_t>(std::clamp<int>(f, -50, 50));
    rate = rt;
    start = s;
    end = e;
}

Loop& Info::loop(std::size_t i) {
    static Loop none("<none>", 0, 0, LoopBase::None);
    return i < loops.size() ? loops[i] : none;
}

const Loop& Info::none() {
    static const Loop none("<none>", 0, 0, LoopBase::None);
    return none;
}

int Info::loop_index(const Loop& l) const noexcept {
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (loops[i] == l) return static_cast<int>(i);
    return -1;
}

bool Info::hasSlices() const noexcept {
    return std::any_of(loops.begin(), loops.end(), [](const Loop& l) { return l.slice(); });
}

std::uint32_t DataInfo::validate(std::uint32_t offset, std::uint32_t count) const {
    if (offset > frames) throw std::out_of_range("Invalid offset");
    return std::min(count, frames - offset);
}

DataInfo DataInfo::extract(std::uint32_t offset, std::uint32_t count) const {
    const std::uint64_t e = std::uint64_t(offset) + count;
    return extract(Range(offset, static_cast<std::uint32_t>(std::min<std::uint64_t>(e, 0xFFFFFFFFu))));
}

namespace {

// The part of a range within the frames, as an extract reads it.
Range within(Range r, std::uint32_t frames) {
    const std::uint32_t s = std::min(r.start, frames);
    return Range(s, std::max(s, std::min(r.end, frames)));
}

} // namespace

std::vector<std::size_t> DataInfo::keptByExtract(Range r) const {
    const Range k = within(r, frames);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (std::max(loops[i].start, k.start) < std::min(loops[i].end, k.end)) kept.push_back(i);
    return kept;
}

std::vector<std::size_t> DataInfo::keptByCut(Range r) const {
    if (r.start > r.end || r.end > frames) throw std::out_of_range("Invalid range");
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const Loop& l = loops[i];
        if (l.start < l.end && (l.start < r.start || l.end > r.end)) kept.push_back(i);
    }
    return kept;
}

DataInfo DataInfo::extract(Range r) const {
    const std::vector<std::size_t> kept = keptByExtract(r);
    DataInfo d = *this;
    const Range k = within(r, frames);
    const std::uint32_t s = k.start, e = k.end;
    if (end > s && start < e) {
        d.start = start < s ? 0 : start - s;
        d.end = std::min(end, e) - s;
    } else {
        d.start = 0;
        d.end = e - s;
    }
    d.frames = e - s;
    d.loops.clear();
    for (std::size_t i : kept) {
        Loop l = loops[i];
        l.start = l.start < s ? 0 : l.start - s;
        l.end = std::min(l.end, e) - s;
        d.loops.push_back(std::move(l));
    }
    return d;
}

DataInfo DataInfo::cut(Range r) const {
    const std::vector<std::size_t> kept = keptByCut(r);
    DataInfo d = *this;
    const std::uint32_t n = r.end - r.start;
    auto move = [&](std::uint32_t p) { return p >= r.end ? p - n : std::min(p, r.start); };
    d.loops.clear();
    for (std::size_t i : kept) {
        Loop l = loops[i];
        l.start = move(l.start);
        l.end = move(l.end);
        d.loops.push_back(std::move(l));
    }
    d.frames = frames - n;
    if (start >= r.start && end <= r.end) {
        d.start = 0;
        d.end = d.frames;
    } else {
        d.start = move(start);
        d.end = move(end);
    }
    return d;
}

void DataInfo::clampToFrames() {
    end = std::min(end, frames);
    start = std::min(start, end);
    for (Loop& l : loops) {
        l.end = std::min(l.end, frames);
        l.start = std::min(l.start, frames);
    }
    std::erase_if(loops, [](const Loop& l) { return l.start >= l.end; });
}

} // namespace ZEZuvu::Wave
