#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/Presenters/NotificationsSectionPresenter.h"

#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;

namespace lumetra {

class Stepper;
class SwitchToggle;

// The Notifications card: alerts on or off, and while on, reset alerts, the blocked-alerts warning, usage
// and pace warnings with their thresholds, and the snooze row.
class NotificationsSection final : public SettingsSection {
    Q_OBJECT
public:
    NotificationsSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;
    void screenStateChanged() override;

    SwitchToggle* alertsSwitch() const { return m_alerts; }
    // Shown only while alerts are on.
    QWidget* alertOptions() const { return m_options; }
    SwitchToggle* resetSwitch() const { return m_reset; }
    QLabel* blockedWarning() const { return m_blocked; }
    SwitchToggle* usageWarningsSwitch() const { return m_usageWarnings; }
    QWidget* thresholdRows() const { return m_thresholdRows; }
    const std::vector<Stepper*>& thresholdSteppers() const { return m_steppers; }
    QLabel* snoozeText() const { return m_snoozeText; }
    QAbstractButton* resumeButton() const { return m_resume; }
    QAbstractButton* snoozeButton() const { return m_snoozeButton; }
    QMenu* snoozeMenu() const { return m_snoozeMenu; }

private:
    void present();

    PopoverScreenInputs m_inputs;
    NotificationsSectionModel m_model;
    SwitchToggle* m_alerts;
    QWidget* m_options;
    SwitchToggle* m_reset;
    QLabel* m_blocked;
    SwitchToggle* m_usageWarnings;
    QWidget* m_thresholdRows;
    std::vector<QLabel*> m_thresholdValues;
    std::vector<Stepper*> m_steppers;
    QLabel* m_snoozeText;
    QAbstractButton* m_resume;
    QAbstractButton* m_snoozeButton;
    QMenu* m_snoozeMenu;
};

} // namespace lumetra
