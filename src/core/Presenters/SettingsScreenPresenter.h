#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/NotificationsSectionPresenter.h"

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
    // None until the notification service answers at this showing.
    std::optional<NotificationPermission> notificationPermission() const { return m_permission; }
    void setNotificationPermission(NotificationPermission permission) { m_permission = permission; }

    void requestHistoryReset() { m_confirming = true; }
    // `exportCSV` answers whether the file was written.
    void exportHistory(const std::function<bool()>& exportCSV);
    // Every choice ends the confirmation; `resetHistory` answers whether every store was reset.
    void choose(ResetChoice choice, const std::function<bool()>& exportCSV,
                const std::function<bool()>& resetHistory);

private:
    bool m_confirming = false;
    bool m_resetFailed = false;
    bool m_exportFailed = false;
    std::optional<NotificationPermission> m_permission;
};

// One on/off row of the Providers section: a quota provider, or the Antigravity display setting.
struct ProviderSwitchModel {
    std::string label;
    std::optional<Provider> provider; // none: the Antigravity switch
    bool on = false;

    friend bool operator==(const ProviderSwitchModel&, const ProviderSwitchModel&) = default;
};

namespace SettingsScreenPresenter {

inline constexpr const char* kTitle = "Settings";
inline constexpr const char* kBackSymbol = "chevron.left";
inline constexpr const char* kBackLabel = "Back";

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
