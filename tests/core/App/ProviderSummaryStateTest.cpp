/*
 * Checks that providerSummaryInput builds its input from AppState. It takes the showRemaining and
 * forecastBasis settings and the caller's time zone. Its freshness label reads "demo" while demo
 * mode, started by --demo, is on, and is empty for a provider with no readings once demo mode is
 * off.
 */
#include "core/App/ProviderSummaryState.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::AppStateHarness;

TEST(ProviderSummaryState, ReadsTheStatesSettingsAndDemoFreshness) {
    AppStateHarness h;
    auto& state = h.make(false, {"--demo"});
    state.updateSettings([](AppSettings& s) {
        s.showRemaining = false;
        s.forecastBasis = ForecastBasis::last6h;
    });
    const Date now = fromUnixSeconds(1'700'000'000);
    EXPECT_EQ(freshnessLabel(state, Provider::copilot, now), "demo");
    const auto input = providerSummaryInput(state, Provider::codex, now, "Europe/London");
    EXPECT_FALSE(input.showRemaining);
    EXPECT_EQ(input.forecastBasis, ForecastBasis::last6h);
    EXPECT_EQ(input.freshness, "demo");
    EXPECT_EQ(input.timeZone, "Europe/London");
    // The presenter shows freshness before the live marker in the header reading label.
    EXPECT_EQ(ProviderSummaryPresenter::present(input).header.reading->label.text, "demo · live");

    state.updateSettings([](AppSettings& s) { s.demoMode = false; });
    EXPECT_EQ(freshnessLabel(state, Provider::codex, now), std::nullopt); // no readings yet
}
