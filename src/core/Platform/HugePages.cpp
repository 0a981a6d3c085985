/*
 * Hands out huge-page-aligned blocks from aligned_alloc and advises the kernel to back them with
 * huge pages.
 */
#include "core/Platform/HugePages.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace lumetra::HugePages {

void advise(const void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Only whole pages inside the range are advised: start 0x201000 with 4 MiB gives from 0x400000
    // and to 0x600000, one 2 MiB page.
    const std::uintptr_t from = (start + kPageBytes - 1) & ~(kPageBytes - 1);
    const std::uintptr_t to = (start + bytes) & ~(kPageBytes - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

Block allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t size = rounded(bytes);
    // rounded() returns a multiple of 2 MiB, which aligned_alloc requires of the size at the
    // default alignment.
    Block block(static_cast<char*>(std::aligned_alloc(std::max(alignment, kPageBytes), size)));
    if (!block)
        throw std::bad_alloc();
    advise(block.get(), size);
    return block;
}

} // namespace lumetra::HugePages
