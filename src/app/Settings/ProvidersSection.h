#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/Presenters/SettingsScreenPresenter.h"

#include <vector>

namespace lumetra {

class ProviderConnectList;
class SwitchToggle;

// The Providers card: one switch per quota provider and the Antigravity display switch, then how to
// connect each provider and where credentials go.
class ProvidersSection final : public SettingsSection {
    Q_OBJECT
public:
    ProvidersSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;

    const std::vector<SwitchToggle*>& switches() const { return m_switches; }
    ProviderConnectList* connections() const { return m_connections; }

private:
    std::vector<ProviderSwitchModel> m_models;
    std::vector<SwitchToggle*> m_switches;
    ProviderConnectList* m_connections;
};

} // namespace lumetra
