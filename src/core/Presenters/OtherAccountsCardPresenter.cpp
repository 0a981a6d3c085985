/*
 * Builds the card of remembered other accounts. Each account whose provider is on the dashboard
 * becomes a row, its windows sorted five-hour, seven-day, weekly, then the rest, and each window
 * turned into a row with percentage, bar, colours and reset text. The reset text follows
 * window.resetState(now): an expected reset shows clock and countdown, while elapsed and unknown
 * ones ask the user to sign in. No qualifying accounts gives none, so the card can be left out.
 */
#include "core/Presenters/OtherAccountsCardPresenter.h"

#include "core/Models/UsageSnapshot.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/ProviderLook.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>

namespace lumetra::OtherAccountsCardPresenter {

namespace {

// Monthly and unknown windows share the last place.
int windowOrder(WindowKind kind) {
    switch (kind) {
    case WindowKind::fiveHour:
        return 0;
    case WindowKind::sevenDay:
        return 1;
    case WindowKind::weekly:
        return 2;
    case WindowKind::monthly:
    case WindowKind::unknown:
        return 3;
    }
    // Reached only for a value outside the listed enumerators, which then sorts last.
    return 3;
}

OtherAccountWindowRow windowRow(const RememberedWindow& window, Date now, const std::string& timeZone) {
    OtherAccountWindowRow row;
    row.kind = window.windowKind;
    row.label = windowKindLabel(window.windowKind);
    row.percent = NumberFormatting::percent(window.usedPercent);
    // Depletion sets the colours of the text and the bar, and on an expected reset also the
    // warning icon and title.
    row.depleted = window.usedPercent >= kDepletedPercent;
    row.color = row.depleted ? Palette::limitedText : Palette::accent;
    row.barColor = row.depleted ? Palette::limitedFill : Palette::accent;
    // The bar is clamped to 0 through 1: -5 gives 0, 42 gives 0.42, 130 gives 1.
    row.barFraction = window.usedPercent <= 0 ? 0 : std::min(window.usedPercent, 100.0) / 100;

    const RememberedResetState state = window.resetState(now);
    row.resetState = state.kind;
    switch (state.kind) {
    case RememberedResetState::Kind::expected: {
        // resetAt is dereferenced unchecked, relying on an expected state coming only from a
        // window with a reset time.
        const Date reset = *window.resetAt;
        row.warningIcon = row.depleted;
        row.resetTitle = row.depleted ? "Depleted at last reading" : "Last known usage";
        row.resetTitleColor = row.depleted ? row.color : Palette::textSecondary;
        row.resetDetail = TimeFormatting::clockWithDay(reset, now, timeZone) + " (" +
                          TimeFormatting::countdown(Seconds(reset - now)) + ")";
        break;
    }
    case RememberedResetState::Kind::elapsed:
        row.resetTitle = "Expected reset time passed";
        row.resetTitleColor = Palette::watchText;
        row.resetDetail = "Sign in to confirm current availability.";
        break;
    case RememberedResetState::Kind::unknown:
        row.resetTitle = "Expected reset time unknown";
        row.resetTitleColor = Palette::textSecondary;
        row.resetDetail = "Sign in to refresh usage.";
        break;
    }
    return row;
}

} // namespace

std::optional<OtherAccountsCardModel> present(const std::vector<RememberedAccount>& accounts,
                                              const std::vector<DisplayProvider>& dashboardProviders,
                                              Date now, const std::string& timeZone) {
    OtherAccountsCardModel model;
    for (const auto& account : accounts) {
        // Accounts are filtered by display provider, so an account whose provider is missing from
        // the dashboard list is left out.
        const DisplayProvider shownAs = displayProvider(account.provider);
        if (std::find(dashboardProviders.begin(), dashboardProviders.end(), shownAs) ==
            dashboardProviders.end())
            continue;
        OtherAccountRow row;
        row.id = account.id();
        row.providerName = ProviderLook::of(account.provider).name;
        row.label = account.label;
        // A copy is sorted so the account's own window order stays untouched; stable_sort keeps
        // monthly and unknown windows in their stored order.
        std::vector<RememberedWindow> windows = account.windows;
        std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
            return windowOrder(a.windowKind) < windowOrder(b.windowKind);
        });
        for (const auto& window : windows)
            row.windows.push_back(windowRow(window, now, timeZone));
        model.accounts.push_back(std::move(row));
    }
    if (model.accounts.empty())
        return std::nullopt;
    return model;
}

} // namespace lumetra::OtherAccountsCardPresenter
