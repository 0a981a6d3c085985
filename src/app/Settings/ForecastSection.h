#pragma once

#include "app/Settings/SettingsSection.h"
#include "core/Presenters/ForecastSectionPresenter.h"

#include <vector>

namespace lumetra {

class Picker;

// The Forecast card: the "Default basis" picker. Only a choice of the user's is written; showing the
// stored basis writes nothing.
class ForecastSection final : public SettingsSection {
    Q_OBJECT
public:
    ForecastSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;

    Picker* basisPicker() const { return m_picker; }

private:
    std::vector<BasisPickerItem> m_items;
    Picker* m_picker;
};

} // namespace lumetra
