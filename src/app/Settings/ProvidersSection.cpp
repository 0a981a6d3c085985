/*
 * Builds the Providers card: one switch per entry of the presenter's provider-switch list, then a
 * divider, connection help, the connection list and a credentials note. The switch count comes
 * from the list built for default settings. setInputs rebuilds m_models and sets each switch's
 * checked state by the same index.
 */
#include "app/Settings/ProvidersSection.h"

#include "app/Kit/SwitchToggle.h"
#include "app/Settings/ProviderConnectList.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace P = SettingsScreenPresenter;

ProvidersSection::ProvidersSection(SettingsScreen& screen, QWidget* parent)
    : SettingsSection(screen, parent) {
    m_models = P::providerSwitches(AppSettings{});
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        auto* toggle = new SwitchToggle(QString::fromStdString(m_models[i].label), this);
        // Captures the index, not the model, so a click reads the model stored by the latest
        // setInputs. An entry with no provider drives the Antigravity usage setting instead.
        connect(toggle, &QAbstractButton::clicked, this, [this, i] {
            const ProviderSwitchModel& model = m_models[i];
            if (model.provider)
                this->screen().actions().toggleProvider(*model.provider, !model.on);
            else
                this->screen().actions().setShowAntigravityUsage(!model.on);
        });
        m_switches.push_back(toggle);
        rows()->addWidget(toggle);
    }
    SettingsRows::addDivider(rows(), this);
    rows()->addWidget(SettingsRows::caption(QString::fromUtf8(P::kHowToConnect), QFont::DemiBold, this));
    m_connections = new ProviderConnectList({}, this);
    rows()->addWidget(m_connections);
    rows()->addWidget(SettingsRows::caption(QString::fromUtf8(P::kCredentialsNote), QFont::Normal, this));
}

void ProvidersSection::setInputs(const PopoverScreenInputs& inputs) {
    m_models = P::providerSwitches(inputs.settings);
    // m_models is indexed by switch position, which holds only while the presenter returns at
    // least as many entries as were built here.
    for (std::size_t i = 0; i < m_switches.size(); ++i)
        m_switches[i]->setChecked(m_models[i].on);
    m_connections->setRows(inputs.connections);
}

} // namespace lumetra
