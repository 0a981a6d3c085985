/*
 * Carries out the app's user-facing actions on AppState. Most setters change settings through
 * updateSettings and then restart providers, refresh, or publish state as the action needs. The
 * activity orb installs or removes hooks for Claude Code and Codex, and whether the feature stays
 * on depends on which edits succeeded. A history reset runs on the compute queue, which waits
 * there while the snapshot store resets on its own queue. The Claude bridge actions end with
 * claudeBridgeChanged, which recomputes Claude's health and connection. The diagnostics text is
 * assembled line by line and redacted before it is returned.
 */
#include "core/App/AppState.h"

#include "core/Forecasting/ClaudeEffortCalibration.h"
#include "core/Forecasting/UsageCalendar.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/LoginItemManager.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Providers/Codex/CodexActivityHookInstaller.h"
#include "core/Providers/ProviderRegistry.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/NumberFormatting.h"
#include "core/Utilities/Shell.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <future>

namespace lumetra {

namespace {

// "2026-01-05 14:03:09 +0000"
std::string utcDescription(Date date) {
    // to_time_t drops sub-second precision, and gmtime_r yields UTC parts, so the fixed +0000
    // suffix is accurate.
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // The 25-character result and its terminator fit well inside 40 bytes.
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// An empty rate, NaN or infinity shows a dash; any finite rate is formatted with one decimal place
// and a %/h suffix.
std::string burnText(std::optional<double> rate) {
    if (!rate || !std::isfinite(*rate))
        return "—";
    return NumberFormatting::fixed(*rate, 1) + "%/h";
}

} // namespace

// Consent is asked only while the orb is on, the prompt has not been recorded, and neither
// provider's hook is installed; a seam can replace the install check.
bool AppState::activityConsentNeeded() const {
    if (!m_settings.activityOrbEnabled || m_settings.activityHooksPrompted)
        return false;
    if (m_seams.activityConsentNeeded)
        return m_seams.activityConsentNeeded();
    return !ClaudeActivityHookInstaller::isInstalled() && !CodexActivityHookInstaller::isInstalled();
}

void AppState::setActivityOrbEnabled(bool on) {
    // Recorded first, so activityConsentNeeded stops asking whatever the hook edits do.
    updateSettings([](AppSettings& s) { s.activityHooksPrompted = true; });

    // Codex is edited whatever happened to Claude, so that one working hook is enough to go on with.
    const bool claude = ClaudeActivityHookInstaller::setInstalled(on);
    const bool codex = CodexActivityHookInstaller::edit(on);
    // One failure names only that provider; two failures read "Claude Code and Codex".
    std::vector<std::string> failed;
    if (!claude)
        failed.push_back("Claude Code");
    if (!codex)
        failed.push_back("Codex");
    std::optional<std::string> error;
    if (!failed.empty()) {
        std::string names = failed.front();
        for (std::size_t i = 1; i < failed.size(); ++i)
            names += " and " + failed[i];
        error = "Couldn\u2019t update activity for " + names +
                ". Check the provider configuration and try again.";
    }
    publish(m_activityHookError, std::move(error));

    // Turning off leaves activity on while a hook could not be removed: it still reports.
    const bool enabled = on ? (claude || codex) : !(claude && codex);
    updateSettings([enabled](AppSettings& s) { s.activityOrbEnabled = enabled; });

    if (!enabled) {
        if (m_seams.stopActivityMonitor)
            m_seams.stopActivityMonitor();
        return;
    }
    if (m_seams.startActivityMonitor)
        m_seams.startActivityMonitor();
    // If turning off fails and activity stays on, the monitor restarts but no authorization is
    // requested.
    if (on && m_settings.notificationsEnabled && m_seams.requestNotificationAuthorization)
        m_seams.requestNotificationAuthorization();
}

void AppState::declineActivityOrb() {
    updateSettings([](AppSettings& s) { s.activityHooksPrompted = true; });
    updateSettings([](AppSettings& s) { s.activityOrbEnabled = false; });
}

void AppState::setDemoMode(bool on) {
    updateSettings([on](AppSettings& s) { s.demoMode = on; });
    // Providers restart after the flag changes, so the refresh runs against the new mode.
    startProviders();
    refresh();
}

void AppState::toggleProvider(Provider provider, bool enabled) {
    updateSettings([provider, enabled](AppSettings& s) {
        if (enabled)
            s.enabledProviders.insert(provider);
        else
            s.enabledProviders.erase(provider);
    });
    // Focus is settled before the providers restart and before refresh reads it.
    ensureEnabledFocus();
    startProviders();
    // The history scan runs only when services are enabled.
    if (m_servicesEnabled)
        scanUsageHistory();
    refresh();
}

void AppState::setFocusedProvider(Provider provider) {
    // Providers not shown on the dashboard are ignored, and nothing changes.
    const auto shown = dashboardForecastProviders();
    if (std::find(shown.begin(), shown.end(), provider) == shown.end())
        return;
    publish(m_antigravityTabSelected, false);
    const ForecastQueries queries = this->queries();
    std::vector<WindowKind> windows;
    for (const auto& series : queries.availableSeries())
        if (series.provider == provider)
            windows.push_back(series.window);
    // The window is chosen from this provider's available series; an empty list is passed
    // unchanged.
    const WindowKind window = queries.preferredForecastWindow(windows);
    updateSettings([provider, window](AppSettings& s) {
        // Clearing focusAuto keeps the manual choice in place.
        s.focusAuto = false;
        s.focusedProvider = provider;
        s.focusedWindow = window;
    });
}

void AppState::setBasis(ForecastBasis basis) {
    // Choosing the current basis again does nothing, so no refresh is scheduled.
    if (m_settings.forecastBasis == basis)
        return;
    updateSettings([basis](AppSettings& s) { s.forecastBasis = basis; });
    // On the next turn, so that the control that asked has finished drawing its new choice.
    mainHop()([](AppState& state) { state.refresh(); });
}

void AppState::setNotifyOnReset(bool on) {
    updateSettings([on](AppSettings& s) { s.notifyOnReset = on; });
    refresh();
}

void AppState::setNotificationsEnabled(bool on) {
    updateSettings([on](AppSettings& s) { s.notificationsEnabled = on; });
    if (on && m_seams.requestNotificationAuthorization)
        m_seams.requestNotificationAuthorization();
    refresh();
}

void AppState::snoozeUntilTomorrow(const std::string& timeZone) {
    UsageCalendar calendar(timeZone);
    const Date now = m_loop.now();
    // If adding a day fails, now is used, so the snooze targets 9 today. If atHour returns
    // nothing, the snooze is cleared.
    const Date tomorrow = calendar.addingDays(now, 1).value_or(now);
    const std::optional<Date> until = calendar.atHour(tomorrow, 9);
    updateSettings([until](AppSettings& s) { s.notificationsSnoozedUntil = until; });
}

// Without the seam, answer is never called.
void AppState::readNotificationPermission(std::function<void(bool)> answer) {
    if (m_seams.readNotificationPermission)
        m_seams.readNotificationPermission(std::move(answer));
}

void AppState::setStartAtLogin(bool on) {
    // The setting stores the value LoginItemManager returns, not the requested one.
    const bool enabled = LoginItemManager::setEnabled(on);
    updateSettings([enabled](AppSettings& s) { s.startAtLogin = enabled; });
}

bool AppState::resetLocalHistory() {
    // Demo mode resets nothing and reports failure.
    if (m_settings.demoMode)
        return false;
    for (const auto& [provider, live] : m_liveProviders)
        live->prepareForHistoryReset();
    // A compute running now works from what is about to go: its result must not be shown.
    if (m_refreshRunning)
        m_refreshPending = true;

    // On the compute queue, the only writer of the forecasting files, while this thread waits. Nothing
    // in here may wait for the main thread in turn.
    const bool success = m_computeQueue.sync([this] {
        // The journal resets on its own queue, where its lock waits belong; that queue never waits for
        // this one or for the main thread.
        std::promise<bool> journal;
        m_snapshotStore->async([&journal](SnapshotStore& store) { journal.set_value(store.reset()); });
        // The compute queue blocks here until the snapshot store has reset.
        bool ok = journal.get_future().get();
        // Each reset comes before && ok, so every store is reset even after an earlier failure.
        ok = m_accountRegistry.reset() && ok;
        ok = m_forecastLedger->reset() && ok;
        ok = m_forecastCalibration->reset() && ok;
        ok = ClaudeEffortCalibration::reset() && ok;
        ok = ClaudeEstimator::reset() && ok;
        return ok;
    });
    // Other accounts are cleared only on full success. Providers and refresh still run after a
    // partial failure.
    if (success)
        publish(m_otherAccounts, {});
    for (const auto& [provider, live] : m_liveProviders)
        live->refreshAfterHistoryReset();
    refresh();
    return success;
}

std::optional<std::filesystem::path> AppState::exportCSV(std::function<void(bool shown)> revealed) {
    // Demo mode exports nothing and returns no path.
    if (m_settings.demoMode)
        return std::nullopt;
    auto written = m_snapshotStore->exportCSV();
    // The file is revealed only when it was written and a seam exists. Otherwise revealed is never
    // called, but the path is still returned.
    if (written && m_seams.revealFile)
        m_seams.revealFile(*written, std::move(revealed));
    return written;
}

void AppState::completeOnboarding() {
    updateSettings([](AppSettings& s) { s.hasOnboarded = true; });
    // Without services, only the onboarding flag changes.
    if (!m_servicesEnabled)
        return;
    refreshConnections();
    startProviders();
    refresh();
}

std::string AppState::installClaudeBridge() {
    auto outcome = ClaudeStatusLineBridgeInstaller::install();
    // Any state other than error counts as installed, and the status-line command it replaced is
    // saved.
    if (outcome.status.state != ClaudeBridgeStatus::State::error) {
        updateSettings([previous = outcome.status.previousCommand](AppSettings& s) {
            s.previousClaudeStatusLineCommand = previous;
        });
        updateSettings([](AppSettings& s) { s.claudeBridgeInstalled = true; });
    }
    claudeBridgeChanged();
    return outcome.message;
}

std::string AppState::uninstallClaudeBridge() {
    auto outcome = ClaudeStatusLineBridgeInstaller::uninstall();
    // Settings are cleared only when the uninstall reports notInstalled. Any other outcome leaves
    // the saved command and the flag untouched.
    if (outcome.status.state == ClaudeBridgeStatus::State::notInstalled) {
        updateSettings([](AppSettings& s) { s.previousClaudeStatusLineCommand.reset(); });
        updateSettings([](AppSettings& s) { s.claudeBridgeInstalled = false; });
    }
    claudeBridgeChanged();
    return outcome.message;
}

std::string AppState::repairClaudeBridge() {
    // Repair reruns install but leaves the saved command and flag unchanged.
    std::string message = ClaudeStatusLineBridgeInstaller::install().message;
    claudeBridgeChanged();
    return message;
}

void AppState::claudeBridgeChanged() {
    // The work is done on copies, so observers see either both values changed or neither.
    auto health = m_providerHealth;
    if (auto claude = liveProvider(Provider::claude))
        health[Provider::claude] = claude->health();
    auto connections = m_providerConnections;
    // The connection is rechecked only when the registry row has a check and Claude OAuth is
    // available.
    if (const auto check = ProviderRegistry::row(Provider::claude).checkConnection; check && m_claudeOAuth)
        connections[Provider::claude] = check(*m_claudeOAuth);
    // One publish for both.
    if (health == m_providerHealth && connections == m_providerConnections)
        return;
    m_providerHealth = std::move(health);
    m_providerConnections = std::move(connections);
    changed();
}

ClaudeBridgeStatus AppState::claudeBridgeStatus() const {
    return ClaudeStatusLineBridgeInstaller::currentStatus();
}

std::string AppState::diagnosticsText() const {
    std::vector<std::string> lines;
    lines.push_back("Lumetra diagnostics");
    lines.push_back(std::string("mode: ") + (m_settings.demoMode ? "demo" : "live"));
    if (m_lastRefresh)
        lines.push_back("last update: " + utcDescription(*m_lastRefresh));
    for (Provider provider : sortedEnabledProviders()) {
        // Each enabled provider gets its health state and detail, or "demo" or "none" when it has
        // no health entry.
        std::string line = name(displayProvider(provider)) + ": ";
        if (auto health = m_providerHealth.find(provider); health != m_providerHealth.end())
            line += rawString(health->second.state) + " \u2014 " + health->second.detail;
        else
            line += m_settings.demoMode ? "demo" : "none";
        lines.push_back(std::move(line));

        // The monthly forecast stands in for a provider without a five-hour window, under the same label.
        auto shown = forecast(provider, WindowKind::fiveHour);
        // Five-hour is tried first, so a provider with both windows reports the five-hour one.
        if (!shown)
            shown = forecast(provider, WindowKind::monthly);
        if (shown)
            lines.push_back("  5h: used " + NumberFormatting::percent(shown->currentUsedPercent) +
                            ", status " + statusWord(shown->status) + ", burn " +
                            burnText(shown->burnRatePercentPerHour));
    }
    // This only checks whether codex resolves on the search path.
    lines.push_back(std::string("codex in PATH: ") + (Shell::which("codex") ? "yes" : "no"));
    lines.push_back("claude bridge: " + ClaudeStatusLineBridgeInstaller::currentStatus().stateDescription());
    // The last logged error is included only when one is recorded.
    if (auto error = AppLogger::shared().lastError())
        lines.push_back("last error: " + *error);

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    // Redaction covers the whole joined text, including health details and the logged error.
    return AppLogger::redact(text);
}

} // namespace lumetra
