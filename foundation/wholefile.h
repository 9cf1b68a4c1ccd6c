#pragma once
// Reading a small file whole, for the readers of foreign instrument files.
#include "foundation/filename.h"

#include <cstdint>
#include <string>

namespace KRLib::IO {

// The whole file, opened without waiting: a FIFO, device or socket is
// refused as the file streams refuse it. Throws std::system_error when the
// file cannot be opened or read, std::length_error when it holds more than
// maxSize bytes.
std::string readWholeFile(const FS::Filename& name, std::uint64_t maxSize);

} // namespace KRLib::IO
