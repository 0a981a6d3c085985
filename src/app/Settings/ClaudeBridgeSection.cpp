/*
 * Builds the Claude bridge card: a status pill, a row of install, repair and uninstall buttons,
 * and a line for the last button's message. The pill is read from the status action when the card
 * is built and again after each button; setInputs leaves the card as it is.
 */
#include "app/Settings/ClaudeBridgeSection.h"

#include "app/Kit/ResultLine.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/StatusPill.h"
#include "app/Kit/Theme.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"
#include "core/Presenters/ClaudeBridgeSectionPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace P = ClaudeBridgeSectionPresenter;

ClaudeBridgeSection::ClaudeBridgeSection(SettingsScreen& screen, QWidget* parent)
    : SettingsSection(screen, parent) {
    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(P::kPillRowSpacing);
    m_pill = new StatusPill({}, this);
    pillRow->addWidget(m_pill);
    pillRow->addStretch(1);
    rows()->addLayout(pillRow);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(P::kButtonSpacing);
    const SettingsActions& actions = screen.actions();
    // Paired by index with the titles; each lambda keeps a pointer into the screen's actions, so
    // the screen must outlive this card.
    const BoundAction<std::string()>* runs[] = {&actions.installClaudeBridge, &actions.repairClaudeBridge,
                                                &actions.uninstallClaudeBridge};
    const char* titles[] = {P::kInstall, P::kRepair, P::kUninstall};
    for (std::size_t i = 0; i < std::size(titles); ++i) {
        auto* button = new SmallButton(QString::fromUtf8(titles[i]), this);
        connect(button, &QAbstractButton::clicked, this, [this, run = runs[i]] { showMessage((*run)()); });
        m_buttons.push_back(button);
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    rows()->addLayout(buttonRow);

    m_message = SettingsRows::resultLine(P::kMessageSize, Theme::textSecondary(), this);
    rows()->addWidget(m_message);
    readStatus();
}

void ClaudeBridgeSection::readStatus() {
    // The presenter turns the freshly read bridge status into what the pill shows.
    m_pill->setModel(P::pill(screen().actions().claudeBridgeStatus()));
}

void ClaudeBridgeSection::showMessage(std::string message) {
    m_bridgeMessage = std::move(message);
    // Reads the status again so the pill shows what the button changed before the message is told.
    readStatus();
    // Under the row of buttons, one of which was pressed: in view with them.
    ResultLine::tell(m_message, QString::fromStdString(*m_bridgeMessage),
                     std::vector<QWidget*>(m_buttons.begin(), m_buttons.end()));
}

} // namespace lumetra
