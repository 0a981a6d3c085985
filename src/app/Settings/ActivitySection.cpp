/*
 * Builds the Activity card's rows: the activity switch with an error line under it, a caption, two
 * hook captions and an agents switch that start hidden. setInputs rebuilds the model from settings
 * and the last activity-hook error and sets each row from it.
 */
#include "app/Settings/ActivitySection.h"

#include "app/Kit/ResultLine.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace lumetra {

namespace P = ActivitySectionPresenter;

ActivitySection::ActivitySection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    m_activity = new SwitchToggle(QString::fromUtf8(P::kActivitySwitch), this);
    // Marks that the next inputs carry this press's outcome, then asks for the opposite of the
    // model's current state.
    connect(m_activity, &QAbstractButton::clicked, this, [this] {
        m_tellError = true;
        this->screen().actions().setActivityOrbEnabled(!m_model.activityOn);
    });
    rows()->addWidget(m_activity);
    m_error = SettingsRows::resultLine(P::kErrorSize, Theme::textTertiary(), this);
    rows()->addWidget(m_error);
    rows()->addWidget(SettingsRows::wrappedText(QString::fromUtf8(P::kCaption), P::kCaptionSize,
                                                Theme::textTertiary(), this));
    // Both captions show or hide together, whenever the model lists any hook caption.
    for (const char* caption : {P::kHooksCaption, P::kBatteryCaption}) {
        auto* label = SettingsRows::wrappedText(QString::fromUtf8(caption), P::kCaptionSize,
                                                Theme::textTertiary(), this);
        label->hide();
        m_hookCaptions.push_back(label);
        rows()->addWidget(label);
    }
    m_agents = new SwitchToggle(QString::fromUtf8(P::kAgentsSwitch), this);
    // Hidden until the model says the agents switch is shown.
    m_agents->hide();
    connect(m_agents, &QAbstractButton::clicked, this,
            [this] { this->screen().actions().setShowAgentsInApp(!m_model.showAgentsInApp); });
    rows()->addWidget(m_agents);
}

void ActivitySection::setInputs(const PopoverScreenInputs& inputs) {
    m_model = P::model(inputs.settings, inputs.activityHookError);
    m_activity->setChecked(m_model.activityOn);
    // The first change after the switch was pressed carries its outcome: a failure is told where the user
    // looks. A failure already there when the screen opened is only shown.
    const QString error = QString::fromStdString(m_model.error.value_or(std::string()));
    // exchange clears the flag on every call, so only the first inputs after a press can tell;
    // e.g. a press followed by inputs without an error spends the flag and hides the line.
    if (std::exchange(m_tellError, false) && m_model.error) {
        ResultLine::tell(m_error, error, {m_activity});
    } else {
        SettingsRows::setText(m_error, error);
        m_error->setVisible(m_model.error.has_value());
    }
    for (QLabel* caption : m_hookCaptions)
        caption->setVisible(!m_model.hookCaptions.empty());
    m_agents->setChecked(m_model.showAgentsInApp);
    m_agents->setVisible(m_model.agentsSwitchShown);
}

} // namespace lumetra
