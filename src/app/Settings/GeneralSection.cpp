/*
 * Builds the General card's rows and keeps them in step with the published settings. Each control
 * sends its edit through the screen's actions. The new value is the negation of the model stored
 * by the last setInputs, not the control's own checked state. setInputs then rebuilds that model
 * and sets every control from it, so a click only asks for a change, and the control shows it once
 * the state publishes it back.
 */
#include "app/Settings/GeneralSection.h"

#include "app/Kit/Stepper.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"
#include "core/App/SettingsEdits.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace P = GeneralSectionPresenter;

namespace {

constexpr double kBudgetFontSize = 12;

} // namespace

GeneralSection::GeneralSection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    // Each caption is added straight after its control, so it sits under it as that control's
    // note; the start-at-login switch gets none.
    const auto caption = [this](const char* text) {
        rows()->addWidget(SettingsRows::caption(QString::fromUtf8(text), QFont::Normal, this));
    };
    m_currency = new SwitchToggle(QString::fromUtf8(P::kCurrency), this);
    // Before the first setInputs, m_model is default-constructed, so a click negates that default
    // value.
    connect(m_currency, &QAbstractButton::clicked, this, [this] {
        this->screen().actions().changeSettings(SettingsEdits::currencyGBP(!m_model.currencyGBP));
    });
    rows()->addWidget(m_currency);
    caption(P::kCurrencyCaption);

    m_spendTracking = new SwitchToggle(QString::fromUtf8(P::kSpendTracking), this);
    connect(m_spendTracking, &QAbstractButton::clicked, this, [this] {
        this->screen().actions().changeSettings(SettingsEdits::showSpendTracking(!m_model.showSpendTracking));
    });
    rows()->addWidget(m_spendTracking);
    caption(P::kSpendTrackingCaption);

    m_budget = new Stepper(this);
    // The stepper reports the value it asks for, and that value is passed on unchanged as the
    // extra-usage budget edit.
    connect(m_budget, &Stepper::stepRequested, this, [this](int value) {
        this->screen().actions().changeSettings(SettingsEdits::extraUsageBudget(value));
    });
    rows()->addWidget(m_budget);
    caption(P::kBudgetCaption);

    m_startAtLogin = new SwitchToggle(QString::fromUtf8(P::kStartAtLogin), this);
    connect(m_startAtLogin, &QAbstractButton::clicked, this,
            [this] { this->screen().actions().setStartAtLogin(!m_model.startAtLogin); });
    rows()->addWidget(m_startAtLogin);
}

void GeneralSection::setInputs(const PopoverScreenInputs& inputs) {
    m_model = P::model(inputs.settings, inputs.loginItemEnabled);
    m_currency->setChecked(m_model.currencyGBP);
    m_spendTracking->setChecked(m_model.showSpendTracking);
    m_budget->setLabel(QString::fromStdString(m_model.budgetLabel), Theme::font(kBudgetFontSize),
                       Theme::textPrimary());
    m_budget->setModel(m_model.budget);
    m_startAtLogin->setChecked(m_model.startAtLogin);
}

} // namespace lumetra
