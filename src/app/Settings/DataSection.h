#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/Presenters/DataSectionPresenter.h"

#include <cstdint>

class QAbstractButton;
class QLabel;

namespace lumetra {

class Disclosure;
class SmallButton;
class SwitchToggle;

// The Data card: the demo-mode switch and its caption; outside demo mode the CSV export, then under
// "Advanced" (closed on each showing) the history reset and the retention note. Each failure line shows
// under its button while the screen's flag for it is on.
class DataSection final : public SettingsSection {
    Q_OBJECT
public:
    DataSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;
    void screenStateChanged() override;

    SwitchToggle* demoSwitch() const { return m_demo; }
    SmallButton* exportButton() const { return m_export; }
    QAbstractButton* advancedButton() const;
    SmallButton* resetButton() const { return m_reset; }
    QLabel* exportFailure() const { return m_exportFailure; }
    // Where the last export went, with its "Copy path" button; hidden before an export and after one failed.
    QLabel* exported() const { return m_exported; }
    SmallButton* copyPathButton() const { return m_copyPath; }
    QLabel* resetFailure() const { return m_resetFailure; }
    QLabel* retention() const { return m_retention; }
    Disclosure* advanced() const { return m_advanced; }

private:
    void show(const DataSectionModel& model);
    // Tells the outcome of an export that has not been told yet, or whose file manager's answer came in.
    void tellExport(const DataSectionModel& model);
    void tellReset(const DataSectionModel& model);

    AppSettings m_settings;
    DataSectionModel m_model;
    SwitchToggle* m_demo;
    QWidget* m_live;
    SmallButton* m_export;
    QLabel* m_exportFailure;
    QWidget* m_exportedRow;
    QLabel* m_exported;
    SmallButton* m_copyPath;
    // The export whose outcome was told last.
    // The export and the reset whose outcome was told last.
    std::uint64_t m_toldExport = 0;
    std::uint64_t m_toldReset = 0;
    Disclosure* m_advanced;
    SmallButton* m_reset;
    QLabel* m_resetFailure;
    QLabel* m_retention;
};

} // namespace lumetra
