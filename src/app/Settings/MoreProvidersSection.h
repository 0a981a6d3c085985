#pragma once

#include "app/Settings/SettingsSection.h"

namespace lumetra {

// The More providers card: the tools announced but not yet read, one row each. Nothing here acts.
class MoreProvidersSection final : public SettingsSection {
    Q_OBJECT
public:
    MoreProvidersSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs&) override {}
};

} // namespace lumetra
