#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace lumetra {

// Amounts per minute since 1970, held in blocks of 64 consecutive minutes: adding is mostly an index into
// the block of the previous add, summing from a minute walks small arrays, and a published copy shares
// the blocks until this series changes one of them.
template <typename T> class MinuteSeries {
public:
    static constexpr std::int64_t kBlockMinutes = 64;

    MinuteSeries() = default;
    // Copies go through snapshot(), which keeps the two sides from writing into a shared block.
    MinuteSeries(const MinuteSeries&) = delete;
    MinuteSeries& operator=(const MinuteSeries&) = delete;
    MinuteSeries(MinuteSeries&&) noexcept = default;
    MinuteSeries& operator=(MinuteSeries&&) noexcept = default;

    void add(std::int64_t minute, T amount) {
        const std::int64_t block = blockOf(minute);
        if (!m_last || m_lastBlock != block) {
            auto& slot = m_blocks[block];
            if (!slot)
                slot = std::make_shared<Block>();
            else if (slot.use_count() > 1) // shared with a published copy: write into a private one
                slot = std::make_shared<Block>(*slot);
            m_last = slot.get();
            m_lastBlock = block;
        }
        (*m_last)[static_cast<std::size_t>(minute - block * kBlockMinutes)] += amount;
    }

    // Sum of the minutes at or after `since`.
    T sumFrom(std::int64_t since) const {
        T sum{};
        const std::int64_t first = blockOf(since);
        for (auto it = m_blocks.lower_bound(first); it != m_blocks.end(); ++it) {
            const std::size_t from =
                it->first == first ? static_cast<std::size_t>(since - first * kBlockMinutes) : 0;
            for (std::size_t i = from; i < kBlockMinutes; ++i)
                sum += (*it->second)[i];
        }
        return sum;
    }

    // A copy that shares the blocks; neither side ever sees the other's later changes.
    MinuteSeries snapshot() const {
        MinuteSeries copy;
        copy.m_blocks = m_blocks;
        m_last = nullptr; // the next add here must look again: the block is shared now
        return copy;
    }

    // Blocks whose every minute holds 0.
    std::vector<std::int64_t> zeroBlocks() const {
        std::vector<std::int64_t> blocks;
        for (const auto& [block, values] : m_blocks) {
            bool zero = true;
            for (const auto& value : *values)
                if (value != T{}) {
                    zero = false;
                    break;
                }
            if (zero)
                blocks.push_back(block);
        }
        return blocks;
    }

    // Calls `body(firstMinute, amounts, kBlockMinutes)` for each block, in order of time.
    template <typename Body> void forEachBlock(Body&& body) const {
        for (const auto& [block, values] : m_blocks)
            body(block * kBlockMinutes, values->data(), values->size());
    }

    void eraseBlock(std::int64_t block) {
        auto it = m_blocks.find(block);
        if (it == m_blocks.end())
            return;
        if (m_last == it->second.get())
            m_last = nullptr;
        m_blocks.erase(it);
    }

private:
    using Block = std::array<T, kBlockMinutes>;

    static std::int64_t blockOf(std::int64_t minute) {
        std::int64_t block = minute / kBlockMinutes;
        if (minute % kBlockMinutes < 0)
            --block;
        return block;
    }

    std::map<std::int64_t, std::shared_ptr<Block>> m_blocks;
    mutable Block* m_last = nullptr;
    std::int64_t m_lastBlock = 0;
};

} // namespace lumetra
