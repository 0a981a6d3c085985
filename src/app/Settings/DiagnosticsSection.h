#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/Presenters/DiagnosticsSectionPresenter.h"

class QLabel;
class QVBoxLayout;

namespace lumetra {

class SmallButton;

// The Diagnostics card: each enabled provider's health, the time of the last refresh, and the button that
// copies the redacted report.
class DiagnosticsSection final : public SettingsSection {
    Q_OBJECT
public:
    DiagnosticsSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;

    const DiagnosticsSectionModel& model() const { return m_model; }
    QLabel* lastUpdate() const { return m_lastUpdate; }
    SmallButton* copyButton() const { return m_copy; }

private:
    DiagnosticsSectionModel m_model;
    QWidget* m_providers;
    QVBoxLayout* m_providerRows;
    QLabel* m_lastUpdate;
    SmallButton* m_copy;
};

} // namespace lumetra
