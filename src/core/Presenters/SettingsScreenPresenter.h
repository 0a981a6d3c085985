#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Platform/Clock.h"
#include "core/Presenters/NotificationsSectionPresenter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// What one showing of the settings screen keeps of its own: the history-reset confirmation and the
// outcomes of the last reset and export. A new showing starts from a fresh value.
class SettingsScreenFlags {
public:
    enum class ResetChoice { cancel, exportCSV, reset };

    bool confirmingHistoryReset() const { return m_confirming; }
    bool historyResetFailed() const { return m_resetFailed; }
    bool historyExportFailed() const { return m_exportFailed; }
    // Where the last export of this showing went; none before one, or when it failed.
    const std::optional<std::filesystem::path>& exportedFile() const { return m_exported; }
    // The file manager could not show the last export's file.
    bool exportRevealFailed() const { return m_revealFailed; }
    // The last export was written and the file manager has not answered yet, nor has the wait for it ended:
    // its line waits too, so that it is told once, whole.
    bool exportAwaitingReveal() const { return m_exported && !m_revealAnswered && !m_revealWaitOver; }
    // Counts this showing's exports: a reveal answer names the export it belongs to.
    std::uint64_t exportNumber() const { return m_exportNumber; }
    // Counts this showing's history resets: each outcome is told anew.
    std::uint64_t resetNumber() const { return m_resetNumber; }
    // None until the notification service answers at this showing.
    std::optional<NotificationPermission> notificationPermission() const { return m_permission; }
    void setNotificationPermission(NotificationPermission permission) { m_permission = permission; }

    void requestHistoryReset() { m_confirming = true; }
    // `exportCSV` answers where the file was written, none when it was not. It runs as export
    // `exportNumber()`, already counted.
    using ExportCSV = std::function<std::optional<std::filesystem::path>()>;
    void exportHistory(const ExportCSV& exportCSV);
    // How the file manager took export `number`; an answer for an earlier export is dropped.
    void exportRevealed(std::uint64_t number, bool shown);
    // The longest an export's line waits for the file manager's answer: one started on demand, or the
    // desktop's opener finding nothing to open the folder with, takes seconds. Past it the line tells what
    // is known, and a later "could not show it" is told as well.
    static constexpr Seconds kExportRevealWait{10};
    // The wait for export `number`'s answer is over.
    void exportRevealWaitOver(std::uint64_t number);
    // Every choice ends the confirmation; `resetHistory` answers whether every store was reset.
    void choose(ResetChoice choice, const ExportCSV& exportCSV, const std::function<bool()>& resetHistory);

private:
    bool m_confirming = false;
    bool m_resetFailed = false;
    bool m_exportFailed = false;
    std::optional<std::filesystem::path> m_exported;
    bool m_revealFailed = false;
    bool m_revealAnswered = false;
    bool m_revealWaitOver = false;
    std::uint64_t m_exportNumber = 0;
    std::uint64_t m_resetNumber = 0;
    std::optional<NotificationPermission> m_permission;
};

// One on/off row of the Providers section: a quota provider, or the Antigravity display setting.
struct ProviderSwitchModel {
    std::string label;
    std::optional<Provider> provider; // none: the Antigravity switch
    bool on = false;

    friend bool operator==(const ProviderSwitchModel&, const ProviderSwitchModel&) = default;
};

// The settings screen's sections, in screen order, each named once here: the ids and their count come
// from this list, and `SettingsScreenPresenter::kSections` has one row for each. The shell keys each
// one's card content by the same id.
// clang-format off
#define LUMETRA_SETTINGS_SECTIONS(X) \
    X(providers)                     \
    X(display)                       \
    X(general)                       \
    X(forecast)                      \
    X(notifications)                 \
    X(activity)                      \
    X(claudeBridge)                  \
    X(codex)                         \
    X(moreProviders)                 \
    X(data)                          \
    X(feedback)                      \
    X(diagnostics)
// clang-format on

#define LUMETRA_SETTINGS_SECTION_ENUMERATOR(name) name,
#define LUMETRA_SETTINGS_SECTION_ONE(name) +1

enum class SettingsSectionId { LUMETRA_SETTINGS_SECTIONS(LUMETRA_SETTINGS_SECTION_ENUMERATOR) };
inline constexpr std::size_t kSettingsSectionCount =
    0 LUMETRA_SETTINGS_SECTIONS(LUMETRA_SETTINGS_SECTION_ONE);

#undef LUMETRA_SETTINGS_SECTION_ENUMERATOR
#undef LUMETRA_SETTINGS_SECTION_ONE

struct SettingsSectionRow {
    SettingsSectionId id;
    // As written; the card shows it in capitals.
    const char* title;
};

namespace SettingsScreenPresenter {

inline constexpr const char* kTitle = "Settings";
inline constexpr const char* kBackSymbol = "chevron.left";
inline constexpr const char* kBackLabel = "Back";

// Every section once, in the order of its id, which is the screen order.
inline constexpr std::array<SettingsSectionRow, kSettingsSectionCount> kSections{{
    {SettingsSectionId::providers, "Providers"},
    {SettingsSectionId::display, "Display"},
    {SettingsSectionId::general, "General"},
    {SettingsSectionId::forecast, "Forecast"},
    {SettingsSectionId::notifications, "Notifications"},
    {SettingsSectionId::activity, "Activity"},
    {SettingsSectionId::claudeBridge, "Claude bridge"},
    {SettingsSectionId::codex, "Codex"},
    {SettingsSectionId::moreProviders, "More providers"},
    {SettingsSectionId::data, "Data"},
    {SettingsSectionId::feedback, "Feedback"},
    {SettingsSectionId::diagnostics, "Diagnostics"},
}};
// Row i is id i's and has a title. An id without a row leaves an empty row at the end, which fails here;
// a row too many does not compile.
constexpr bool everySectionOnceInOrder() {
    for (std::size_t i = 0; i < kSections.size(); ++i)
        if (kSections[i].id != SettingsSectionId(i) || !kSections[i].title)
            return false;
    return true;
}
static_assert(everySectionOnceInOrder(), "one row per SettingsSectionId, in the order of the ids");
// Where a section stands on the screen.
constexpr std::size_t position(SettingsSectionId id) {
    return static_cast<std::size_t>(id);
}
// The section titles as written, in screen order.
const std::vector<std::string>& sectionTitles();
// A section title as shown: every letter a capital.
std::string shownTitle(const std::string& title);

// The Providers section.
inline constexpr const char* kHowToConnect = "How to connect";
inline constexpr const char* kCredentialsNote =
    "Credentials go only to their provider. Usage history stays on this computer.";
std::vector<ProviderSwitchModel> providerSwitches(const AppSettings& settings);
std::vector<Provider> connectionProviders();

// The history-reset confirmation.
inline constexpr const char* kResetTitle = "Reset history?";
inline constexpr const char* kResetMessage = "This clears saved quota readings and forecast history on this "
                                             "computer. Your provider session history stays in place.";
inline constexpr const char* kResetCancel = "Cancel";
inline constexpr const char* kResetExport = "Export CSV";
inline constexpr const char* kResetConfirm = "Reset history";

} // namespace SettingsScreenPresenter

} // namespace lumetra
