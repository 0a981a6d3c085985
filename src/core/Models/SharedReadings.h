#pragma once

#include "core/Models/UsageSnapshot.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace lumetra {

// A list of readings that copies share rather than duplicate: the focused window's readings pass from the
// state's answer to the forecast card and its chart without a copy. Reads like a const vector; the first
// change to a shared list makes its own copy first.
class SharedReadings {
public:
    SharedReadings() : m_items(none()) {}
    SharedReadings(std::vector<UsageSnapshot> readings)
        : m_items(std::make_shared<std::vector<UsageSnapshot>>(std::move(readings))) {}
    SharedReadings(std::initializer_list<UsageSnapshot> readings)
        : SharedReadings(std::vector<UsageSnapshot>(readings)) {}

    const std::vector<UsageSnapshot>& vector() const { return *m_items; }
    operator const std::vector<UsageSnapshot>&() const { return *m_items; }

    auto begin() const { return std::as_const(*m_items).begin(); }
    auto end() const { return std::as_const(*m_items).end(); }
    size_t size() const { return m_items->size(); }
    bool empty() const { return m_items->empty(); }
    const UsageSnapshot& operator[](size_t i) const { return (*m_items)[i]; }
    const UsageSnapshot& front() const { return m_items->front(); }
    const UsageSnapshot& back() const { return m_items->back(); }

    UsageSnapshot& operator[](size_t i) { return own()[i]; }
    UsageSnapshot& back() { return own().back(); }
    void push_back(UsageSnapshot reading) { own().push_back(std::move(reading)); }
    void pop_back() { own().pop_back(); }
    void reserve(size_t count) { own().reserve(count); }
    void clear() { own().clear(); }

    // Equal readings in the same order; a list shared with `other` is equal without a look.
    bool operator==(const SharedReadings& other) const {
        return m_items == other.m_items || *m_items == *other.m_items;
    }

private:
    static std::shared_ptr<std::vector<UsageSnapshot>> none() {
        static const auto list = std::make_shared<std::vector<UsageSnapshot>>();
        return list;
    }
    // The list to change, copied first while another holder shares it (the empty list always is shared).
    std::vector<UsageSnapshot>& own() {
        if (m_items.use_count() != 1)
            m_items = std::make_shared<std::vector<UsageSnapshot>>(*m_items);
        return *m_items;
    }
    std::shared_ptr<std::vector<UsageSnapshot>> m_items;
};

} // namespace lumetra
