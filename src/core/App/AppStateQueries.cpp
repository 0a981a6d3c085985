// The application state's queries over its published values, and the focus repair they drive.

#include "core/App/AppState.h"

#include "core/Forecasting/UsageCalendar.h"

namespace lumetra {

namespace {

// The made-up reset credits of demo mode expire this many calendar days from now.
constexpr int kDemoResetCreditDays[] = {18, 25};

} // namespace

ForecastQueries AppState::queries() const {
    std::function<bool()> pooled;
    if (m_claudeOAuth)
        pooled = [oauth = m_claudeOAuth] {
            // Each call takes the reader's lock on its own; it is not held across both.
            return oauth->isPooledAccount() && !oauth->personalTierLabel();
        };
    return ForecastQueries{m_settings,      m_workingSnapshots,       m_forecasts,
                           m_claudeCurrent, m_antigravityTabSelected, std::move(pooled)};
}

std::optional<ForecastResult> AppState::forecast(Provider provider, WindowKind window) const {
    return queries().forecast(provider, window);
}

std::optional<UsageSnapshot> AppState::latestSnapshot(Provider provider, WindowKind window) const {
    return queries().latestSnapshot(provider, window);
}

// The journal-wide answers are kept until the next published change: every view asks them on each
// change, and each one walks all the working readings. A window's readings are kept longer, while the
// working readings stand, and handed out shared.
SnapshotList AppState::series(Provider provider, WindowKind window) const {
    if (!m_seriesAnswers.from.sameAs(m_workingSnapshots))
        m_seriesAnswers = {m_workingSnapshots, {}};
    auto [found, added] = m_seriesAnswers.lists.try_emplace({provider, window});
    if (added)
        found->second = queries().series(provider, window);
    return found->second;
}

std::vector<Provider> AppState::dashboardForecastProviders() const {
    return queries().dashboardForecastProviders();
}

std::vector<AppState::Series> AppState::availableSeries() const {
    if (!m_answers.availableSeries)
        m_answers.availableSeries = queries().availableSeries();
    return *m_answers.availableSeries;
}

std::optional<AppState::Series> AppState::mostUrgentSeries() const {
    return queries().mostUrgentSeries();
}

std::optional<AppState::Series> AppState::dashboardForecastFocus() const {
    if (!m_answers.focus)
        m_answers.focus = queries().dashboardForecastFocus();
    return *m_answers.focus;
}

bool AppState::showsAntigravityDetails() const {
    return queries().showsAntigravityDetails();
}

std::vector<ScenarioResult> AppState::scenarios(Provider provider, WindowKind window) const {
    auto [found, added] = m_answers.scenarios.try_emplace({provider, window});
    if (added)
        found->second = queries().scenarios(provider, window, m_loop.now());
    return found->second;
}

void AppState::selectAntigravityTab() {
    const auto shown = m_settings.dashboardProviders();
    if (std::find(shown.begin(), shown.end(), DisplayProvider::antigravity) != shown.end())
        publish(m_antigravityTabSelected, true);
}

void AppState::ensureEnabledFocus() {
    auto repair = queries().enabledFocusRepair(sortedEnabledProviders());
    if (!repair)
        return;
    updateSettings([provider = repair->provider](AppSettings& s) { s.focusedProvider = provider; });
    if (repair->window)
        updateSettings([window = *repair->window](AppSettings& s) { s.focusedWindow = window; });
}

std::optional<CodexResetCredits> AppState::codexResetCredits(Date now, const std::string& timeZone) const {
    if (!m_settings.enabledProviders.count(Provider::codex))
        return std::nullopt;
    if (!m_settings.demoMode)
        return m_liveResetCredits;
    CodexResetCredits demo;
    demo.availableCount = 2;
    UsageCalendar calendar(timeZone);
    for (int days : kDemoResetCreditDays)
        if (auto expiry = calendar.addingDays(now, days))
            demo.expiries.push_back(*expiry);
    return demo;
}

} // namespace lumetra
