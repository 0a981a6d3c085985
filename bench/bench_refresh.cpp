// The refresh of the application state over a 50k-line journal of four providers, on virtual time with
// hand-stepped queues, as the tests run it:
//   BM_RefreshCompute         one compute (journal to bundle), the part that runs off the main thread
//   BM_UnchangedRefresh       a whole refresh that finds nothing new: counts what it publishes and the
//                             files it writes (both must stay 0)
//   BM_ProviderCallbackStream ten virtual minutes of provider callbacks, one every 2 s, with the state's
//                             own 60-s refresh: counts the computed results that were dropped because
//                             another refresh was asked for while they were computed. The argument is
//                             the callbacks' offset in milliseconds from the 60-s timer.

#include "core/App/AppState.h"
#include "support/AppStateHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
namespace fs = std::filesystem;

namespace {

constexpr int kJournalLines = 50'000;
constexpr double kJournalSpan = 40 * 86400.0;

struct Series {
    Provider provider;
    WindowKind window;
    double windowMins;
    const char* source;
    std::optional<std::string> accountKey;
    std::optional<std::string> limitId;
};

// Four providers taking turns, each window's use climbing from its start and falling back at its reset,
// as the providers write them: Codex and Claude with a five-hour and a weekly window of one account,
// Grok and Copilot with a monthly one.
void writeJournal(const fs::path& folder, Date now, bool withAdditionalLimit) {
    const Series series[] = {
        {Provider::codex, WindowKind::fiveHour, 300, "codex.app-server", "acct-codex", "codex"},
        {Provider::claude, WindowKind::fiveHour, 300, "claude.oauth", "acct-claude", "claude-fiveHour"},
        {Provider::grok, WindowKind::monthly, 43200, "grok.billing", std::nullopt, std::nullopt},
        {Provider::copilot, WindowKind::monthly, 43200, "copilot.api", std::nullopt, std::nullopt},
        {Provider::codex, WindowKind::weekly, 10080, "codex.app-server", "acct-codex", "codex"},
        {Provider::claude, WindowKind::sevenDay, 10080, "claude.oauth", "acct-claude", "claude-sevenDay"},
        {Provider::grok, WindowKind::monthly, 43200, "grok.billing", std::nullopt, std::nullopt},
        {Provider::copilot, WindowKind::monthly, 43200, "copilot.api", std::nullopt, std::nullopt},
    };
    fs::create_directories(folder);
    std::ofstream journal(folder / "snapshots.ndjson");
    const double epoch = toUnixSeconds(now) - kJournalSpan;
    for (int i = 0; i < kJournalLines; ++i) {
        const Series& kind = series[i % 8];
        const double at = epoch + kJournalSpan * (i + 1) / kJournalLines;
        const double period = kind.windowMins * 60;
        const double windowStart = std::floor(at / period) * period;
        UsageSnapshot s;
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        s.id = id;
        s.provider = kind.provider;
        s.windowKind = kind.window;
        s.timestamp = fromUnixSeconds(std::floor(at));
        s.usedPercent = std::round(80 * (at - windowStart) / period + (i % 7));
        s.remainingPercent = 100 - s.usedPercent;
        s.resetAt = fromUnixSeconds(windowStart + period);
        s.windowDurationMins = kind.windowMins;
        s.accountKey = kind.accountKey;
        s.limitId = kind.limitId;
        s.source = kind.source;
        s.sourceConfidence = SourceConfidence::high;
        journal << s.toJson().dump() << '\n';
        // A per-model Codex limit beside the plan's: it is left out, so the working set is a copy.
        if (withAdditionalLimit && i == kJournalLines / 2) {
            s.id = "00000000-0000-4000-8000-999999999999";
            s.limitId = "codex_bengalfox";
            s.provider = Provider::codex;
            s.source = "codex.app-server";
            journal << s.toJson().dump() << '\n';
        }
    }
}

// A state over the journal with all four providers on, settled after its first refresh.
struct Setup {
    AppStateHarness h;
    AppState* state = nullptr;
    Date started;
    std::shared_ptr<int> refreshes = std::make_shared<int>(0);

    explicit Setup(bool withAdditionalLimit = false) {
        writeJournal(h.home.dataFolder(), h.loop.now(), withAdditionalLimit);
        auto options = h.options();
        options.accountIdentityProvider = [](Provider provider) -> std::optional<AppState::AccountIdentity> {
            if (provider == Provider::codex)
                return AppState::AccountIdentity{"acct-codex", "Codex"};
            if (provider == Provider::claude)
                return AppState::AccountIdentity{"acct-claude", "Claude"};
            return std::nullopt;
        };
        options.seams.refreshRequested = [count = refreshes] { ++*count; };
        started = h.loop.now();
        state = &h.make(std::move(options));
        state->updateSettings([](AppSettings& s) {
            s.enabledProviders = {Provider::codex, Provider::claude, Provider::grok, Provider::copilot};
        });
        settle();
    }

    void settle() { h.settleIdle(); }

    // Runs the next queued task of the compute queue; its wall time in seconds.
    double timedCompute() {
        const auto start = std::chrono::steady_clock::now();
        h.compute.runNext();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_RefreshCompute(benchmark::State& st) {
    Setup s(st.range(0) != 0);
    for (auto _ : st) {
        s.state->refresh();
        st.SetIterationTime(s.timedCompute());
        s.settle();
    }
    st.counters["journal"] = kJournalLines;
    st.counters["working"] = static_cast<double>(s.state->workingSnapshots().size());
    st.counters["forecasts"] = static_cast<double>(s.state->forecasts().size());
}
BENCHMARK(BM_RefreshCompute)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_UnchangedRefresh(benchmark::State& st) {
    Setup s;
    s.state->refresh();
    s.settle();
    const auto files = lumetra::testing::fileStates(s.h.home.dataFolder());
    int publishes = 0;
    auto token = s.state->addObserver([&] { ++publishes; });
    for (auto _ : st) {
        s.state->refresh();
        s.settle();
    }
    const auto after = lumetra::testing::fileStates(s.h.home.dataFolder());
    int written = 0;
    for (const auto& [path, stat] : after)
        if (auto before = files.find(path); before == files.end() || before->second != stat)
            ++written;
    st.counters["publishes"] = publishes;
    st.counters["filesWritten"] = written;
}
BENCHMARK(BM_UnchangedRefresh)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ProviderCallbackStream(benchmark::State& st) {
    constexpr double kMinutes = 10;
    constexpr double kInterval = 2;
    const double offset = static_cast<double>(st.range(0)) / 1000;
    for (auto _ : st) {
        st.PauseTiming();
        Setup s;
        // How long a compute holds the queue, from a few warm runs; the virtual clock moves by it.
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            s.state->refresh();
            runs.push_back(s.timedCompute());
            s.settle();
        }
        std::nth_element(runs.begin(), runs.begin() + 2, runs.end());
        const double computeSeconds = runs[2];
        auto codex = s.h.last(Provider::codex);
        st.ResumeTiming();

        const auto clock = [&] { return secondsBetween(s.started, s.h.loop.now()); };
        const auto advanceTo = [&](double at) {
            if (at > clock())
                s.h.loop.advance(Seconds(at - clock()));
        };
        double nextCallback = offset;
        const auto deliverUntil = [&](double at) {
            while (nextCallback <= at) {
                advanceTo(nextCallback);
                codex->callback({});
                s.h.loop.runPending();
                nextCallback += kInterval;
            }
            advanceTo(at);
        };
        int computes = 0;
        int dropped = 0;
        const double end = 60 * kMinutes;
        // Virtual time moves in small steps so that a compute starts when it is asked for, whoever asks.
        constexpr double kStep = 0.005;
        for (double t = kStep; t <= end; t += kStep) {
            deliverUntil(t);
            // Each compute holds the queue for its measured time; what arrives meanwhile makes it stale.
            while (s.h.compute.pending() > 0) {
                deliverUntil(clock() + computeSeconds);
                s.timedCompute();
                ++computes;
                const int asked = *s.refreshes;
                s.h.loop.runPending();
                if (*s.refreshes > asked) {
                    ++dropped; // the completion asked for the run again instead of applying
                    continue;
                }
                s.h.compute.runAll(); // the ledger record of the applied result
            }
        }
        st.counters["computeMs"] = computeSeconds * 1000;
        st.counters["callbacks"] = 60 * kMinutes / kInterval;
        st.counters["computes"] = computes;
        st.counters["dropped"] = dropped;
    }
}
// 1 ms after the timer: the timer's result is always stale. 1000 ms: halfway between two callbacks.
BENCHMARK(BM_ProviderCallbackStream)->Arg(1)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
