#pragma once

#include "app/Kit/BoundAction.h"
#include "app/Settings/PopoverScreenView.h"
#include "app/Settings/SettingsActions.h"
#include "core/Presenters/SettingsScreenPresenter.h"
#include "core/Providers/Claude/ClaudeBridgeStatus.h"

#include <filesystem>
#include <functional>
#include <optional>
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
    // `leave` goes back to the dashboard.
    SettingsScreen(SettingsActions actions, BoundAction<void()> leave, QWidget* parent = nullptr);

    void setInputs(const PopoverScreenInputs& inputs) override;

    // What the sections call and read.
    const SettingsActions& actions() const { return m_actions; }
    const SettingsScreenFlags& flags() const { return m_flags; }
    // Asks before the local history is reset (the Data section's "Reset history").
    void requestHistoryReset();
    // Writes the CSV export and keeps whether it failed.
    void exportHistory();

    QAbstractButton* backButton() const { return m_back; }
    // The section cards in screen order.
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
    // The export of `m_flags`, which has already counted it.
    std::optional<std::filesystem::path> exportCSV();
    void showConfirmation();
    // Everything under the confirmation, off while it shows.
    void setBehindEnabled(bool enabled);
    // Tells every section that the local state changed.
    void stateChanged();

    SettingsActions m_actions;
    BoundAction<void()> m_leave;
    SettingsScreenFlags m_flags;
    QAbstractButton* m_back;
    std::vector<SettingsSectionCard*> m_sections;
    // Each card's content, in screen order.
    std::vector<SettingsSection*> m_contents;
    QWidget* m_confirmation = nullptr;
};

} // namespace lumetra
