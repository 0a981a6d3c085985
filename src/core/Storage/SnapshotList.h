#pragma once

#include "core/Models/UsageSnapshot.h"

#include <memory>
#include <vector>

namespace lumetra {

// An immutable, shared list of snapshots: what SnapshotStore::all() hands out without copying its
// cache. Reads like a const vector and converts to one where a function wants a vector.
class SnapshotList {
public:
    SnapshotList() : m_items(none()) {}
    explicit SnapshotList(std::shared_ptr<const std::vector<UsageSnapshot>> items)
        : m_items(items ? std::move(items) : none()) {}

    const std::vector<UsageSnapshot>& vector() const { return *m_items; }
    operator const std::vector<UsageSnapshot>&() const { return *m_items; }

    auto begin() const { return m_items->begin(); }
    auto end() const { return m_items->end(); }
    size_t size() const { return m_items->size(); }
    bool empty() const { return m_items->empty(); }
    const UsageSnapshot& operator[](size_t i) const { return (*m_items)[i]; }
    const UsageSnapshot& front() const { return m_items->front(); }
    const UsageSnapshot& back() const { return m_items->back(); }
    // Equal readings in the same order; a list shared with `other` is equal without a look.
    bool operator==(const SnapshotList& other) const {
        return m_items == other.m_items || *m_items == *other.m_items;
    }

private:
    static std::shared_ptr<const std::vector<UsageSnapshot>> none() {
        static const auto list = std::make_shared<const std::vector<UsageSnapshot>>();
        return list;
    }
    std::shared_ptr<const std::vector<UsageSnapshot>> m_items;
};

} // namespace lumetra
