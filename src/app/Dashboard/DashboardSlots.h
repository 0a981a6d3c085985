#pragma once

#include "core/Models/SettingsModels.h"

#include "app/Kit/BoundAction.h"

#include <QWidget>

namespace lumetra {

// Where the dashboard's cards come from. Each factory makes a fresh widget for the dashboard to own, or
// returns null when it has nothing to show.
struct DashboardSlots {
    BoundAction<QWidget*()> agentsCard;
    // A quota card for a provider, or the Antigravity card.
    BoundAction<QWidget*(DisplayProvider)> providerCard;
    BoundAction<QWidget*(DashboardSection)> section;

    // Stand-ins for checks of the popover's shell without a state: a card naming each provider, and
    // nothing for the rest. The application's cards come from `DashboardCards`.
    static DashboardSlots placeholders();
};

} // namespace lumetra
