#pragma once

#include "core/Models/UsageSnapshot.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace lumetra {

// An immutable, shared list of readings: what SnapshotStore::all() hands out, and the working list made
// from it. It refers to readings held elsewhere (the journal's blocks, or readings added to it) and keeps
// their holders alive, so that leaving readings out of a list, or adding a few, never copies the rest:
// a reading costs such a list one address. Reads like a const vector of readings.
class SnapshotList {
public:
    using Holder = std::shared_ptr<const void>;
    // The readings in list order, and what keeps them alive. The readings must not change while a list
    // refers to them; their holder may still take more readings after them.
    struct Body {
        std::vector<const UsageSnapshot*> readings;
        std::vector<Holder> holders;
    };

    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = UsageSnapshot;
        using difference_type = std::ptrdiff_t;
        using pointer = const UsageSnapshot*;
        using reference = const UsageSnapshot&;

        Iterator() = default;
        explicit Iterator(const UsageSnapshot* const* at) : m_at(at) {}
        reference operator*() const { return **m_at; }
        pointer operator->() const { return *m_at; }
        reference operator[](difference_type n) const { return *m_at[n]; }
        Iterator& operator++() { return ++m_at, *this; }
        Iterator operator++(int) { return Iterator(m_at++); }
        Iterator& operator--() { return --m_at, *this; }
        Iterator operator--(int) { return Iterator(m_at--); }
        Iterator& operator+=(difference_type n) { return m_at += n, *this; }
        Iterator& operator-=(difference_type n) { return m_at -= n, *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(Iterator a, Iterator b) { return a.m_at - b.m_at; }
        friend auto operator<=>(Iterator a, Iterator b) = default;

    private:
        const UsageSnapshot* const* m_at = nullptr;
    };

    SnapshotList() : m_body(none()) {}
    explicit SnapshotList(std::shared_ptr<const Body> body) : m_body(body ? std::move(body) : none()) {}
    // A list that holds these readings itself: takes a vector where a function wants a list.
    SnapshotList(std::vector<UsageSnapshot> readings);
    SnapshotList(std::initializer_list<UsageSnapshot> readings)
        : SnapshotList(std::vector<UsageSnapshot>(readings)) {}
    // A body that refers to each of `readings` in order and holds them.
    static std::shared_ptr<Body> bodyOf(std::shared_ptr<const std::vector<UsageSnapshot>> readings);

    Iterator begin() const { return Iterator(m_body->readings.data()); }
    Iterator end() const { return Iterator(m_body->readings.data() + m_body->readings.size()); }
    std::size_t size() const { return m_body->readings.size(); }
    bool empty() const { return m_body->readings.empty(); }
    const UsageSnapshot& operator[](std::size_t i) const { return *m_body->readings[i]; }
    const UsageSnapshot& front() const { return *m_body->readings.front(); }
    const UsageSnapshot& back() const { return *m_body->readings.back(); }

    // The readings by address, as the forecasting functions take them.
    std::span<const UsageSnapshot* const> view() const { return m_body->readings; }
    const std::vector<Holder>& holders() const { return m_body->holders; }
    // Whether both are the very same list, not only equal ones.
    bool sameAs(const SnapshotList& other) const { return m_body == other.m_body; }
    // Equal readings in the same order; the same list is equal without a look.
    bool operator==(const SnapshotList& other) const;
    bool operator==(const std::vector<UsageSnapshot>& readings) const;
    // A copy of the readings, for the few callers that must change or keep them apart from the list.
    std::vector<UsageSnapshot> copy() const { return {begin(), end()}; }

private:
    static std::shared_ptr<const Body> none();
    std::shared_ptr<const Body> m_body;
};

} // namespace lumetra
