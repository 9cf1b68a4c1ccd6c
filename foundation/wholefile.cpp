/*
 * Reads a file into a string, sized beforehand from what the stream reports as available.
 */
#include "foundation/wholefile.h"

#include "foundation/stream.h"

#include <stdexcept>

namespace KRLib::IO {

std::string readWholeFile(const FS::Filename& name, std::uint64_t maxSize) {
    FileInStream in(name);
    const std::int64_t size = in.avail();
    if (size < 0 || std::uint64_t(size) > maxSize) throw std::length_error("File too large: " + name.path());
    std::string bytes(std::size_t(size), '\0');
    // A file that shrank after its size was taken reads short and throws, rather than returning
    // trailing zeros.
    if (in.read(bytes.data(), bytes.size()) != bytes.size())
        throw std::system_error(std::make_error_code(std::errc::io_error), "Could not read from file: " + name.path());
    return bytes;
}

} // namespace KRLib::IO
