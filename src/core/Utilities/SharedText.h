#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumetra {

// An optional, immutable text held once per process however many holders it has: one pointer each. For
// the short texts that repeat across thousands of journal readings (account keys, sources, model and
// limit names). Equal texts share one entry, so equality is a pointer comparison; an entry goes when its
// last holder does. Reads like a std::optional<std::string>; an empty text is a value, distinct from none.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::nullopt_t) {}
    SharedText(std::string_view text) : m_entry(intern(text)) {}
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const std::optional<std::string>& text) : m_entry(text ? intern(*text) : nullptr) {}

    SharedText(const SharedText& other) : m_entry(other.m_entry) { retain(m_entry); }
    SharedText(SharedText&& other) noexcept : m_entry(std::exchange(other.m_entry, nullptr)) {}
    SharedText& operator=(const SharedText& other) {
        retain(other.m_entry);
        release(std::exchange(m_entry, other.m_entry));
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this != &other)
            release(std::exchange(m_entry, std::exchange(other.m_entry, nullptr)));
        return *this;
    }
    ~SharedText() { release(m_entry); }

    bool has_value() const { return m_entry != nullptr; }
    explicit operator bool() const { return has_value(); }
    // Like std::optional: only with a value.
    const std::string& operator*() const { return m_entry->text; }
    const std::string* operator->() const { return &m_entry->text; }
    const std::string& value() const;
    std::string value_or(std::string fallback) const { return m_entry ? m_entry->text : std::move(fallback); }
    void reset() { release(std::exchange(m_entry, nullptr)); }
    operator std::optional<std::string>() const {
        return m_entry ? std::optional<std::string>(m_entry->text) : std::nullopt;
    }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.m_entry == b.m_entry; }
    friend bool operator==(const SharedText& a, std::nullopt_t) { return !a.m_entry; }
    friend bool operator==(const SharedText& a, std::string_view b) {
        return a.m_entry && a.m_entry->text == b;
    }
    friend bool operator==(const SharedText& a, const std::string& b) { return a == std::string_view(b); }
    friend bool operator==(const SharedText& a, const char* b) { return a == std::string_view(b); }
    friend bool operator==(const SharedText& a, const std::optional<std::string>& b) {
        return b ? a == std::string_view(*b) : !a.m_entry;
    }

    // A held empty text (not none), for members that always have a text.
    static SharedText emptyText();

    // How many distinct texts are held now (for tests and measurements).
    static std::size_t distinctCount();

private:
    struct Entry {
        std::atomic<std::uint32_t> holders{1};
        std::string text;
    };
    static Entry* intern(std::string_view text);
    static void retain(Entry* entry) {
        if (entry)
            entry->holders.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(Entry* entry) {
        if (entry && entry->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            forget(entry);
    }
    static void forget(Entry* entry);

    Entry* m_entry = nullptr;
};

} // namespace lumetra
