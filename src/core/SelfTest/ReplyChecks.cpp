/*
 * Logic checks of a settings default, the minute-bucket token sum, percent text and the Grok and
 * Copilot reply parsers. The parser checks feed the fixtures' reply bodies to
 * GrokBilling::snapshot and CopilotQuota::snapshot with the fixtures' clock. When a body does not
 * parse, one failing line replaces the checks that needed the reading, so the run then prints
 * fewer lines than the catalogue's counts.
 */
#include "core/SelfTest/ReplyChecks.h"

#include "core/Forecasting/MinuteSeries.h"
#include "core/Forecasting/UsageCalendar.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/Clock.h"
#include "core/Providers/Copilot/CopilotQuota.h"
#include "core/Providers/Grok/GrokBilling.h"
#include "core/Utilities/NumberFormatting.h"

#include <cmath>
#include <utility>

namespace lumetra::SelfTest::ReplyChecks {

namespace {

using NumberFormatting::fixed;

// Unlimited and token-billed plans have no premium meter: neither 0 % nor 100 % may be shown.
bool noGauge(const std::optional<CopilotQuota::Quota>& quota) {
    // A reply that does not parse gives false, so it fails the check rather than passing as no
    // gauge.
    return quota && !quota->isGauge();
}

} // namespace

void activityDefault(LogicCheckRunner& run) {
    run.check("fresh install defers optional activity hooks", !AppSettings::defaults().activityOrbEnabled);
}

void tokenHistory(LogicCheckRunner& run) {
    // Minutes since 1970; the reset falls at minute 120, with activity earlier that day and after it in
    // the next block of minutes.
    MinuteSeries<std::int64_t> tokens;
    // Minutes 60 and 119 fall before the reset at minute 120; 120, 121 and 130 are at or after it,
    // so only 100 + 100 + 100 = 300 may be summed out of 1700.
    for (auto [minute, amount] :
         {std::pair<std::int64_t, std::int64_t>{60, 500}, {119, 900}, {120, 100}, {121, 100}, {130, 100}})
        tokens.add(minute, amount);
    // 120 minutes is 7200 seconds, so minuteKey of the reset should give back minute 120.
    const Date reset = fromUnixSeconds(120 * 60);
    run.check("token history excludes same-day activity before reset",
              tokens.sumFrom(UsageCalendar::minuteKey(toUnixSeconds(reset))) == 300);
}

void percentText(LogicCheckRunner& run) {
    run.check("percent(-1) == -1%", NumberFormatting::percent(-1) == "-1%");
}

void grok(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    if (const auto reading = GrokBilling::snapshot(f.grokReply, f.clock->now())) {
        run.check("grok usedPercent ~2.3 (got " + fixed(reading->usedPercent, 2) + ")",
                  std::abs(reading->usedPercent - 2.3) < 0.01);
        run.check("grok windowKind == monthly", reading->windowKind == WindowKind::monthly);
    } else {
        run.check("grok billing parses sample body", false);
    }

    if (const auto reading = GrokBilling::snapshot(f.grokZeroLimitReply, f.clock->now()))
        run.check("grok zero limit \u2192 100% used (got " + fixed(reading->usedPercent, 0) + ")",
                  reading->usedPercent == 100);
    else
        run.check("grok zero-limit body still parses", false);
}

void copilot(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    const auto quota = CopilotQuota::snapshot(f.copilotReply, f.clock->now());
    if (const UsageSnapshot* reading = quota ? quota->reading() : nullptr) {
        // 100 - 88.504 = 11.496, shown to two places as 11.50.
        run.check("copilot usedPercent ~11.50 (got " + fixed(reading->usedPercent, 2) + ")",
                  std::abs(reading->usedPercent - 11.496) < 0.01);
        run.check("copilot windowKind == monthly", reading->windowKind == WindowKind::monthly);
        run.check("copilot planType Individual", reading->planType == "Individual");
    } else {
        run.check("copilot user parses sample body", false);
    }

    run.check("copilot unlimited \u2192 no gauge",
              noGauge(CopilotQuota::snapshot(f.copilotUnlimitedReply, f.clock->now())));
    run.check("copilot no-quota \u2192 no gauge (not 100% used)",
              noGauge(CopilotQuota::snapshot(f.copilotNoQuotaReply, f.clock->now())));
}

} // namespace lumetra::SelfTest::ReplyChecks
