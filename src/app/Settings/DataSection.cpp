/*
 * Builds the Data card: a demo-mode switch, and a history block with export, copy-path and, under
 * a disclosure, reset, shown only when the model allows history controls. Every state change goes
 * through show, which takes a model built from the stored settings, the screen's flags and the
 * home path; it is called from the constructor, setInputs and screenStateChanged. show compares
 * the screen's export and reset counters against the last ones told, so each outcome is announced
 * through ResultLine once, and then sets which lines are visible.
 */
#include "app/Settings/DataSection.h"

#include "app/Kit/Disclosure.h"
#include "app/Kit/ResultLine.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/SwitchToggle.h"
#include "app/Kit/Theme.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Settings/SettingsSectionCard.h"
#include "core/Platform/Paths.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace lumetra {

namespace {

namespace P = DataSectionPresenter;

// Point size shared by the failure lines and the exported-path line.
constexpr double kCaptionSize = 10;

QLabel* failureLine(const char* text, QWidget* parent) {
    auto* line = SettingsRows::resultLine(kCaptionSize, Theme::standardRed(), parent);
    SettingsRows::setText(line, QString::fromUtf8(text));
    return line;
}

// A flush column with the card's row spacing, for the nested history blocks.
QVBoxLayout* column(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SettingsSectionCard::kRowSpacing);
    return layout;
}

} // namespace

DataSection::DataSection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    m_demo = new SwitchToggle(QString::fromUtf8(P::kDemoMode), this);
    connect(m_demo, &QAbstractButton::clicked, this,
            [this] { this->screen().actions().setDemoMode(!m_model.demoMode); });
    rows()->addWidget(m_demo);
    rows()->addWidget(SettingsRows::caption(QString::fromUtf8(P::kDemoCaption), QFont::Normal, this));

    m_live = new QWidget(this);
    QVBoxLayout* live = column(m_live);
    m_export = new SmallButton(QString::fromUtf8(P::kExport));
    connect(m_export, &QAbstractButton::clicked, this, [this] { this->screen().exportHistory(); });
    live->addWidget(SettingsRows::buttonRow(m_export, m_live));
    m_exportFailure = failureLine(P::kExportFailed, m_live);
    live->addWidget(m_exportFailure);
    // Where the file went, and a way to take its path elsewhere: the file manager may not have shown it.
    m_exportedRow = new QWidget(m_live);
    QVBoxLayout* exported = column(m_exportedRow);
    m_exported = SettingsRows::resultLine(kCaptionSize, Theme::textSecondary(), m_exportedRow);
    m_exported->setTextInteractionFlags(Qt::TextSelectableByMouse);
    exported->addWidget(m_exported);
    m_copyPath = new SmallButton(QString::fromUtf8(P::kCopyPath));
    connect(m_copyPath, &QAbstractButton::clicked, this,
            [this] { this->screen().actions().copyText(m_model.exportedPath); });
    exported->addWidget(SettingsRows::buttonRow(m_copyPath, m_exportedRow));
    m_exportedRow->hide();
    live->addWidget(m_exportedRow);

    // Closed on each showing: the screen is built anew each time settings open.
    m_advanced = new Disclosure(QString::fromUtf8(P::kAdvanced), m_live);
    QVBoxLayout* advanced = m_advanced->content();
    m_reset = new SmallButton(QString::fromUtf8(P::kReset));
    connect(m_reset, &QAbstractButton::clicked, this, [this] { this->screen().requestHistoryReset(); });
    advanced->addWidget(SettingsRows::buttonRow(m_reset, m_advanced));
    m_resetFailure = failureLine(P::kResetFailed, m_advanced);
    advanced->addWidget(m_resetFailure);
    m_retention = SettingsRows::caption({}, QFont::Normal, m_advanced);
    advanced->addWidget(m_retention);
    live->addWidget(m_advanced);
    rows()->addWidget(m_live);

    // The first paint uses default settings until setInputs supplies real ones.
    show(P::model(m_settings, screen.flags(), Paths::home()));
}

QAbstractButton* DataSection::advancedButton() const {
    return m_advanced->header();
}

void DataSection::setInputs(const PopoverScreenInputs& inputs) {
    m_settings = inputs.settings;
    show(P::model(m_settings, screen().flags(), Paths::home()));
}

void DataSection::screenStateChanged() {
    show(P::model(m_settings, screen().flags(), Paths::home()));
}

void DataSection::show(const DataSectionModel& model) {
    // Keeps the previous model so that a changed export path can be detected below.
    const DataSectionModel before = std::exchange(m_model, model);
    m_demo->setChecked(model.demoMode);
    m_live->setVisible(model.showsHistoryControls);
    // Told before the lines are shown below, so that a reader hears each outcome once: a new export once
    // its line is whole (the file manager answered), or the file manager's late answer to it.
    const bool newExport = screen().flags().exportNumber() != m_toldExport;
    // Both before and after carry a path but the paths differ, so the same export has a new
    // outcome to tell.
    const bool answeredLate = model.exported && before.exported && model.exported != before.exported;
    // An export still waiting, with neither a path nor a failure, is not told and m_toldExport
    // stays behind, so it is told on the show that brings its outcome. Example: counter 3, told 2,
    // path present: told now, told becomes 3, and the next show with the same path stays silent.
    if ((newExport && (model.exported || model.showsExportFailure)) || answeredLate)
        tellExport(model);
    // Any new reset is marked told in tellReset, even when it did not fail.
    if (screen().flags().resetNumber() != m_toldReset)
        tellReset(model);
    m_exportFailure->setVisible(model.showsExportFailure);
    m_exportedRow->setVisible(model.exported.has_value());
    m_resetFailure->setVisible(model.showsResetFailure);
    SettingsRows::setText(m_retention, QString::fromStdString(model.retention));
}

void DataSection::tellExport(const DataSectionModel& model) {
    m_toldExport = screen().flags().exportNumber();
    if (model.exported) {
        m_exportFailure->hide();
        m_exportedRow->show();
        // Announces the path and offers the copy-path button as the focus target.
        ResultLine::tell(m_exported, QString::fromStdString(*model.exported), {m_copyPath});
    } else if (model.showsExportFailure) {
        m_exportedRow->hide();
        ResultLine::tell(m_exportFailure, QString::fromUtf8(P::kExportFailed), {m_export});
    }
}

void DataSection::tellReset(const DataSectionModel& model) {
    m_toldReset = screen().flags().resetNumber();
    // The focus comes back to "Reset history": the line shows under it, in view with it.
    if (model.showsResetFailure)
        ResultLine::tell(m_resetFailure, QString::fromUtf8(P::kResetFailed), {m_reset});
}

} // namespace lumetra
