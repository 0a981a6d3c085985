#pragma once

#include <cstddef>

namespace lumetra::HugePages {

// Asks the kernel to back the 2 MiB pages wholly inside [data, data + bytes) with huge pages, for one
// large block about to be filled at once: a page fault then maps 2 MiB instead of 4 KiB, and faults are
// what filling tens of fresh megabytes mostly costs. Only advice: nothing changes where it is not taken.
void advise(const void* data, std::size_t bytes);

} // namespace lumetra::HugePages
