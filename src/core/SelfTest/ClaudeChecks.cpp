/*
 * Exercises the Claude estimator's percent clamp, reset detection, five-hour window estimate,
 * model display names and settings merge, plus the account key derived from profile replies. Each
 * outcome is recorded through run.check. Anchors are built by hand as aggregates, and a token
 * source that returns zero keeps the five-hour estimate independent of token history.
 */
#include "core/SelfTest/ClaudeChecks.h"

#include "core/Providers/Claude/ClaudeAccountIdentity.h"
#include "core/Providers/Claude/ClaudeEstimator.h"

namespace lumetra::SelfTest::ClaudeChecks {

namespace {

using ClaudeEstimator::WindowAnchor;

// The five-hour estimate's reset time depends on the anchor alone, so no tokens are needed.
class NoTokens final : public UsageTokenSource {
public:
    // Zero for every provider and time.
    std::int64_t tokens(Provider, Date) const override { return 0; }
};

// A five-hour anchor at 100 %, captured `capturedAgo` seconds ago, resetting `resetIn` seconds from now.
WindowAnchor fiveHourAnchor(Date now, double resetIn, double capturedAgo) {
    // A negative resetIn places the reset in the past, which fiveHourEstimate uses for its
    // completed-reset cases.
    return {100, 1e-8, addSeconds(now, resetIn), 300, addSeconds(now, -capturedAgo), std::nullopt};
}

std::optional<Date> fiveHourReset(const WindowAnchor& anchor, Date now) {
    // The second argument is empty and no tokens are reported, so only the anchor and `now` shape
    // resetAt.
    return ClaudeEstimator::estimateFiveHour(anchor, std::nullopt, NoTokens(), now).resetAt;
}

} // namespace

void clamp(LogicCheckRunner& run) {
    // 250 is beyond the cap, so the result must be exactly 140.
    run.check("clampPercent caps at 140", ClaudeEstimator::clampPercent(250) == 140);
}

void windowReset(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // A 77 % anchor captured an hour ago with reset f.resetAt; the snapshots below vary either the
    // used percent or the reset time against it.
    const WindowAnchor anchor{77, 1e-8, f.resetAt, 10080, addSeconds(f.now, -3600), std::nullopt};
    run.check("isReset true on sharp drop (77%->6%)",
              ClaudeEstimator::isReset(anchor, f.claudeSnap(6, f.resetAt, f.now)));
    run.check("isReset false on small change (77%->75%)",
              !ClaudeEstimator::isReset(anchor, f.claudeSnap(75, f.resetAt, f.now)));
    // Used percent rises only to 78, yet a reset time moved seven days later counts as a reset on
    // its own.
    run.check("isReset true on reset-time jump",
              ClaudeEstimator::isReset(anchor, f.claudeSnap(78, addSeconds(f.resetAt, 7 * 86400), f.now)));
}

void fiveHourEstimate(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // F1: the reset is 2460 s ahead, and the anchor was captured four hours ago.
    const WindowAnchor ahead = fiveHourAnchor(f.now, 2460, 14400);      // F1
    // F2: the reset passed one minute ago, and the anchor was captured six hours ago.
    const WindowAnchor justPast = fiveHourAnchor(f.now, -60, 21600);    // F2
    // F3: the reset passed six hours ago, and the anchor was captured ten hours ago.
    const WindowAnchor longPast = fiveHourAnchor(f.now, -21600, 36000); // F3
    run.check("five-hour estimate preserves known reset",
              fiveHourReset(ahead, f.now) == addSeconds(f.now, 2460));
    // A reset that has already passed is not rolled forward to a guessed next one, so resetAt
    // stays empty.
    run.check("five-hour estimate does not invent a reset", !fiveHourReset(justPast, f.now));
    run.check("five-hour estimate starts at a completed reset",
              ClaudeEstimator::estimatedFiveHourWindowStart(justPast, f.now) == addSeconds(f.now, -60));
    run.check("five-hour estimate keeps a five-hour ceiling",
              ClaudeEstimator::estimatedFiveHourWindowStart(longPast, f.now) == addSeconds(f.now, -18000));
}

void displayNames(LogicCheckRunner& run) {
    using ClaudeEstimator::displayName;
    run.check("displayName fable", displayName("claude-fable-5") == "Fable 5");
    run.check("displayName fable 1m", displayName("claude-fable-5[1m]") == "Fable 5 (1M context)");
    run.check("displayName opus", displayName("claude-opus-4-8") == "Opus 4.8");
    // The trailing eight-digit date stamp is dropped, and 4-5 becomes 4.5.
    run.check("displayName drops date stamp", displayName("claude-haiku-4-5-20251001") == "Haiku 4.5");
}

void merge(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    using ClaudeEstimator::CurrentSettings;
    using ClaudeEstimator::mergingCurrentSettings;

    // Status-line settings from a day ago against a transcript of now.
    CurrentSettings dayOld;
    dayOld.modelId = "claude-opus-4-8";
    dayOld.modelDisplayName = "Opus 4.8 (1M context)";
    dayOld.effortLevel = "low";
    dayOld.thinkingEnabled = true;
    // These settings were captured a day before the transcript's time, so the transcript should
    // win.
    dayOld.capturedAt = addSeconds(f.now, -86400);
    const ClaudeModelContext current{"claude-fable-5", f.now, "medium", false};
    const auto newer = mergingCurrentSettings(dayOld, current, f.now, std::nullopt);
    run.check("merge prefers fresher transcript model",
              newer && newer->modelId == "claude-fable-5" && newer->modelDisplayName == "Fable 5");
    run.check("merge reads actual transcript effort", newer && newer->effortLevel == "medium");

    // Status-line settings of now against a transcript an hour old.
    CurrentSettings fresh;
    fresh.modelId = "claude-opus-4-8";
    fresh.modelDisplayName = "Opus 4.8";
    fresh.effortLevel = "high";
    fresh.capturedAt = f.now;
    // The transcript is an hour older than the status-line capture, so the status-line model
    // should stay.
    const ClaudeModelContext hourOld{"claude-fable-5", addSeconds(f.now, -3600), "low", false};
    const auto kept = mergingCurrentSettings(fresh, hourOld, f.now, std::nullopt);
    run.check("merge keeps fresher meta model", kept && kept->modelId == "claude-opus-4-8");
}

void accountIdentity(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    using ClaudeAccountIdentity::profile;
    const auto a = profile(f.claudeProfileReply);
    const auto b = profile(f.claudeOtherProfileReply);
    // Parses the same reply a second time only when the first parse succeeded, so that the two
    // keys can be compared.
    const auto again = a ? profile(f.claudeProfileReply) : std::nullopt;
    run.check("Claude account key is deterministic", a && again && again->key == a->key);
    const auto key = [](const std::optional<ClaudeAccountIdentity::Profile>& p) {
        return p ? std::optional<std::string>(p->key) : std::nullopt;
    };
    // Keys are compared as optionals, so two failed parses would compare equal and fail this
    // check.
    run.check("Claude same-tier accounts stay distinct", key(a) != key(b));
    // The empty profile reply must yield no profile at all.
    run.check("Claude unknown profile has no invented identity", !profile(f.claudeEmptyProfileReply));
}

} // namespace lumetra::SelfTest::ClaudeChecks
