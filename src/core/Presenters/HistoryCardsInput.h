#pragma once

#include "core/Forecasting/UsageHistoryQueries.h"
#include "core/Models/SettingsModels.h"
#include "core/Presenters/HistoryLabels.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumetra {

// What the trends and daily-usage cards read of the local usage history: every journal-wide figure,
// worked out once per published change so that painting never queries the history.
struct HistoryCardsInput {
    struct ProviderFigures {
        std::vector<UsageHistoryQueries::DayTokens> days; // the last seven, oldest first
        double averageDailyTokens = 0;
        std::string spendThisWeek;
        HistoryLabels::WeekTrend trend;

        bool operator==(const ProviderFigures&) const = default;
    };

    std::vector<DisplayProvider> dashboardProviders;
    // The dashboard's quota providers with tokens on one of the last seven days.
    std::set<Provider> historyProviders;
    std::map<Provider, ProviderFigures> figures; // of the history providers
    bool showSpendTracking = false;
    bool demoMode = false;
    std::string spendToday;
    std::string spendLast30Days;
    std::optional<std::string> peakWindow; // "14:00–18:00"

    // The figures of a dashboard entry whose quota provider has local history; none otherwise.
    const ProviderFigures* figuresOf(DisplayProvider entry) const;

    bool operator==(const HistoryCardsInput&) const = default;
};

} // namespace lumetra
