#pragma once

#include "app/Kit/BoundAction.h"
#include "app/Popover/PopoverScreenView.h"
#include "core/Presenters/SettingsScreenPresenter.h"
#include "core/Providers/Claude/ClaudeBridgeStatus.h"

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;

namespace lumetra {

class ProviderConnectList;
class ProvidersSection;
class SettingsSection;
class SettingsSectionCard;
class SwitchToggle;

// The settings screen: a header with the way back, then the twelve titled section cards in a scrolling
// column. Its local state (the history-reset confirmation and the last outcomes) belongs to this showing
// alone; the popover makes a new screen each time settings show.
class SettingsScreen final : public PopoverScreenView {
    Q_OBJECT
public:
    struct Actions {
        BoundAction<void()> back;
        BoundAction<void(Provider, bool)> toggleProvider;
        BoundAction<void(bool)> setShowAntigravityUsage;
        // Each answers whether it succeeded.
        BoundAction<bool()> exportCSV;
        BoundAction<bool()> resetLocalHistory;
        BoundAction<void(bool)> setActivityOrbEnabled;
        BoundAction<void(bool)> setShowAgentsInApp;
        // The bridge buttons; each answers the installer's message for the user.
        BoundAction<std::string()> installClaudeBridge;
        BoundAction<std::string()> repairClaudeBridge;
        BoundAction<std::string()> uninstallClaudeBridge;
        // Reads Claude Code's settings afresh.
        BoundAction<ClaudeBridgeStatus()> claudeBridgeStatus;
        // A plain preference: the change is applied to the settings in one write.
        BoundAction<void(const std::function<void(AppSettings&)>&)> changeSettings;
        BoundAction<void(bool)> setDemoMode;
        // Starts a mail message to the maker in the user's mail application.
        BoundAction<void()> sendFeedback;
        // Puts the redacted diagnostics report on the clipboard.
        BoundAction<void()> copyDiagnostics;
        BoundAction<void(ForecastBasis)> setBasis;
        BoundAction<void(bool)> setStartAtLogin;
        BoundAction<void(bool)> setNotificationsEnabled;
        BoundAction<void(bool)> setNotifyOnReset;
        BoundAction<void(Seconds)> snooze;
        BoundAction<void()> snoozeUntilTomorrow;
        BoundAction<void(std::function<void(bool authorised)>)> readNotificationPermission;
    };

    explicit SettingsScreen(Actions actions, QWidget* parent = nullptr);

    void setInputs(const PopoverScreenInputs& inputs) override;

    // What the sections call and read.
    const Actions& actions() const { return m_actions; }
    const SettingsScreenFlags& flags() const { return m_flags; }
    // Asks before the local history is reset (the Data section's "Reset history").
    void requestHistoryReset();
    // Writes the CSV export and keeps whether it failed.
    void exportHistory();

    QAbstractButton* backButton() const { return m_back; }
    const std::vector<SettingsSectionCard*>& sections() const { return m_sections; }
    ProvidersSection* providersSection() const;
    const std::vector<SwitchToggle*>& providerSwitches() const;
    ProviderConnectList* connections() const;
    // The confirmation while it shows, else null; its buttons in order.
    QWidget* resetConfirmation() const { return m_confirmation; }
    std::vector<QAbstractButton*> resetConfirmationButtons() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(SettingsScreenFlags::ResetChoice choice);
    void showConfirmation();
    // Tells every section that the local state changed.
    void stateChanged();

    Actions m_actions;
    SettingsScreenFlags m_flags;
    QAbstractButton* m_back;
    std::vector<SettingsSectionCard*> m_sections;
    // The contents of the cards that have one, in screen order.
    std::vector<SettingsSection*> m_contents;
    QWidget* m_confirmation = nullptr;
};

} // namespace lumetra
