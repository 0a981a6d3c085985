#pragma once

#include <cstddef>
#include <memory_resource>

namespace lumetra {

// Memory in whole 2 MiB-aligned blocks, each advised to be one huge page: for pools that fill tens of
// megabytes at once, where a page fault per 4 KiB is most of what filling them costs. Requests under a huge
// page come from the heap as they are: a huge page is resident whole once touched, and a pool that stays
// small would hold megabytes for a few nodes.
class HugePageResource final : public std::pmr::memory_resource {
public:
    static HugePageResource& shared();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* data, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

} // namespace lumetra
