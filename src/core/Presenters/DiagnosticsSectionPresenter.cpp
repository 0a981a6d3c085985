/*
 * Turns provider health records into one Diagnostics row per enabled provider, in the enabled
 * order, plus the time of the last refresh.
 */
#include "core/Presenters/DiagnosticsSectionPresenter.h"

#include "core/Utilities/TimeFormatting.h"

namespace lumetra::DiagnosticsSectionPresenter {

DiagnosticsSectionModel model(const std::vector<Provider>& enabled,
                              const std::map<Provider, ProviderHealth>& health,
                              const std::optional<Date>& lastRefresh, const std::string& timeZone) {
    DiagnosticsSectionModel model;
    for (Provider provider : enabled) {
        const auto found = health.find(provider);
        // Enabled providers without a health record get no row.
        if (found == health.end())
            continue;
        std::string line = rawString(found->second.state);
        // Example: state "ok" with detail "2 accounts" reads "ok · 2 accounts".
        if (!found->second.detail.empty())
            line += " \u00b7 " + found->second.detail;
        model.rows.push_back({name(displayProvider(provider)), std::move(line)});
    }
    // An empty time zone falls back to the host's.
    if (lastRefresh)
        model.lastUpdate =
            "Last update: " +
            TimeFormatting::clock(lastRefresh, timeZone.empty() ? TimeFormatting::hostTimeZone() : timeZone);
    return model;
}

} // namespace lumetra::DiagnosticsSectionPresenter
