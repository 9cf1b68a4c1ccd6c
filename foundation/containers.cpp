#include "foundation/containers.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace KRLib {

namespace {

// Below a few pages a mapping of its own costs more than the memory: the
// heap's zeros serve.
constexpr std::size_t MappedBytes = 16 * 1024;

} // namespace

void pages_deleter::operator()(void* pages) const noexcept {
    if (bytes < MappedBytes) std::free(pages);
    else if (pages) ::munmap(pages, bytes);
}

void* map_zero_pages(std::size_t bytes) {
    void* pages = bytes < MappedBytes
                      ? std::calloc(bytes, 1)
                      : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!pages || pages == MAP_FAILED) throw std::bad_alloc();
    return pages;
}

} // namespace KRLib
