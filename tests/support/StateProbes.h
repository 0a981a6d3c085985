#pragma once

#include "core/App/AppState.h"
#include "support/Readings.h"

#include <string>

namespace lumetra::testing {

// A reading `ago` seconds before `now`, its window resetting three hours after `now`; each with its own id.
inline UsageSnapshot recentReading(Provider provider, WindowKind window, Date now, double ago, double used) {
    static long long made = 0;
    UsageSnapshot s = Reading(provider, window)
                          .at(addSeconds(now, -ago))
                          .used(used)
                          .resets(addSeconds(now, 3 * 3600))
                          .windowMinutes(window == WindowKind::fiveHour ? 300 : 10080)
                          .source("");
    s.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + ++made);
    return s;
}

// Counts the settings writes: every write announces a change with the settings value replaced.
class SettingsWrites {
public:
    explicit SettingsWrites(AppState& state)
        : m_state(state), m_last(state.settings()), m_observer(state.addObserver([this] {
              if (!(m_state.settings() == m_last))
                  ++count;
              m_last = m_state.settings();
          })) {}
    int count = 0;

private:
    AppState& m_state;
    AppSettings m_last;
    ObserverToken m_observer;
};

} // namespace lumetra::testing
