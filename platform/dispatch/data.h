#pragma once
// Immutable byte containers made of one or more contiguous regions.
#include "platform/dispatch/object.h"
#include "platform/dispatch/queue.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

struct dispatch_data_s : dispatch_object_s {
    struct Region {
        std::shared_ptr<const unsigned char[]> bytes;
        std::size_t size = 0;
    };
    std::vector<Region> regions;
    std::size_t size = 0;
};
using dispatch_data_t = dispatch_data_s*;

// The empty data object; never released.
extern dispatch_data_t const dispatch_data_empty;

// How dispatch_data_create treats the buffer it is given.
enum class dispatch_data_destructor { copy, free };
inline constexpr dispatch_data_destructor DISPATCH_DATA_DESTRUCTOR_DEFAULT = dispatch_data_destructor::copy;
// The buffer came from malloc and is freed with the data.
inline constexpr dispatch_data_destructor DISPATCH_DATA_DESTRUCTOR_FREE = dispatch_data_destructor::free;

dispatch_data_t dispatch_data_create(const void* buffer, std::size_t size, dispatch_queue_t queue,
                                     dispatch_data_destructor destructor);
std::size_t dispatch_data_get_size(dispatch_data_t data);
// The regions of both, first then second, without copying bytes.
dispatch_data_t dispatch_data_create_concat(dispatch_data_t first, dispatch_data_t second);

// Calls the applier for every contiguous region in order with the region,
// its offset in the whole, its bytes and their count; stops early when the
// applier returns false. Returns whether every call returned true.
using dispatch_data_applier_t =
    std::function<bool(dispatch_data_t region, std::size_t offset, const void* buffer, std::size_t size)>;
bool dispatch_data_apply(dispatch_data_t data, const dispatch_data_applier_t& applier);
