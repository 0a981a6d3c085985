/*
 * Picks a source for each pmr allocation by size: blocks under one huge page come from aligned
 * operator new, larger ones from HugePages::allocate. Deallocation uses the same size test, so it
 * must be given the byte count the block was allocated with.
 */
#include "core/Platform/HugePageResource.h"

#include "core/Platform/HugePages.h"

#include <new>

namespace lumetra {

HugePageResource& HugePageResource::shared() {
    static HugePageResource resource;
    return resource;
}

void* HugePageResource::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (bytes < HugePages::kPageBytes)
        return ::operator new(bytes, std::align_val_t(alignment));
    // release() passes ownership to the pool; do_deallocate frees the block with the Block's own
    // deleter.
    return HugePages::allocate(bytes, alignment).release();
}

void HugePageResource::do_deallocate(void* data, std::size_t bytes, std::size_t alignment) {
    if (bytes < HugePages::kPageBytes)
        ::operator delete(data, bytes, std::align_val_t(alignment));
    else
        HugePages::Free()(static_cast<char*>(data));
}

} // namespace lumetra
