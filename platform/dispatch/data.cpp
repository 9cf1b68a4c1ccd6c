/*
 * Builds dispatch_data_s objects as lists of regions whose bytes are held by shared_ptr. Creation
 * makes one region, concatenation copies region entries but not bytes, and apply walks the list
 * while keeping a running offset. Bytes therefore live until the last object with a region
 * pointing at them is gone.
 */
#include "platform/dispatch/data.h"

#include <cstdlib>
#include <cstring>

namespace {

// In static storage, not on the heap: a module that holds this layer is
// unloaded with it, and nothing may outlive the module unowned.
struct EmptyData final : dispatch_data_s {
    // dispatch_release returns early on immortal objects, so it never tries to delete this static
    // one.
    constexpr EmptyData() { immortal = true; }
};
constinit EmptyData empty_data;

} // namespace

dispatch_data_t const dispatch_data_empty = &empty_data;

dispatch_data_t dispatch_data_create(const void* buffer, std::size_t size, dispatch_queue_t,
                                     dispatch_data_destructor destructor) {
    // No object will own the buffer, so one handed over for freeing is freed here.
    if (size == 0) {
        if (destructor == DISPATCH_DATA_DESTRUCTOR_FREE) std::free(const_cast<void*>(buffer));
        return dispatch_data_empty;
    }
    auto* data = new dispatch_data_s;
    std::shared_ptr<const unsigned char[]> bytes;
    if (destructor == DISPATCH_DATA_DESTRUCTOR_FREE) {
        bytes.reset(static_cast<const unsigned char*>(buffer),
                    [](const unsigned char* p) { std::free(const_cast<unsigned char*>(p)); });
    } else {
        std::shared_ptr<unsigned char[]> copy(new unsigned char[size]);
        std::memcpy(copy.get(), buffer, size);
        bytes = std::move(copy);
    }
    data->regions.push_back({std::move(bytes), size});
    data->size = size;
    return data;
}

std::size_t dispatch_data_get_size(dispatch_data_t data) { return data ? data->size : 0; }

// The result carries its own reference and the inputs keep theirs. Null parts are skipped: sizes 3
// and 5 give 8, and 3 with null gives 3.
dispatch_data_t dispatch_data_create_concat(dispatch_data_t first, dispatch_data_t second) {
    auto* data = new dispatch_data_s;
    for (dispatch_data_t part : {first, second}) {
        if (!part) continue;
        data->regions.insert(data->regions.end(), part->regions.begin(), part->regions.end());
        data->size += part->size;
    }
    return data;
}

bool dispatch_data_apply(dispatch_data_t data, const dispatch_data_applier_t& applier) {
    if (!data) return true;
    std::size_t offset = 0;
    for (const auto& region : data->regions) {
        // The piece is valid only during the call. To keep its bytes, an applier can concatenate
        // it with null, which shares the region.
        dispatch_data_s piece;
        piece.immortal = true; // lives on this stack frame only
        piece.regions.push_back(region);
        piece.size = region.size;
        if (!applier(&piece, offset, region.bytes.get(), region.size)) return false;
        offset += region.size;
    }
    return true;
}
