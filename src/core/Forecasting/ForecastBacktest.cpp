#include "core/Forecasting/ForecastBacktest.h"

#include "core/Forecasting/BurnRateCalculator.h"
#include "core/Forecasting/ForecastEngine.h"
#include "core/Forecasting/RecentQuotaForecast.h"
#include "core/Utilities/Hasher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>

namespace lumetra::ForecastBacktest {

namespace {

// last30m is too short-sighted to say anything about a reset days away.
constexpr ForecastBasis kEvaluatedBases[] = {ForecastBasis::last1h,           ForecastBasis::last3h,
                                             ForecastBasis::last6h,           ForecastBasis::last24h,
                                             ForecastBasis::sinceWindowStart, ForecastBasis::smart};
constexpr double kCheckpointOffsets[] = {259'200, 86'400, 21'600}; // 3 days, 1 day, 6 h before the reset
constexpr double kWatchedBeforeResetSeconds = 21'600;
constexpr double kWindowKeyStepSeconds = 600;
constexpr double kProjectionCap = 100;

constexpr std::size_t kProviders = allCases<Provider>().size();
constexpr std::size_t kWindowKinds = allCases<WindowKind>().size();
constexpr std::size_t kBases = allCases<ForecastBasis>().size();

std::size_t slotOf(Provider provider, WindowKind window) {
    return static_cast<std::size_t>(provider) * kWindowKinds + static_cast<std::size_t>(window);
}

// A window of one quota group: the group's readings [begin, end).
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The errors of one provider, window kind and basis, and the windows they came from.
struct Tally {
    Provider provider;
    WindowKind windowKind;
    ForecastBasis basis;
    std::vector<double> errors;
    // A window is told apart by its group's position and its window key. Every window of one tally has
    // the tally's provider and window kind, so the number of 600-s steps stands in for the whole key.
    std::set<std::pair<std::size_t, long long>> windows;
};

bool byTime(const UsageSnapshot* a, const UsageSnapshot* b) {
    return a->timestamp < b->timestamp;
}

// Readings of Codex's other limits (per-model ones) are separate quotas that the forecasts never show.
bool otherCodexLimit(const UsageSnapshot& s) {
    return s.provider == Provider::codex && s.source == "codex.app-server" && s.limitId &&
           *s.limitId != "codex";
}

// Cuts a time-ordered quota group where use falls by more than 12 points or the reset time moves by
// more than 600 s.
std::vector<Range> windowSeries(ReadingView group) {
    std::vector<Range> windows;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (i == 0 || BurnRateCalculator::isResetBoundary(*group[i - 1], *group[i]))
            windows.push_back({i, i});
        windows.back().end = i + 1;
    }
    return windows;
}

// The 600-s step of the window's first reset time (or first reading) since 1970: windows that start
// within the same step count as one.
long long windowStep(const UsageSnapshot& first) {
    const Date at = first.resetAt.value_or(first.timestamp);
    return static_cast<long long>(std::trunc(toUnixSeconds(at) / kWindowKeyStepSeconds));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Score scoreOf(const Tally& tally) {
    std::vector<double> absolute;
    absolute.reserve(tally.errors.size());
    double absoluteSum = 0, signedSum = 0;
    for (double error : tally.errors) {
        absolute.push_back(std::abs(error));
        absoluteSum += std::abs(error);
        signedSum += error;
    }
    const auto n = static_cast<double>(tally.errors.size());
    Score score;
    score.provider = tally.provider;
    score.windowKind = tally.windowKind;
    score.basis = tally.basis;
    score.checkpoints = static_cast<int>(tally.errors.size());
    score.windows = static_cast<int>(tally.windows.size());
    score.meanAbsoluteErrorPP = absoluteSum / n;
    score.medianAbsoluteErrorPP = median(std::move(absolute));
    score.signedBiasPP = signedSum / n;
    return score;
}

// The first time each provider and account was seen with a seven-day reading. A weekly window of an
// account that also has a seven-day window is replayed without the recent-quota projection, as the
// live selection does.
class SevenDayAccounts {
public:
    explicit SevenDayAccounts(ReadingView retained) {
        for (const UsageSnapshot* s : retained) {
            if (s->windowKind != WindowKind::sevenDay || find(s->provider, s->accountKey))
                continue;
            m_first.push_back({s->provider, s->accountKey, s->timestamp});
        }
    }

    bool allowCalibration(const UsageSnapshot& anchor) const {
        if (anchor.windowKind != WindowKind::weekly)
            return true;
        const Entry* entry = find(anchor.provider, anchor.accountKey);
        return !(entry && entry->firstSeen <= anchor.timestamp);
    }

private:
    struct Entry {
        Provider provider;
        std::optional<std::string> accountKey;
        Date firstSeen;
    };
    const Entry* find(Provider provider, const std::optional<std::string>& accountKey) const {
        for (const auto& entry : m_first)
            if (entry.provider == provider && entry.accountKey == accountKey)
                return &entry;
        return nullptr;
    }
    std::vector<Entry> m_first;
};

class Scorer {
public:
    void add(const UsageSnapshot& anchor, ForecastBasis basis, double error, std::size_t group,
             long long step) {
        const std::size_t key =
            slotOf(anchor.provider, anchor.windowKind) * kBases + static_cast<std::size_t>(basis);
        if (m_index[key] < 0) {
            m_index[key] = static_cast<int>(m_tallies.size());
            m_tallies.push_back({anchor.provider, anchor.windowKind, basis, {}, {}});
        }
        Tally& tally = m_tallies[static_cast<std::size_t>(m_index[key])];
        tally.errors.push_back(error);
        tally.windows.insert({group, step});
    }

    std::vector<Score> scores() const {
        std::vector<Score> scores;
        scores.reserve(m_tallies.size());
        for (const auto& tally : m_tallies)
            scores.push_back(scoreOf(tally));
        return scores;
    }

private:
    std::array<int, kProviders* kWindowKinds* kBases> m_index = [] {
        std::array<int, kProviders * kWindowKinds * kBases> index{};
        index.fill(-1);
        return index;
    }();
    std::vector<Tally> m_tallies;
};

// Splits time-ordered readings into quota groups: each reading joins the first group, in order of
// creation, of its provider and window kind whose first reading is of the same quota.
std::vector<ReadingRefs> quotaGroups(ReadingView retained) {
    std::vector<ReadingRefs> groups;
    std::array<std::vector<std::size_t>, kProviders * kWindowKinds> groupsOfSlot;
    for (const UsageSnapshot* s : retained) {
        if (otherCodexLimit(*s))
            continue;
        auto& candidates = groupsOfSlot[slotOf(s->provider, s->windowKind)];
        auto found = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t g) {
            return RecentQuotaForecast::sameQuota(*groups[g].front(), *s);
        });
        if (found != candidates.end()) {
            groups[*found].push_back(s);
        } else {
            candidates.push_back(groups.size());
            groups.push_back({s});
        }
    }
    return groups;
}

// A quota group's readings by index. Replays walk a group's history many times over; before the first
// one the journal's scattered readings are swapped for a contiguous copy of the group, which keeps those
// walks in cache. An index names the same reading before and after the swap.
class GroupReadings {
public:
    explicit GroupReadings(const ReadingRefs& readings) : m_view(readings) {}

    ReadingView view() const { return m_view; }
    const UsageSnapshot& operator[](std::size_t i) const { return *m_view[i]; }

    // The first index in [from, to) whose reading is later than `t`.
    std::size_t firstLaterThan(Date t, std::size_t from, std::size_t to) const {
        const auto begin = m_view.begin();
        return static_cast<std::size_t>(
            std::upper_bound(begin + static_cast<std::ptrdiff_t>(from),
                             begin + static_cast<std::ptrdiff_t>(to), t,
                             [](Date at, const UsageSnapshot* s) { return at < s->timestamp; }) -
            begin);
    }

    void makeContiguous() {
        if (!m_copy.empty())
            return;
        m_copy.reserve(m_view.size());
        for (const UsageSnapshot* s : m_view)
            m_copy.push_back(*s);
        m_copyRefs = referencesTo(m_copy);
        m_view = m_copyRefs;
    }

private:
    ReadingView m_view;
    std::vector<UsageSnapshot> m_copy;
    ReadingRefs m_copyRefs;
};

std::optional<double> replay(const UsageSnapshot& anchor, ForecastBasis basis, ReadingView history,
                             ReadingView group, const SevenDayAccounts& sevenDay) {
    const Date at = anchor.timestamp;
    if (basis != ForecastBasis::smart)
        return ForecastEngine::forecast(anchor.provider, anchor.windowKind, history, basis, at)
            .projectedUsedAtReset;
    // Smart sees every reading of the quota known by then, earlier windows included.
    const auto known = std::upper_bound(group.begin(), group.end(), &anchor, byTime) - group.begin();
    return ForecastEngine::selection(anchor.provider, anchor.windowKind,
                                     group.first(static_cast<std::size_t>(known)), ForecastBasis::smart, at,
                                     sevenDay.allowCalibration(anchor))
        .forecast.projectedUsedAtReset;
}

} // namespace

Report evaluate(const std::vector<UsageSnapshot>& snapshots, Date now) {
    return evaluate(referencesTo(snapshots), now);
}

Report evaluate(ReadingView snapshots, Date now) {
    ReadingRefs retained;
    retained.reserve(snapshots.size());
    for (const UsageSnapshot* s : snapshots)
        if (s->timestamp <= now && std::isfinite(s->usedPercent))
            retained.push_back(s);
    if (!std::is_sorted(retained.begin(), retained.end(), byTime))
        std::stable_sort(retained.begin(), retained.end(), byTime);

    Report report;
    report.retainedSnapshots = static_cast<int>(retained.size());
    if (!retained.empty()) {
        report.earliestSnapshot = retained.front()->timestamp;
        report.latestSnapshot = retained.back()->timestamp;
    }

    const SevenDayAccounts sevenDay(retained);
    const std::vector<ReadingRefs> groups = quotaGroups(retained);
    Scorer scorer;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        GroupReadings readings(groups[g]);
        for (const Range& w : windowSeries(groups[g])) {
            const UsageSnapshot& last = readings[w.end - 1];
            if (!last.resetAt || *last.resetAt > now)
                continue;
            const Date reset = *last.resetAt;
            ++report.completedWindows;

            // The readings up to the reset; time order makes them a prefix of the window.
            const std::size_t observedEnd = readings.firstLaterThan(reset, w.begin, w.end);
            if (observedEnd == w.begin ||
                secondsFrom(readings[observedEnd - 1].timestamp, reset) > kWatchedBeforeResetSeconds)
                continue;
            double actual = readings[w.begin].usedPercent;
            for (std::size_t i = w.begin; i < observedEnd; ++i)
                actual = std::max(actual, readings[i].usedPercent);
            const long long step = windowStep(readings[w.begin]);

            std::vector<std::size_t> anchorsUsed;
            for (double offset : kCheckpointOffsets) {
                // The first reading never anchors a replay, so that every replay has a rate to measure.
                const std::size_t after =
                    readings.firstLaterThan(addSeconds(reset, -offset), w.begin + 1, observedEnd);
                if (after == w.begin + 1)
                    continue;
                const std::size_t a = after - 1;
                if (std::any_of(anchorsUsed.begin(), anchorsUsed.end(),
                                [&](std::size_t used) { return readings[used].id == readings[a].id; }))
                    continue;
                anchorsUsed.push_back(a);

                readings.makeContiguous();
                const ReadingView group = readings.view();
                const UsageSnapshot& anchor = readings[a];
                const ReadingView history = group.subspan(w.begin, after - w.begin);
                for (ForecastBasis basis : kEvaluatedBases) {
                    const auto projected = replay(anchor, basis, history, group, sevenDay);
                    if (!projected || !std::isfinite(*projected))
                        continue;
                    scorer.add(anchor, basis, actual - std::min(*projected, kProjectionCap), g, step);
                }
            }
        }
    }
    report.scores = scorer.scores();
    return report;
}

} // namespace lumetra::ForecastBacktest

std::size_t std::hash<lumetra::ForecastBacktest::Score>::operator()(
    const lumetra::ForecastBacktest::Score& v) const noexcept {
    lumetra::Hasher h;
    h.add(v.provider);
    h.add(v.windowKind);
    h.add(v.basis);
    h.add(v.checkpoints);
    h.add(v.windows);
    h.add(v.meanAbsoluteErrorPP);
    h.add(v.medianAbsoluteErrorPP);
    h.add(v.signedBiasPP);
    return h.value();
}

std::size_t std::hash<lumetra::ForecastBacktest::Report>::operator()(
    const lumetra::ForecastBacktest::Report& v) const noexcept {
    lumetra::Hasher h;
    h.add(v.earliestSnapshot);
    h.add(v.latestSnapshot);
    h.add(v.retainedSnapshots);
    h.add(v.completedWindows);
    h.add(v.scores);
    return h.value();
}
