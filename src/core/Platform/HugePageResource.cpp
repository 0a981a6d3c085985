#include "core/Platform/HugePageResource.h"

#include "core/Platform/HugePages.h"

namespace lumetra {

HugePageResource& HugePageResource::shared() {
    static HugePageResource resource;
    return resource;
}

void* HugePageResource::do_allocate(std::size_t bytes, std::size_t alignment) {
    return HugePages::allocate(bytes, alignment).release();
}

void HugePageResource::do_deallocate(void* data, std::size_t, std::size_t) {
    HugePages::Free()(static_cast<char*>(data));
}

} // namespace lumetra
