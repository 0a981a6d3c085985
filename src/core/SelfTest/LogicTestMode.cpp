/*
 * Runs the logic-test catalogue. runLogicTest builds the fixtures once from the system clock and
 * passes runLogicCatalogue to runLogicChecks, which prints the summary and gives the exit status.
 * The catalogue calls the check groups in a fixed order. The trailing comments give each group's
 * range of verdict lines, 71 in all, and must move whenever a group gains or loses a check.
 */
#include "core/SelfTest/LogicTestMode.h"

#include "core/SelfTest/AlertChecks.h"
#include "core/SelfTest/CalibrationChecks.h"
#include "core/SelfTest/ClaudeChecks.h"
#include "core/SelfTest/ForecastEngineChecks.h"
#include "core/SelfTest/ReplyChecks.h"

namespace lumetra::SelfTest {

void runLogicCatalogue(LogicCheckRunner& run, const LogicCheckFixtures& f) {
    // The order is the catalogue's own; its verdict lines are compared by position.
    ForecastEngineChecks::runOut(run, f);        // 1-2
    ForecastEngineChecks::longWindowStatus(run); // 3-6
    ReplyChecks::activityDefault(run);           // 7
    ReplyChecks::tokenHistory(run);              // 8
    ForecastEngineChecks::burn(run, f);          // 9-10
    AlertChecks::runOutAlerts(run, f);           // 11-18
    ForecastEngineChecks::confidence(run);       // 19-21
    ReplyChecks::percentText(run);               // 22
    ClaudeChecks::clamp(run);                    // 23
    CalibrationChecks::backtest(run, f);         // 24-25
    CalibrationChecks::scenarios(run, f);        // 26-27
    ClaudeChecks::windowReset(run, f);           // 28-30
    AlertChecks::warningEligibility(run, f);     // 31-33
    ClaudeChecks::fiveHourEstimate(run, f);      // 34-37
    AlertChecks::resetReminders(run, f);         // 38-39
    AlertChecks::rememberedResets(run, f);       // 40-41
    AlertChecks::inactiveIdentifiers(run);       // 42-43
    AlertChecks::registryReload(run, f);         // 44
    CalibrationChecks::accuracy(run, f);         // 45-49
    CalibrationChecks::validatedFactor(run, f);  // 50-52
    ForecastEngineChecks::latestSeries(run, f);  // 53
    ClaudeChecks::displayNames(run);             // 54-57
    ClaudeChecks::merge(run, f);                 // 58-60
    ClaudeChecks::accountIdentity(run, f);       // 61-63
    ReplyChecks::grok(run, f);                   // 64-66
    ReplyChecks::copilot(run, f);                // 67-71
}

int runLogicTest(std::ostream& out) {
    // Built before any check runs, so every check sees the same now and resetAt.
    const LogicCheckFixtures fixtures = LogicCheckFixtures::start(SystemClock::shared());
    // The capture by reference is sound because the catalogue runs synchronously inside
    // runLogicChecks while fixtures is alive.
    return runLogicChecks(out, [&](LogicCheckRunner& run) { runLogicCatalogue(run, fixtures); });
}

} // namespace lumetra::SelfTest
