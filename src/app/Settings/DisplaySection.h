#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/App/SettingsEdits.h"
#include "core/Presenters/DisplaySectionPresenter.h"

#include <vector>

class QGridLayout;
class QLabel;

namespace lumetra {

class DashboardContent;
class Disclosure;
class MenuBarPreviewView;
class Picker;
class SwitchToggle;

// The Display card: where each provider's quota shows, the live menu-bar preview and its options, the
// dashboard's sections and a live copy of the dashboard that cannot be clicked, and the remaining/used
// switch. Every control writes its preference at once; the card follows the state that comes back.
class DisplaySection final : public SettingsSection {
    Q_OBJECT
public:
    DisplaySection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;

    // The grid's boxes per provider row: dashboard, then menu bar.
    const std::vector<std::pair<SwitchToggle*, SwitchToggle*>>& gridBoxes() const { return m_gridBoxes; }
    QLabel* gridHint() const { return m_gridHint; }
    SwitchToggle* partnerModels() const { return m_partner; }
    MenuBarPreviewView* preview() const { return m_preview; }
    QLabel* menuBarHint() const { return m_menuBarHint; }
    Disclosure* optionsGroup() const { return m_optionsGroup; }
    Picker* modePicker() const { return m_mode; }
    QLabel* modeDescription() const { return m_description; }
    Picker* windowPicker() const { return m_window; }
    Picker* providerPicker() const { return m_provider; }
    QLabel* antigravityNote() const { return m_note; }
    Disclosure* sectionsGroup() const { return m_sectionsGroup; }
    const std::vector<SwitchToggle*>& sectionBoxes() const { return m_sectionBoxes; }
    Disclosure* dashboardGroup() const { return m_dashboardGroup; }
    // Made when its group first opens.
    DashboardContent* dashboardPreview() const { return m_dashboard; }
    SwitchToggle* showRemaining() const { return m_showRemaining; }

private:
    void buildGrid(const DisplaySectionPresenter::Model& model);
    void makeDashboardPreview(QVBoxLayout* rows);
    void change(const SettingsEdit& edit) const;

    PopoverScreenInputs m_inputs;
    DisplaySectionPresenter::Model m_model;
    DisplaySectionPresenter::MenuBarOptions m_options;

    QLabel* m_gridHint;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    std::vector<DisplayProvider> m_gridProviders;
    std::vector<std::pair<SwitchToggle*, SwitchToggle*>> m_gridBoxes;
    SwitchToggle* m_partner;
    MenuBarPreviewView* m_preview;
    QLabel* m_menuBarHint;
    Disclosure* m_optionsGroup;
    Picker* m_mode;
    QLabel* m_description;
    Picker* m_window;
    Picker* m_provider;
    QLabel* m_note;
    Disclosure* m_sectionsGroup;
    std::vector<SwitchToggle*> m_sectionBoxes;
    Disclosure* m_dashboardGroup;
    DashboardContent* m_dashboard = nullptr;
    SwitchToggle* m_showRemaining;
};

} // namespace lumetra
