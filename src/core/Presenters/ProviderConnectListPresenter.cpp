/*
 * Builds the connection list's rows in order: each listed provider's status comes from
 * ProviderConnectionPresentation and is drawn green when ready, then, while tracked, an
 * Antigravity row built from its usage or its reading freshness.
 */
#include "core/Presenters/ProviderConnectListPresenter.h"

#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderConnectionPresentation.h"
#include "core/Presenters/StatusPillPresenter.h"

namespace lumetra::ProviderConnectListPresenter {

namespace {

// The value is returned in an optional, so a missing key becomes nullopt for the presentation's
// optional parameters.
template <typename Value>
std::optional<Value> entry(const std::map<Provider, Value>& map, Provider provider) {
    auto it = map.find(provider);
    return it == map.end() ? std::nullopt : std::optional<Value>(it->second);
}

} // namespace

std::vector<ProviderConnectRow> rows(const Inputs& inputs) {
    // A null snapshot pointer is read as an empty list, so no provider counts as having a reading.
    static const SnapshotList none;
    const auto& snapshots = inputs.snapshots ? *inputs.snapshots : none;
    std::vector<ProviderConnectRow> rows;
    for (Provider provider : inputs.providers) {
        auto status = ProviderConnectionPresentation::resolve(
            provider, entry(inputs.connections, provider), entry(inputs.health, provider), snapshots,
            inputs.demoMode, entry(inputs.quotaUnavailableReasons, provider));
        rows.push_back({name(displayProvider(provider)), std::move(status.text),
                        status.ready ? Palette::safeText : Palette::textSecondary});
    }
    if (inputs.antigravityTracked) {
        const std::string title = name(DisplayProvider::antigravity);
        // An unavailable reading shows its own message in secondary grey; otherwise the freshness
        // label, with "CLI" as its source word, supplies both text and colour.
        if (inputs.antigravityUsage.kind() == AntigravityUsage::Kind::unavailable) {
            rows.push_back({title, inputs.antigravityUsage.message(), Palette::textSecondary});
        } else {
            auto label = StatusPillPresenter::readingLabel(inputs.antigravityFreshness, "CLI");
            rows.push_back({title, std::move(label.text), label.color});
        }
    }
    return rows;
}

} // namespace lumetra::ProviderConnectListPresenter
