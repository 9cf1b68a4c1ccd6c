#pragma once
// The entry points and records of the vendor's REX Shared Library, which is
// loaded at run time. The library itself does not exist on this platform.
#include <cstdint>

namespace REX {

using REXError = std::int32_t;
constexpr REXError kREXError_NoError = 1;
constexpr REXError kREXError_OperationAbortedByUser = 2;
constexpr REXError kREXError_NoCreatorAvailable = 3;
constexpr REXError kREXError_OutOfMemory = 105;
constexpr REXError kREXError_FileCorrupt = 106;
constexpr REXError kREXError_REX2FileTooNew = 107;
constexpr REXError kREXError_FileHasZeroLoopLength = 108;
constexpr REXError kREXError_InvalidHandle = 202;
constexpr REXError kREXError_InvalidSize = 203;
constexpr REXError kREXError_InvalidArgument = 204;
constexpr REXError kREXError_InvalidSlice = 205;
constexpr REXError kREXError_InvalidSampleRate = 206;
constexpr REXError kREXError_BufferTooSmall = 207;
constexpr REXError kREXError_InvalidTempo = 210;

using REXHandle = void*;

// Nine 32-bit integers.
struct REXInfo {
    std::int32_t fChannels;
    std::int32_t fSampleRate;
    std::int32_t fSliceCount;
    std::int32_t fTempo;         // thousandths of a beat per minute
    std::int32_t fOriginalTempo; // the tempo pulse positions refer to
    std::int32_t fPPQLength;     // loop length in pulses (256 per quarter)
    std::int32_t fTimeSignNom;
    std::int32_t fTimeSignDenom;
    std::int32_t fBitDepth;
};
static_assert(sizeof(REXInfo) == 36);

struct REXSliceInfo {
    std::int32_t fPPQPos;
    std::int32_t fSampleLength;
};
static_assert(sizeof(REXSliceInfo) == 8);

extern "C" {
using REXCreateProc = REXError (*)(REXHandle* handle, const char* buffer, std::int32_t size, void* callback,
                                   void* userData);
using REXDeleteProc = void (*)(REXHandle* handle);
using REXGetInfoProc = REXError (*)(REXHandle handle, std::int32_t infoSize, REXInfo* info);
using REXSetOutputSampleRateProc = REXError (*)(REXHandle handle, std::int32_t rate);
using REXGetSliceInfoProc = REXError (*)(REXHandle handle, std::int32_t slice, std::int32_t infoSize,
                                         REXSliceInfo* info);
using REXRenderSliceProc = REXError (*)(REXHandle handle, std::int32_t slice, std::int32_t frames,
                                        float* outputs[]);
using REXOpenProc = char (*)();
using REXCloseProc = void (*)();
}

} // namespace REX
