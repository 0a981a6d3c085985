#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/Presenters/ActivitySectionPresenter.h"

#include <vector>

class QLabel;

namespace lumetra {

class SwitchToggle;

// The Activity card: agent activity in the menu bar, what it costs, and the dashboard's agents card.
class ActivitySection final : public SettingsSection {
    Q_OBJECT
public:
    ActivitySection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;

    const ActivitySectionModel& model() const { return m_model; }
    SwitchToggle* activitySwitch() const { return m_activity; }
    SwitchToggle* agentsSwitch() const { return m_agents; }

private:
    ActivitySectionModel m_model;
    // The switch was pressed: the next inputs carry its outcome.
    bool m_tellError = false;
    SwitchToggle* m_activity;
    QLabel* m_error;
    std::vector<QLabel*> m_hookCaptions;
    SwitchToggle* m_agents;
};

} // namespace lumetra
