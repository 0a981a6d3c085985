/*
 * Reads the snapshot journal and the forecast ledger, backtests the admitted snapshots and prints
 * two sections: per-method scores from the snapshot replay, and live error from the settled ledger
 * checkpoints. runForecastBacktest prints one line and stops with status 1 when either input
 * cannot be read. forecastBacktestReport only builds the text from a report and a ledger it is
 * given.
 */
#include "core/SelfTest/ForecastBacktestMode.h"

#include "core/Forecasting/ForecastEngine.h"
#include "core/Forecasting/ForecastLedger.h"
#include "core/Models/ReadingPlausibility.h"
#include "core/Models/SettingsModels.h"
#include "core/Platform/LocalFileStore.h"
#include "core/SelfTest/ConsoleInput.h"
#include "core/Utilities/NumberFormatting.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>

namespace lumetra::SelfTest {

namespace {

const char* const kDash = "\u2014";
// A method is eligible with at least 24 checkpoints across at least 3 windows; the decision line's
// text repeats these numbers.
constexpr int kEligibleCheckpoints = 24;
constexpr int kEligibleWindows = 3;
// Live projections above 100 are scored as 100; for example, 130 against an actual 95 counts as an
// error of 5 points.
constexpr double kProjectionCap = 100;

// "Claude Code 7d Smart": one forecasting method of one provider window.
std::string methodKey(Provider provider, WindowKind window, ForecastBasis basis) {
    return name(displayProvider(provider)) + " " + windowKindLabel(window) + " " +
           std::string(ForecastEngine::basisLabel(basis));
}

// One decimal, independent of the process locale; `sign` always writes "+" or "-".
std::string oneDecimal(double value, bool sign = false) {
    std::string text = NumberFormatting::fixed(value, 1);
    // Negative text already starts with '-'; for example, 2.5 becomes "+2.5" and -0.3 stays
    // "-0.3".
    if (sign && text.front() != '-')
        text.insert(text.begin(), '+');
    return text;
}

std::string dateText(const std::optional<Date>& date) {
    return date ? formatISO8601(*date) : kDash;
}

void snapshotSection(std::string& out, const ForecastBacktest::Report& report) {
    out += "Snapshot backtest (all retained local snapshots)\n";
    out += "  retained: " + std::to_string(report.retainedSnapshots) + " rows from " +
           dateText(report.earliestSnapshot) + " to " + dateText(report.latestSnapshot) + "\n";
    out += "  completed windows: " + std::to_string(report.completedWindows) + "\n";
    if (report.scores.empty()) {
        out += "  insufficient evidence: no completed window had a valid forecast checkpoint\n";
        return;
    }
    // Most accurate basis first within each provider window; ties keep the backtest's order.
    auto scores = report.scores;
    // Ordering by provider and then by window kind keeps each provider window together, with the
    // lowest MAE first within it.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const ForecastBacktest::Score& a, const ForecastBacktest::Score& b) {
                         if (a.provider != b.provider)
                             return rawValue(a.provider) < rawValue(b.provider);
                         if (a.windowKind != b.windowKind)
                             return rawValue(a.windowKind) < rawValue(b.windowKind);
                         return a.meanAbsoluteErrorPP < b.meanAbsoluteErrorPP;
                     });
    bool anyEligible = false;
    for (const auto& s : scores) {
        out += "  " + methodKey(s.provider, s.windowKind, s.basis) + ": n=" + std::to_string(s.checkpoints) +
               ", windows=" + std::to_string(s.windows) + ", MAE=" + oneDecimal(s.meanAbsoluteErrorPP) +
               "pp, median=" + oneDecimal(s.medianAbsoluteErrorPP) +
               "pp, bias=" + oneDecimal(s.signedBiasPP, true) + "pp\n";
        // One eligible method anywhere is enough for the comparing decision to be printed.
        anyEligible = anyEligible || (s.checkpoints >= kEligibleCheckpoints && s.windows >= kEligibleWindows);
    }
    out += anyEligible
               ? "  decision: compare eligible methods within each provider and window with settled live "
                 "ledger forecasts before changing defaults\n"
               : "  decision: insufficient evidence to select a new default (need 24 checkpoints across 3 "
                 "windows)\n";
}

void ledgerSection(std::string& out, const std::vector<ForecastCheckpoint>& ledger) {
    struct Group {
        std::vector<double> absoluteErrors;
        std::set<Date> resets;
    };
    // std::map keeps the groups ordered, so the live lines print sorted by method key.
    std::map<std::string, Group> groups; // plain byte order of the method keys
    std::size_t completed = 0, unscorable = 0;
    for (const auto& c : ledger) {
        // Unscorable checkpoints are counted whether or not they have an actual value.
        if (c.isUnscorable())
            ++unscorable;
        // Checkpoints without an actual value are not settled and are left out of the scores.
        if (!c.actualUsed)
            continue;
        ++completed;
        // Groups are created on first use, so every group holds at least one error and the mean
        // below never divides by zero.
        Group& group = groups[methodKey(c.provider, c.windowKind, c.basis)];
        group.absoluteErrors.push_back(std::abs(*c.actualUsed - std::min(c.projectedUsed, kProjectionCap)));
        // The set drops repeated reset times, so its size is the number of distinct windows.
        group.resets.insert(c.resetAt);
    }
    out += "Forecast ledger: " + std::to_string(ledger.size()) + " checkpoint(s), " +
           std::to_string(completed) + " completed, " + std::to_string(unscorable) +
           " unscorable after a monitoring gap\n";
    for (const auto& [key, group] : groups) {
        double sum = 0;
        for (double e : group.absoluteErrors)
            sum += e;
        out += "  live " + key + ": n=" + std::to_string(group.absoluteErrors.size()) +
               ", windows=" + std::to_string(group.resets.size()) +
               ", MAE=" + oneDecimal(sum / static_cast<double>(group.absoluteErrors.size())) + "pp\n";
    }
}

} // namespace

std::string forecastBacktestReport(const ForecastBacktest::Report& report,
                                   const std::vector<ForecastCheckpoint>& ledger) {
    std::string out;
    snapshotSection(out, report);
    ledgerSection(out, ledger);
    out += "Smart replay uses quota readings known at each checkpoint. The live ledger also captures the "
           "token-history fallback and effort settings in effect at the time.\n";
    return out;
}

int runForecastBacktest(std::ostream& out) {
    const auto journal = ConsoleInput::readJournal();
    if (journal.problem) {
        out << *journal.problem << "\n";
        return 1;
    }
    ForecastLedger ledger(LocalFileStore::baseDirectory());
    // The entries are read before the ledger is asked whether its file was unreadable.
    const auto entries = ledger.entries();
    if (auto reason = ledger.unreadable()) {
        out << ConsoleInput::unreadableFile("forecast ledger", ledger.url(), *reason) << "\n";
        return 1;
    }
    // Only readings that pass the plausibility filter are backtested.
    const SnapshotList snapshots = ReadingPlausibility::admittedStored(journal.records);
    // Completed windows are judged against the system clock's current time.
    const auto report = ForecastBacktest::evaluate(snapshots.view(), SystemClock::shared().now());
    out << forecastBacktestReport(report, entries);
    return 0;
}

} // namespace lumetra::SelfTest
