#pragma once
// Sets the calling thread's floating-point control to flush denormal results
// to zero and to read denormal inputs as zero. The render thread calls it at
// the start of every block: denormals in decaying filters and reverbs cost
// a hundred times a normal operation. The setting stays after the call.
namespace ZEZuvu {
void flush_denormals() noexcept;
}
