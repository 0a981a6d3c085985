#include "core/Platform/NodePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace lumetra;

TEST(NodePool, SlotsAreDistinctAlignedAndUsedAgainOnceGivenBack) {
    for (std::size_t size : {std::size_t(16), std::size_t(136), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        NodePool& pool = NodePool::forSize(size);
        EXPECT_EQ(&pool, &NodePool::forSize(size));
        std::set<void*> live;
        for (int i = 0; i < 40000; ++i) { // more than one 2 MiB block for every size
            void* slot = pool.allocate();
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(void*), 0u);
            EXPECT_TRUE(live.insert(slot).second) << "a slot handed out twice";
        }
        void* given = *live.begin();
        pool.deallocate(given);
        EXPECT_EQ(pool.allocate(), given);
        for (void* slot : live)
            pool.deallocate(slot);
    }
}

TEST(NodePool, ThreadsShareAPoolWithoutSharingASlot) {
    NodePool& pool = NodePool::forSize(64);
    std::vector<std::vector<void*>> held(4);
    std::vector<std::thread> threads;
    for (auto& mine : held)
        threads.emplace_back([&pool, &mine] {
            for (int i = 0; i < 20000; ++i) {
                mine.push_back(pool.allocate());
                if (i % 3 == 0) {
                    pool.deallocate(mine.back());
                    mine.pop_back();
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::set<void*> all;
    for (const auto& mine : held)
        for (void* slot : mine)
            EXPECT_TRUE(all.insert(slot).second);
    for (void* slot : all)
        pool.deallocate(slot);
}

TEST(NodePool, MapsUsingItMoveCopyAndGrowAsUsual) {
    using Map = std::unordered_map<std::string, int, std::hash<std::string>, std::equal_to<>,
                                   NodePoolAllocator<std::pair<const std::string, int>>>;
    Map map;
    for (int i = 0; i < 5000; ++i)
        map.emplace("message " + std::to_string(i), i);
    Map copy = map;
    Map moved = std::move(map);
    moved.erase("message 7");
    std::thread([&] { copy.clear(); }).join(); // given back on another thread
    EXPECT_EQ(moved.size(), 4999u);
    EXPECT_EQ(moved.at("message 4999"), 4999);
    EXPECT_TRUE(copy.empty());
}

TEST(NodePool, BlocksGoBackOnlyOnceNoSlotIsInUse) {
    // A slot size no other test or map uses, so that what this test holds is all the pool holds.
    NodePool& pool = NodePool::forSize(4000);
    std::vector<void*> slots;
    for (int i = 0; i < 2000; ++i) { // past the small blocks into huge-page ones
        slots.push_back(pool.allocate());
        *static_cast<int*>(slots.back()) = i;
    }
    // One slot still held: nothing may go, and what the others held is handed out again.
    for (std::size_t i = 1; i < slots.size(); ++i)
        pool.deallocate(slots[i]);
    NodePool::releaseUnused();
    EXPECT_EQ(*static_cast<int*>(slots[0]), 0);
    std::set<void*> again;
    for (std::size_t i = 1; i < slots.size(); ++i)
        again.insert(pool.allocate());
    EXPECT_EQ(again, std::set<void*>(slots.begin() + 1, slots.end()));
    EXPECT_FALSE(again.count(slots[0]));
    // None held: the blocks go, and the pool starts over with fresh ones that work as before.
    for (void* slot : again)
        pool.deallocate(slot);
    pool.deallocate(slots[0]);
    NodePool::releaseUnused();
    std::set<void*> fresh;
    for (int i = 0; i < 2000; ++i) {
        void* slot = pool.allocate();
        *static_cast<int*>(slot) = i;
        EXPECT_TRUE(fresh.insert(slot).second) << "a slot handed out twice";
    }
    for (void* slot : fresh)
        pool.deallocate(slot);
    NodePool::releaseUnused();
}
