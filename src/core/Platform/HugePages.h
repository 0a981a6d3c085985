#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace lumetra::HugePages {

constexpr std::size_t kPageBytes = std::size_t(2) << 20;

// Asks the kernel to back the 2 MiB pages wholly inside [data, data + bytes) with huge pages, for one
// large block about to be filled at once: a page fault then maps 2 MiB instead of 4 KiB, and faults are
// what filling tens of fresh megabytes mostly costs. Only advice: nothing changes where it is not taken.
void advise(const void* data, std::size_t bytes);

struct Free {
    void operator()(char* data) const { std::free(data); }
};
using Block = std::unique_ptr<char[], Free>;
// `bytes` rounded up to whole huge pages.
constexpr std::size_t rounded(std::size_t bytes) {
    return (bytes == 0 ? 1 : bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}
// rounded(bytes) of memory aligned to huge pages (or to `alignment`, when larger) and advised to be
// backed by them, not cleared. Throws std::bad_alloc when there is none.
Block allocate(std::size_t bytes, std::size_t alignment = kPageBytes);

} // namespace lumetra::HugePages
