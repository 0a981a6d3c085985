#include "Platform/HugePageResource.h"

#include "Platform/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace lumetra {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

HugePageResource& HugePageResource::shared() {
    static HugePageResource resource;
    return resource;
}

void* HugePageResource::do_allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t align = std::max(alignment, kHugePage);
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(align, size);
    if (!data)
        throw std::bad_alloc();
    HugePages::advise(data, size);
    return data;
}

void HugePageResource::do_deallocate(void* data, std::size_t, std::size_t) {
    std::free(data);
}

} // namespace lumetra
