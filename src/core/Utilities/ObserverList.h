#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace lumetra {

// One registration in an ObserverList: destroying (or resetting) it removes the observer, so an
// observer can never outlive whoever registered it. It may outlive the list.
class ObserverToken final {
public:
    ObserverToken() = default;
    explicit ObserverToken(std::function<void()> remove) : m_remove(std::move(remove)) {}
    ObserverToken(ObserverToken&& other) noexcept : m_remove(std::exchange(other.m_remove, {})) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept {
        if (this != &other) {
            reset();
            m_remove = std::exchange(other.m_remove, {});
        }
        return *this;
    }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }

    // Removes the observer now; does nothing when already removed.
    void reset() {
        if (auto remove = std::exchange(m_remove, {}))
            remove();
    }
    explicit operator bool() const { return bool(m_remove); }

private:
    std::function<void()> m_remove;
};

// The observers of one kind of change, called in the order they were added. Single thread: add, remove
// and notify on the owner's thread.
template <typename... Args> class ObserverList final {
public:
    using Observer = std::function<void(Args...)>;

    [[nodiscard]] ObserverToken add(Observer observer) {
        const std::uint64_t id = m_entries->next++;
        m_entries->observers.emplace(id, std::move(observer));
        return ObserverToken([entries = std::weak_ptr<Entries>(m_entries), id] {
            if (auto live = entries.lock())
                live->observers.erase(id);
        });
    }

    // An observer may add or remove observers meanwhile: one removed before its turn is not called, one
    // added is called from the next notification on.
    void notify(const Args&... args) const {
        const auto entries = m_entries;
        const std::uint64_t end = entries->next;
        for (auto it = entries->observers.begin(); it != entries->observers.end() && it->first < end;) {
            const std::uint64_t id = it->first;
            const Observer observer = it->second;
            observer(args...);
            it = entries->observers.upper_bound(id);
        }
    }

    bool empty() const { return m_entries->observers.empty(); }
    // Forgets every observer; their tokens then remove nothing.
    void clear() { m_entries->observers.clear(); }

private:
    struct Entries {
        std::map<std::uint64_t, Observer> observers;
        std::uint64_t next = 1;
    };
    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
};

} // namespace lumetra
