#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/Presenters/GeneralSectionPresenter.h"

namespace lumetra {

class Stepper;
class SwitchToggle;

// The General card: spend currency and tracking, the Claude overage budget and start at login.
class GeneralSection final : public SettingsSection {
    Q_OBJECT
public:
    GeneralSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;

    SwitchToggle* currencySwitch() const { return m_currency; }
    SwitchToggle* spendTrackingSwitch() const { return m_spendTracking; }
    Stepper* budgetStepper() const { return m_budget; }
    SwitchToggle* startAtLoginSwitch() const { return m_startAtLogin; }

private:
    GeneralSectionModel m_model;
    SwitchToggle* m_currency;
    SwitchToggle* m_spendTracking;
    Stepper* m_budget;
    SwitchToggle* m_startAtLogin;
};

} // namespace lumetra
