#pragma once

#include "core/Models/UsageSnapshot.h"

#include <map>
#include <string>
#include <vector>

namespace lumetra {

// Tells which readings of a run, taken oldest first, repeat the last one kept of their provider and window
// (the same content less than 300 s later), as the journal keeps them: a Codex reading whose account's
// five-hour flag changed, and a Claude five-hour reading that follows a weekly one without that limit,
// are never repeats. It remembers the readings kept by address: each must stay where it is until it is
// forgotten or the filter is gone.
class RepeatFilter final {
public:
    static constexpr double kRepeatWindow = 300;

    // Whether `reading` repeats what was kept before it; it notes the reading's Codex flag either way.
    bool repeats(const UsageSnapshot& reading);
    // `reading`, where it now stays, was kept: the next readings of its window are compared with it.
    void kept(const UsageSnapshot& reading);
    // `reading`, kept before, is going away: nothing is compared with it any more.
    void forget(const UsageSnapshot& reading);
    void clear();

private:
    std::vector<const UsageSnapshot*> m_lastKept; // per provider and window kind
    std::map<std::string, const UsageSnapshot*> m_lastWeeklyClaude;
    std::map<std::string, bool> m_codexFlag;
};

} // namespace lumetra
