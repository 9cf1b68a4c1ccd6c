// The toy loop format: "CAT ", a 32-bit size, "REX2", then the nine integers
// of the loop information and two per slice, all little-endian. Slice i
// renders the value (i + 1) / 10 + c / 100 in channel c.
#include <cstring>
#include <new>

#include "platform/rex/REX.h"

namespace {

// Parses a small loop file from memory and renders slices of constant value, so a caller can
// predict every sample. REXCreate checks the bytes and hands out a heap-allocated Loop as the
// opaque handle; the later calls cast that handle back, so it must come from REXCreate and not yet
// have gone through REXDelete. The query and render calls check their arguments before writing, so
// an error leaves the outputs untouched.
struct Loop {
    REX::REXInfo info;
    REX::REXSliceInfo* slices;
    std::int32_t rate;
};

bool opened = false;

} // namespace

extern "C" {

__attribute__((visibility("default"))) char Open() {
    opened = true;
    return 1;
}

__attribute__((visibility("default"))) void Close() { opened = false; }

__attribute__((visibility("default"))) REX::REXError REXCreate(REX::REXHandle* handle, const char* buffer,
                                                                std::int32_t size, void*, void*) {
    if (!handle || !buffer) return REX::kREXError_InvalidArgument;
    // The least input is 48 bytes: 12 of header and 36 of loop information. Testing the size first
    // keeps both comparisons inside the buffer.
    if (size < 12 + 36 || std::memcmp(buffer, "CAT ", 4) != 0 || std::memcmp(buffer + 8, "REX2", 4) != 0)
        return REX::kREXError_FileCorrupt;
    // Value-initialised, so slices is null until allocated and the early exits below need only
    // delete the Loop.
    auto* loop = new (std::nothrow) Loop{};
    if (!loop) return REX::kREXError_OutOfMemory;
    std::memcpy(&loop->info, buffer + 12, sizeof loop->info);
    const std::int32_t n = loop->info.fSliceCount;
    // The count comes from the data, so the bytes left bound it: a size of 64 leaves 16, room for
    // 2 slices, and a count of 3 is refused.
    if (n < 0 || n > (size - 48) / 8) {
        delete loop;
        return REX::kREXError_FileCorrupt;
    }
    if (loop->info.fPPQLength == 0) {
        delete loop;
        return REX::kREXError_FileHasZeroLoopLength;
    }
    loop->slices = new REX::REXSliceInfo[n > 0 ? n : 1];
    std::memcpy(loop->slices, buffer + 48, sizeof(REX::REXSliceInfo) * n);
    loop->rate = loop->info.fSampleRate;
    *handle = loop;
    return REX::kREXError_NoError;
}

// Takes the handle's address to null the caller's variable, which makes a second call a no-op;
// other copies of the handle dangle.
__attribute__((visibility("default"))) void REXDelete(REX::REXHandle* handle) {
    if (!handle || !*handle) return;
    auto* loop = static_cast<Loop*>(*handle);
    delete[] loop->slices;
    delete loop;
    *handle = nullptr;
}

__attribute__((visibility("default"))) REX::REXError REXGetInfo(REX::REXHandle handle, std::int32_t size,
                                                                 REX::REXInfo* info) {
    if (!handle) return REX::kREXError_InvalidHandle;
    if (size != sizeof(REX::REXInfo)) return REX::kREXError_InvalidSize;
    *info = static_cast<Loop*>(handle)->info;
    return REX::kREXError_NoError;
}

__attribute__((visibility("default"))) REX::REXError REXSetOutputSampleRate(REX::REXHandle handle, std::int32_t rate) {
    if (!handle) return REX::kREXError_InvalidHandle;
    // Both limits are accepted; a refused rate leaves the former one in place.
    if (rate < 11025 || rate > 1000000) return REX::kREXError_InvalidSampleRate;
    static_cast<Loop*>(handle)->rate = rate;
    return REX::kREXError_NoError;
}

__attribute__((visibility("default"))) REX::REXError REXGetSliceInfo(REX::REXHandle handle, std::int32_t slice,
                                                                      std::int32_t size, REX::REXSliceInfo* info) {
    if (!handle) return REX::kREXError_InvalidHandle;
    auto* loop = static_cast<Loop*>(handle);
    if (size != sizeof(REX::REXSliceInfo)) return REX::kREXError_InvalidSize;
    if (slice < 0 || slice >= loop->info.fSliceCount) return REX::kREXError_InvalidSlice;
    *info = loop->slices[slice];
    return REX::kREXError_NoError;
}

__attribute__((visibility("default"))) REX::REXError REXRenderSlice(REX::REXHandle handle, std::int32_t slice,
                                                                     std::int32_t frames, float* outputs[]) {
    if (!handle) return REX::kREXError_InvalidHandle;
    auto* loop = static_cast<Loop*>(handle);
    if (slice < 0 || slice >= loop->info.fSliceCount) return REX::kREXError_InvalidSlice;
    // The frame count must match the slice's length exactly: for 100 frames, 99 and 101 both fail.
    if (frames != loop->slices[slice].fSampleLength) return REX::kREXError_BufferTooSmall;
    // outputs needs one buffer per channel, each holding frames floats. Slice 2 in channel 1 is
    // filled with 3/10 + 1/100 = 0.31.
    for (std::int32_t c = 0; c < loop->info.fChannels; ++c)
        for (std::int32_t f = 0; f < frames; ++f) outputs[c][f] = float(slice + 1) / 10.0f + float(c) / 100.0f;
    return REX::kREXError_NoError;
}

} // extern "C"
