#pragma once

#include "core/Platform/Clock.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace lumetra {

// Combines field hashes in the order given, so that a record's hash agrees with its memberwise equality.
class Hasher {
public:
    void add(std::size_t h) { m_seed ^= h + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2); }
    // -0.0 equals 0.0, so both must hash alike.
    void add(double v) { add(std::hash<double>{}(v == 0 ? 0.0 : v)); }
    void add(bool v) { add(std::size_t(v ? 1 : 2)); }
    void add(int v) { add(std::hash<int>{}(v)); }
    void add(const std::string& v) { add(std::hash<std::string>{}(v)); }
    void add(Date v) { add(std::hash<Date::rep>{}(v.time_since_epoch().count())); }
    void add(Seconds v) { add(v.count()); }
    template <typename E>
    requires std::is_enum_v<E>
    void add(E v) { add(std::size_t(static_cast<int>(v)) + 17); }
    template <typename T> void add(const std::optional<T>& v) {
        add(v.has_value());
        if (v)
            add(*v);
    }
    template <typename T> void add(const std::vector<T>& v) {
        add(std::size_t(v.size()));
        for (const auto& element : v)
            add(element);
    }
    template <typename T> void add(const std::set<T>& v) {
        add(std::size_t(v.size()));
        for (const auto& element : v)
            add(element);
    }
    // Records with a std::hash of their own.
    template <typename T>
    requires(!std::is_enum_v<T> && std::is_class_v<T>) void add(const T& v) { add(std::hash<T>{}(v)); }
    std::size_t value() const { return m_seed; }

private:
    std::size_t m_seed = 0;
};

} // namespace lumetra
