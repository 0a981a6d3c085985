/*
 * Decides, for readings fed oldest first, whether each repeats the last kept reading of its
 * provider and window kind. kept and forget maintain a pointer table indexed by keyOf and a
 * per-account map of the last kept weekly Claude reading, which repeats consults. The table is
 * sized on the first kept call, so repeats answers false until something is kept, including after
 * clear.
 */
#include "core/Storage/RepeatFilter.h"

#include <iterator>
#include <optional>

namespace lumetra {

namespace {

constexpr size_t kWindowKinds = std::size(EnumNames<WindowKind>::names);

// Each provider and window pair gets its own slot: with three window kinds, provider 2 and window
// 1 map to slot 7.
size_t keyOf(const UsageSnapshot& reading) {
    return static_cast<size_t>(reading.provider) * kWindowKinds + static_cast<size_t>(reading.windowKind);
}

bool weeklyClaude(const UsageSnapshot& reading) {
    return reading.provider == Provider::claude && reading.source == "claude.oauth" &&
           reading.windowKind == WindowKind::sevenDay && reading.accountKey;
}

} // namespace

bool RepeatFilter::repeats(const UsageSnapshot& e) {
    if (e.provider == Provider::codex && e.accountKey && e.codexHasFiveHourLimit) {
        // An account's first flag is stored and its reading is never a repeat; a changed flag is
        // stored and also breaks the repeat.
        auto [it, inserted] = m_codexFlag.try_emplace(*e.accountKey, *e.codexHasFiveHourLimit);
        if (inserted)
            return false;
        const bool changed = it->second != *e.codexHasFiveHourLimit;
        it->second = *e.codexHasFiveHourLimit;
        if (changed)
            return false;
    }
    const size_t key = keyOf(e);
    if (key >= m_lastKept.size() || !m_lastKept[key])
        return false;
    const UsageSnapshot& p = *m_lastKept[key];
    if (!(secondsBetween(p.timestamp, e.timestamp) < kRepeatWindow && e.sameContent(p)))
        return false;
    std::optional<UsageSnapshot> weekly;
    // Without an account key, or with no weekly reading kept for it, `weekly` stays empty.
    if (e.accountKey)
        if (auto w = m_lastWeeklyClaude.find(*e.accountKey); w != m_lastWeeklyClaude.end())
            weekly = *w->second;
    return !e.restoresClaudeFiveHour(p, weekly);
}

void RepeatFilter::kept(const UsageSnapshot& reading) {
    if (m_lastKept.empty())
        m_lastKept.resize(std::size(EnumNames<Provider>::names) * kWindowKinds);
    if (weeklyClaude(reading))
        m_lastWeeklyClaude[*reading.accountKey] = &reading;
    const size_t key = keyOf(reading);
    if (key < m_lastKept.size())
        m_lastKept[key] = &reading;
}

void RepeatFilter::forget(const UsageSnapshot& reading) {
    const size_t key = keyOf(reading);
    // Cleared only while the slot still points at this reading, so a later kept reading of the
    // same window stays compared.
    if (key < m_lastKept.size() && m_lastKept[key] == &reading)
        m_lastKept[key] = nullptr;
    if (weeklyClaude(reading))
        if (auto w = m_lastWeeklyClaude.find(*reading.accountKey);
            w != m_lastWeeklyClaude.end() && w->second == &reading)
            m_lastWeeklyClaude.erase(w);
}

void RepeatFilter::clear() {
    m_lastKept.clear();
    m_lastWeeklyClaude.clear();
    m_codexFlag.clear();
}

} // namespace lumetra
