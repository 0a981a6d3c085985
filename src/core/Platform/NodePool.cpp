#include "core/Platform/NodePool.h"

#include "core/Platform/HugePages.h"

#include <algorithm>
#include <map>
#include <new>

namespace lumetra {

namespace {
// Never destroyed: nodes may still be given back while the process ends.
std::map<std::size_t, NodePool*>& pools() {
    static auto* all = new std::map<std::size_t, NodePool*>();
    return *all;
}
} // namespace

std::mutex& NodePool::poolsMutex() {
    static std::mutex mutex;
    return mutex;
}

NodePool& NodePool::forSize(std::size_t slotBytes) {
    thread_local std::size_t lastSize = 0;
    thread_local NodePool* last = nullptr;
    if (lastSize == slotBytes)
        return *last;
    std::lock_guard lock(poolsMutex());
    NodePool*& pool = pools()[slotBytes];
    if (!pool)
        pool = new NodePool(slotBytes);
    lastSize = slotBytes;
    last = pool;
    return *pool;
}

void NodePool::releaseUnused() {
    std::lock_guard lock(poolsMutex());
    for (auto& entry : pools())
        entry.second->releaseIfUnused();
}

void NodePool::releaseIfUnused() {
    std::lock_guard lock(m_mutex);
    if (m_inUse != 0)
        return;
    for (auto [block, huge] : m_blocks) {
        if (huge)
            HugePages::Free()(block);
        else
            ::operator delete(block);
    }
    m_blocks.clear();
    m_free = nullptr;
    m_block = nullptr;
    m_used = 0;
    m_size = 0; // the next blocks start small again
}

void* NodePool::allocate() {
    std::lock_guard lock(m_mutex);
    void* slot = m_free;
    if (m_free)
        m_free = m_free->next;
    else
        slot = carve();
    ++m_inUse;
    return slot;
}

void* NodePool::carve() {
    if (!m_block || m_used + m_slotBytes > m_size) {
        // The first blocks are small and from the heap, each twice the last, up to whole huge pages: a map
        // of a few hundred entries must not hold megabytes resident.
        constexpr std::size_t kFirstBlockBytes = std::size_t(64) << 10;
        const std::size_t next = std::max(m_size * 2, std::max(kFirstBlockBytes, m_slotBytes));
        m_blocks.reserve(m_blocks.size() + 1);
        const bool huge = next >= HugePages::kPageBytes;
        if (!huge) {
            m_size = next;
            m_block = static_cast<char*>(::operator new(m_size));
        } else {
            m_size = HugePages::rounded(std::max(m_slotBytes, HugePages::kPageBytes));
            m_block = HugePages::allocate(m_size).release();
        }
        m_blocks.emplace_back(m_block, huge);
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
    --m_inUse;
}

} // namespace lumetra
