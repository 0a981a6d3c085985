#include "core/Utilities/SharedText.h"

#include <array>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace lumetra {

namespace {

// The table is split so that threads decoding the journal side by side seldom wait on one another.
constexpr std::size_t kShards = 16;

template <typename Entry> struct Shard {
    std::mutex mutex;
    // Keyed by a view of the entry's own text, which stays put while the entry is in the table.
    std::unordered_map<std::string_view, Entry*> entries;
};

template <typename Entry> std::array<Shard<Entry>, kShards>& shards() {
    // Never destroyed: texts held by static objects may go after it would.
    static auto* table = new std::array<Shard<Entry>, kShards>();
    return *table;
}

std::size_t hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

} // namespace

const std::string& SharedText::value() const {
    if (!m_entry)
        throw std::bad_optional_access();
    return m_entry->text;
}

SharedText::Entry* SharedText::intern(std::string_view text) {
    auto& shard = shards<Entry>()[hashOf(text) % kShards];
    std::lock_guard lock(shard.mutex);
    if (auto it = shard.entries.find(text); it != shard.entries.end()) {
        // An entry whose last holder has just gone stays listed until that holder takes it out; it is not
        // taken up again but replaced, so that it is freed exactly once.
        Entry* found = it->second;
        std::uint32_t holders = found->holders.load(std::memory_order_relaxed);
        while (holders != 0)
            if (found->holders.compare_exchange_weak(holders, holders + 1, std::memory_order_relaxed))
                return found;
        shard.entries.erase(it);
    }
    auto* entry = new Entry{{1}, std::string(text)};
    shard.entries.emplace(std::string_view(entry->text), entry);
    return entry;
}

void SharedText::forget(Entry* entry) {
    {
        auto& shard = shards<Entry>()[hashOf(entry->text) % kShards];
        std::lock_guard lock(shard.mutex);
        if (auto it = shard.entries.find(std::string_view(entry->text));
            it != shard.entries.end() && it->second == entry)
            shard.entries.erase(it);
    }
    delete entry;
}

SharedText SharedText::emptyText() {
    static const SharedText* empty = new SharedText(std::string_view());
    return *empty;
}

std::size_t SharedText::distinctCount() {
    std::size_t count = 0;
    for (auto& shard : shards<Entry>()) {
        std::lock_guard lock(shard.mutex);
        count += shard.entries.size();
    }
    return count;
}

} // namespace lumetra
