/*
 * Keeps the settings screen's own state for one showing, and builds its section titles and
 * provider switch rows. Each export raises `m_exportNumber` before it runs. Reveal answers and the
 * end of the reveal wait carry that number and are ignored unless it is the latest, so an answer
 * for an earlier export never changes the current export's line. `choose` first closes the reset
 * confirmation, then cancels, exports or resets.
 */
#include "core/Presenters/SettingsScreenPresenter.h"

#include "core/Models/Enumerations.h"
#include "core/Models/ProviderFacts.h"
#include "core/Presenters/OnboardingPresenter.h"

#include <cctype>

namespace lumetra {

void SettingsScreenFlags::exportHistory(const ExportCSV& exportCSV) {
    // Counted before the export runs, so `exportCSV` can read its own number from
    // `exportNumber()`.
    ++m_exportNumber;
    // Cleared first: the file manager may answer before the export returns.
    m_revealFailed = false;
    m_revealAnswered = false;
    m_revealWaitOver = false;
    m_exported = exportCSV();
    // The failure flag follows from the result: no path means the export failed.
    m_exportFailed = !m_exported;
}

void SettingsScreenFlags::exportRevealed(std::uint64_t number, bool shown) {
    // An answer for an export other than the latest is dropped.
    if (number != m_exportNumber)
        return;
    m_revealFailed = !shown;
    m_revealAnswered = true;
}

void SettingsScreenFlags::exportRevealWaitOver(std::uint64_t number) {
    // A wait belonging to an earlier export leaves the current one waiting.
    if (number == m_exportNumber)
        m_revealWaitOver = true;
}

void SettingsScreenFlags::choose(ResetChoice choice, const ExportCSV& exportCSV,
                                 const std::function<bool()>& resetHistory) {
    // Every choice, cancel included, closes the confirmation.
    m_confirming = false;
    switch (choice) {
    case ResetChoice::cancel:
        break;
    case ResetChoice::exportCSV:
        exportHistory(exportCSV);
        break;
    case ResetChoice::reset:
        // Counted even when the reset fails, so each attempt's outcome is told.
        ++m_resetNumber;
        m_resetFailed = !resetHistory();
        break;
    }
}

namespace SettingsScreenPresenter {

const std::vector<std::string>& sectionTitles() {
    // Built on the first call from `kSections` and kept for every later call; C++ runs this
    // initialisation once even when calls race.
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> all;
        for (const SettingsSectionRow& row : kSections)
            all.emplace_back(row.title);
        return all;
    }();
    return titles;
}

std::string shownTitle(const std::string& title) {
    std::string shown = title;
    // The cast keeps bytes above 127 from reaching `std::toupper` as negative values.
    for (char& c : shown)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return shown;
}

std::vector<ProviderSwitchModel> providerSwitches(const AppSettings& settings) {
    // A switch for each provider that stored settings can enable, named as everywhere else.
    std::vector<ProviderSwitchModel> switches;
    for (Provider provider : kSupportedProviders)
        switches.push_back({std::string(providerFacts(provider).name), provider,
                            settings.enabledProviders.contains(provider)});
    // The last row has no provider, and its state comes from `showAntigravityUsage`, not from
    // `enabledProviders`.
    switches.push_back({std::string(providerFacts(DisplayProvider::antigravity).name), std::nullopt,
                        settings.showAntigravityUsage});
    return switches;
}

std::vector<Provider> connectionProviders() {
    // The same list that onboarding uses, so both screens offer the same providers.
    return OnboardingPresenter::connectionProviders();
}

} // namespace SettingsScreenPresenter

} // namespace lumetra
