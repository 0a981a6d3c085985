#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace lumetra {

// Memory for the nodes of a map that holds its entries by the ten thousand: fixed-size slots cut from
// blocks that grow to 2 MiB ones advised as huge pages, shared by every thread, with freed slots kept for
// the next. Filling fresh memory a 4 KiB page fault at a time is most of what building such a map costs.
// The blocks stay while any slot of the pool is in use: what a map gives back is used again by the next.
class NodePool {
public:
    // One pool per slot size, made on first use and never destroyed.
    static NodePool& forSize(std::size_t slotBytes);
    // Gives the blocks of every pool with no slot in use back, after a burst of maps has gone.
    static void releaseUnused();

    void* allocate();
    void deallocate(void* slot) noexcept;

private:
    explicit NodePool(std::size_t slotBytes) : m_slotBytes(slotBytes) {}
    static std::mutex& poolsMutex();
    void* carve();
    void releaseIfUnused();

    struct FreeSlot {
        FreeSlot* next;
    };
    const std::size_t m_slotBytes;
    std::mutex m_mutex;
    FreeSlot* m_free = nullptr;                   // under m_mutex
    char* m_block = nullptr;                      // under m_mutex
    std::size_t m_used = 0, m_size = 0;           // under m_mutex
    std::size_t m_inUse = 0;                      // slots handed out and not given back; under m_mutex
    std::vector<std::pair<char*, bool>> m_blocks; // each with whether it is of huge pages; under m_mutex
};

// The allocator that puts single nodes in their size's NodePool and anything else (bucket arrays) on
// the heap. It holds no state: all its copies are equal, so maps using it move and swap as usual.
template <typename T> struct NodePoolAllocator {
    using value_type = T;
    NodePoolAllocator() = default;
    template <typename U> NodePoolAllocator(const NodePoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n == 1)
            return static_cast<T*>(NodePool::forSize(slotSize()).allocate());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1)
            NodePool::forSize(slotSize()).deallocate(p);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const NodePoolAllocator<U>&) const noexcept { return true; }

private:
    static constexpr std::size_t slotSize() {
        constexpr std::size_t align = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
        return (sizeof(T) + align - 1) / align * align;
    }
};

} // namespace lumetra
