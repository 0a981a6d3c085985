#include "core/Platform/NodePool.h"

#include "core/Platform/HugePages.h"

#include <algorithm>
#include <map>
#include <new>

namespace lumetra {

NodePool& NodePool::forSize(std::size_t slotBytes) {
    static std::mutex mutex;
    // Never destroyed: nodes may still be given back while the process ends.
    static auto* pools = new std::map<std::size_t, NodePool*>();
    thread_local std::size_t lastSize = 0;
    thread_local NodePool* last = nullptr;
    if (lastSize == slotBytes)
        return *last;
    std::lock_guard lock(mutex);
    NodePool*& pool = (*pools)[slotBytes];
    if (!pool)
        pool = new NodePool(slotBytes);
    lastSize = slotBytes;
    last = pool;
    return *pool;
}

void* NodePool::allocate() {
    std::lock_guard lock(m_mutex);
    if (m_free) {
        FreeSlot* slot = m_free;
        m_free = slot->next;
        return slot;
    }
    return carve();
}

void* NodePool::carve() {
    if (!m_block || m_used + m_slotBytes > m_size) {
        // The first blocks are small and from the heap, each twice the last, up to whole huge pages: a map
        // of a few hundred entries must not hold megabytes resident.
        constexpr std::size_t kFirstBlockBytes = std::size_t(64) << 10;
        const std::size_t next = std::max(m_size * 2, std::max(kFirstBlockBytes, m_slotBytes));
        // Never freed: their slots live in the free list.
        if (next < HugePages::kPageBytes) {
            m_size = next;
            m_block = static_cast<char*>(::operator new(m_size));
        } else {
            m_size = HugePages::rounded(std::max(m_slotBytes, HugePages::kPageBytes));
            m_block = HugePages::allocate(m_size).release();
        }
        m_used = 0;
    }
    void* slot = m_block + m_used;
    m_used += m_slotBytes;
    return slot;
}

void NodePool::deallocate(void* slot) noexcept {
    std::lock_guard lock(m_mutex);
    auto* freed = static_cast<FreeSlot*>(slot);
    freed->next = m_free;
    m_free = freed;
}

} // namespace lumetra
