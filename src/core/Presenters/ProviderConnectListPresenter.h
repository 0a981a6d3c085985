#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Presenters/RgbaColour.h"
#include "core/Providers/Antigravity/AntigravityUsage.h"
#include "core/Providers/ProviderConnection.h"
#include "core/Providers/ProviderHealth.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// What the connection list draws: one row per provider, its name above one status line.
struct ProviderConnectRow {
    std::string name;
    std::string status;
    RgbaColour statusColour;

    bool operator==(const ProviderConnectRow&) const = default;
};

namespace ProviderConnectListPresenter {

// The application state's published values the list reads.
struct Inputs {
    std::vector<Provider> providers; // in the order to show
    std::map<Provider, ProviderConnection> connections;
    std::map<Provider, ProviderHealth> health;
    const SnapshotList* snapshots = nullptr;
    bool demoMode = false;
    std::map<Provider, std::string> quotaUnavailableReasons;
    // The Antigravity row, present only while Antigravity is tracked: its reading and the freshness
    // evaluated now.
    bool antigravityTracked = false;
    AntigravityUsage antigravityUsage = AntigravityUsage::loading();
    std::string antigravityFreshness;
};

// The rows in order: the given providers, then Google Antigravity when tracked.
std::vector<ProviderConnectRow> rows(const Inputs& inputs);

} // namespace ProviderConnectListPresenter

} // namespace lumetra
