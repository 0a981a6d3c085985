/*
 * Builds the Notifications card and redraws it from the presenter's model. The constructor makes
 * every control once, and puts all options in one container that stays hidden until alerts are on.
 * present computes the model from the stored inputs, the screen's notification permission and a
 * time zone, then sets every control from it. present runs on each setInputs and on each screen
 * state change. So a permission answer that arrives later redraws the card from the same stored
 * inputs. Each control's edit negates the model's value, not the control's own checked state.
 */
#include "app/Settings/NotificationsSection.h"

#include "app/Kit/MenuClosing.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/Stepper.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/TextButton.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Settings/SettingsSectionCard.h"
#include "core/App/SettingsEdits.h"
#include "core/Utilities/TimeFormatting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QVBoxLayout>

namespace lumetra {

namespace P = NotificationsSectionPresenter;

namespace {

constexpr double kRowFontSize = 11;

// Recolours a label through its palette's WindowText role; used for the blocked warning and the
// snooze text.
void setColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

NotificationsSection::NotificationsSection(SettingsScreen& screen, QWidget* parent)
    : SettingsSection(screen, parent) {
    m_alerts = new SwitchToggle(QString::fromUtf8(P::kEnableAlerts), this);
    connect(m_alerts, &QAbstractButton::clicked, this,
            [this] { this->screen().actions().setNotificationsEnabled(!m_model.alertsOn); });
    rows()->addWidget(m_alerts);

    // m_options holds everything below the main switch, so present's single setVisible shows or
    // hides all of it together.
    m_options = new QWidget(this);
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(SettingsSectionCard::kRowSpacing);
    rows()->addWidget(m_options);

    m_reset = new SwitchToggle(QString::fromUtf8(P::kNotifyOnReset), m_options);
    connect(m_reset, &QAbstractButton::clicked, this,
            [this] { this->screen().actions().setNotifyOnReset(!m_model.notifyOnReset); });
    options->addWidget(m_reset);
    options->addWidget(SettingsRows::caption(QString::fromUtf8(P::kResetCaption), QFont::Normal, m_options));

    m_blocked = SettingsRows::caption(QString::fromUtf8(P::kBlockedWarning), QFont::Normal, m_options);
    setColour(m_blocked, Theme::watchText());
    options->addWidget(m_blocked);

    m_usageWarnings = new SwitchToggle(QString::fromUtf8(P::kUsageWarnings), m_options);
    connect(m_usageWarnings, &QAbstractButton::clicked, this, [this] {
        this->screen().actions().changeSettings(SettingsEdits::notifyUsageWarnings(!m_model.usageWarningsOn));
    });
    options->addWidget(m_usageWarnings);

    // The three threshold rows: label, value and a stepper named by the label.
    m_thresholdRows = new QWidget(m_options);
    auto* thresholds = new QVBoxLayout(m_thresholdRows);
    thresholds->setContentsMargins(0, 0, 0, 0);
    thresholds->setSpacing(SettingsSectionCard::kRowSpacing);
    // The threshold rows are made once, from a model built with alerts and usage warnings switched
    // on, no permission, a zero date and UTC. That model's threshold list fixes how many labels
    // and steppers exist.
    AppSettings shown;
    shown.notificationsEnabled = shown.notifyUsageWarnings = true;
    const auto initial = P::model(shown, std::nullopt, Date{}, "UTC");
    for (std::size_t i = 0; i < initial.thresholds.size(); ++i) {
        const ThresholdRowModel& row = initial.thresholds[i];
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        const QString label = QString::fromStdString(row.label);
        line->addWidget(
            themedLabel(label, Theme::font(kRowFontSize), Theme::textSecondary(), m_thresholdRows));
        line->addStretch(1);
        auto* value = themedLabel(QString(), Theme::font(kRowFontSize, QFont::Medium, true),
                                  Theme::textPrimary(), m_thresholdRows);
        m_thresholdValues.push_back(value);
        line->addWidget(value);
        auto* stepper = new Stepper(m_thresholdRows);
        stepper->setAccessibleName(label);
        // Each stepper captures its own row's field, so a step edits just that threshold, with the
        // value the stepper asks for.
        connect(stepper, &Stepper::stepRequested, this, [this, field = row.field](int stepped) {
            this->screen().actions().changeSettings(SettingsEdits::notificationThreshold(field, stepped));
        });
        m_steppers.push_back(stepper);
        line->addWidget(stepper);
        thresholds->addLayout(line);
    }
    options->addWidget(m_thresholdRows);

    // The snooze row, in its snoozed or its free form.
    auto* snooze = new QHBoxLayout;
    snooze->setContentsMargins(0, 0, 0, 0);
    m_snoozeText = themedLabel(QString(), Theme::font(kRowFontSize), Theme::textSecondary(), m_options);
    snooze->addWidget(m_snoozeText);
    snooze->addStretch(1);
    m_resume = new SmallButton(QString::fromUtf8(P::kResume), m_options);
    connect(m_resume, &QAbstractButton::clicked, this,
            [this] { this->screen().actions().changeSettings(SettingsEdits::clearSnooze()); });
    snooze->addWidget(m_resume);
    m_snoozeButton = new TextButton(QString::fromUtf8(P::kSnoozeMenu), Theme::font(kRowFontSize),
                                    Theme::textPrimary(), m_options);
    m_snoozeMenu = new QMenu(m_snoozeButton);
    MenuClosing::closeWhenChosen(m_snoozeMenu);
    // An item with a duration snoozes for that long; an item without one snoozes until tomorrow.
    for (const SnoozeMenuItem& item : P::snoozeItems()) {
        QAction* action = m_snoozeMenu->addAction(QString::fromStdString(item.title));
        connect(action, &QAction::triggered, this, [this, duration = item.duration] {
            if (duration)
                this->screen().actions().snooze(*duration);
            else
                this->screen().actions().snoozeUntilTomorrow();
        });
    }
    // Pops the menu just below the button, mapping the button's bottom-left corner to global
    // coordinates.
    connect(m_snoozeButton, &QAbstractButton::clicked, this, [this] {
        m_snoozeMenu->popup(m_snoozeButton->mapToGlobal(QPoint(0, m_snoozeButton->height())));
    });
    snooze->addWidget(m_snoozeButton);
    options->addLayout(snooze);

    options->addWidget(SettingsRows::caption(QString::fromUtf8(P::kDemoCaption), QFont::Normal, m_options));
    // Stays hidden until a present finds alerts on.
    m_options->hide();
}

void NotificationsSection::setInputs(const PopoverScreenInputs& inputs) {
    m_inputs = inputs;
    present();
}

void NotificationsSection::screenStateChanged() {
    present();
}

void NotificationsSection::present() {
    m_model = P::model(m_inputs.settings, screen().flags().notificationPermission(), m_inputs.now,
                       m_inputs.timeZone.empty() ? TimeFormatting::hostTimeZone() : m_inputs.timeZone);
    m_alerts->setChecked(m_model.alertsOn);
    m_options->setVisible(m_model.alertsOn);
    m_reset->setChecked(m_model.notifyOnReset);
    m_blocked->setVisible(m_model.showBlockedWarning);
    m_usageWarnings->setChecked(m_model.usageWarningsOn);
    // The threshold block shows only when the model lists thresholds; its rows keep their last
    // texts while hidden.
    m_thresholdRows->setVisible(!m_model.thresholds.empty());
    // The loop stops at the shorter of the model's thresholds and the steppers built at
    // construction. For example, with three steppers and a model of two thresholds, rows 0 and 1
    // are updated and row 2 keeps its old text.
    for (std::size_t i = 0; i < m_model.thresholds.size() && i < m_steppers.size(); ++i) {
        const QString value = QString::fromStdString(m_model.thresholds[i].valueText);
        m_thresholdValues[i]->setText(value);
        m_thresholdValues[i]->setAccessibleName(value);
        m_steppers[i]->setModel(m_model.thresholds[i].stepper);
    }
    const QString snoozeText = QString::fromStdString(m_model.snoozeText);
    m_snoozeText->setText(snoozeText);
    m_snoozeText->setAccessibleName(snoozeText);
    // Snoozed: the text turns the watch colour and Resume shows. Free: the text is secondary and
    // the snooze menu button shows. Exactly one of the two buttons is visible.
    setColour(m_snoozeText, m_model.snoozed ? Theme::watchText() : Theme::textSecondary());
    m_resume->setVisible(m_model.snoozed);
    m_snoozeButton->setVisible(!m_model.snoozed);
}

} // namespace lumetra
