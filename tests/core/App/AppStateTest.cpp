/*
 * Tests AppState over its lifetime: loading settings with launch flags, the inert mode without
 * services, the timing of refreshes, history scans and maintenance, and the reads that settings
 * changes set off. It also covers observers, the order of launch steps, download attribution,
 * several states running side by side, the stores' own queues and the file-backed UserDefaults.
 * AppStateHarness provides a manual loop together with compute and utility queues. Each test
 * therefore advances time and runs queued work explicitly, then checks the counts that the harness
 * log records.
 */
#include "core/App/AppState.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::logCount;
using lumetra::testing::readText;

namespace {

// logCount counts lines with exactly this text, so the expected number of warnings only holds
// while the text matches what AppState logs.
const char* const kDecodeWarning = "Settings decode failed; using defaults";

// Returns nullopt when the file can't be read, so a save that never happened shows up as having no
// value.
std::optional<AppSettings> savedSettings(const std::filesystem::path& folder) {
    auto file = Files::read(folder / "settings.json");
    if (!file.ok())
        return std::nullopt;
    return AppSettings::decodeFile(file.data);
}

// Builds a seven-day codex reading whose remaining share is the complement of the used share, e.g.
// used 30 gives remaining 70; the random id keeps each appended reading distinct.
UsageSnapshot reading(Date at, double used) {
    UsageSnapshot s;
    s.id = Crypto::randomUUID();
    s.provider = Provider::codex;
    s.timestamp = at;
    s.windowKind = WindowKind::sevenDay;
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.source = "codex.app-server";
    s.sourceConfidence = SourceConfidence::high;
    return s;
}

} // namespace

TEST(AppState, LoadsSettingsAndAppliesTheLaunchFlags) {
    AppSettings stored;
    stored.retentionDays = 9;
    stored.hasOnboarded = false;
    // Stored settings with retention 9 and not onboarded, encoded once and used as file text by
    // several cases.
    const std::string storedText = *stored.encodeFile();

    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::vector<std::string> arguments;
        int retention;  // loaded
        bool demo;      // in the state
        bool onboarded; // in the state
        bool saves;     // a change writes a file
        bool savedDemo; // ... with demo mode
        // Number of decode-failure warnings expected in the log.
        int warnings;
    };
    // Invalid JSON falls back to the default retention of 30, logs one warning and still saves.
    // --demo keeps the stored 9, marks the state onboarded and saves, but without demo mode.
    // --onboarding-preview, alone or with --demo, ignores the file and never saves.
    const Case cases[] = {
        {"no file", std::nullopt, {}, 30, false, false, true, false, 0},
        {"stored settings", storedText, {}, 9, false, false, true, false, 0},
        {"invalid JSON", std::string("{\"retentionDays\": "), {}, 30, false, false, true, false, 1},
        {"--demo", storedText, {"--demo"}, 9, true, true, true, false, 0},
        {"--onboarding-preview", storedText, {"--onboarding-preview"}, 30, true, false, false, false, 0},
        {"both flags", storedText, {"--demo", "--onboarding-preview"}, 30, true, false, false, false, 0},
    };
    for (const auto& c : cases) {
        AppStateHarness h;
        if (c.file)
            h.home.write(".local/share/Lumetra/settings.json", *c.file);
        auto& state = h.make(true, c.arguments);
        EXPECT_EQ(state.settings().retentionDays, c.retention) << c.name;
        EXPECT_EQ(state.settings().demoMode, c.demo) << c.name;
        EXPECT_EQ(state.settings().hasOnboarded, c.onboarded) << c.name;
        EXPECT_EQ(logCount(h.home, kDecodeWarning), c.warnings) << c.name;

        // Removing the file means any file found afterwards was written by the change below.
        std::filesystem::remove(h.home.dataFolder() / "settings.json");
        state.updateSettings([](AppSettings& s) { s.showRemaining = false; });
        // The save does not happen at once; one second on the loop lets it run.
        h.loop.advance(Seconds(1));
        auto saved = savedSettings(h.home.dataFolder());
        ASSERT_EQ(saved.has_value(), c.saves) << c.name;
        if (saved) {
            EXPECT_FALSE(saved->showRemaining) << c.name;
            EXPECT_EQ(saved->demoMode, c.savedDemo) << c.name;
            // The saved onboarding flag follows the state, so --demo persists its onboarding while
            // its demo mode stays out of the file.
            EXPECT_EQ(saved->hasOnboarded, c.onboarded) << c.name;
        }
    }
}

TEST(AppState, WithoutServicesOnlySettingsAreLoaded) {
    AppStateHarness h;
    h.home.write(".local/share/Lumetra/settings.json", R"({"retentionDays": 5, "activityOrbEnabled": true,
        "notificationsEnabled": true})");
    auto& state = h.make(false);
    EXPECT_EQ(state.settings().retentionDays, 5);

    state.updateSettings([](AppSettings& s) { s.enabledProviders.insert(Provider::grok); });
    state.startProviders();
    state.refresh();
    // Thirteen hours passes the 12-hour maintenance interval, so any timer that existed would have
    // fired by now.
    h.loop.advance(Seconds(13 * 3600));
    h.settle();

    EXPECT_TRUE(h.made->empty());
    EXPECT_TRUE(state.providerHealth().empty());
    EXPECT_EQ(h.log->refreshes, 1) << "only the one asked for";
    EXPECT_TRUE(h.log->pings.empty());
    EXPECT_EQ(h.log->notificationRequests, 0);
    EXPECT_EQ(h.log->activityStarts, 0);
    EXPECT_EQ(h.utility.pending(), 0u) << "no maintenance";
    // The provider change stays in memory only; the file keeps the text written before launch.
    EXPECT_EQ(readText(h.home.dataFolder() / "settings.json").find("grok"), std::string::npos)
        << "nothing saved";
}

TEST(AppState, TimersFirstTicksAndIntervals) {
    AppStateHarness h;
    h.log->codexKey = "account:a";
    auto& state = h.make();
    EXPECT_EQ(h.log->refreshes, 1) << "the first refresh runs during construction";
    ASSERT_EQ(h.log->resetCreditRequests, 1) << "reset credits are read at once";
    EXPECT_TRUE(h.made->empty()) << "providers wait for the journal to be read off the main thread";

    // Starting the providers refreshes, and so does the first scan's completion; each arrives while a
    // refresh computes, which repeats that refresh.
    h.settle();
    EXPECT_EQ(h.made->size(), 2u) << "codex and claude by default";
    EXPECT_EQ(h.log->refreshes, 5);
    h.answerResetCredits(CodexResetCredits{1, {}});

    // The refresh timer first fires at 60 s: 59 s leaves the count at 5, and one more second makes
    // it 6.
    h.loop.advance(Seconds(59));
    EXPECT_EQ(h.log->refreshes, 5);
    h.loop.advance(Seconds(1));
    EXPECT_EQ(h.log->refreshes, 6);
    EXPECT_EQ(h.log->resetCreditRequests, 1) << "the timer reads reset credits only when six hours old";

    // Refresh ticks at 120 ... 300; the history tick at 300 adds the scan's refresh.
    h.loop.advance(Seconds(240));
    // The scan completes synchronously here, and running pending work then delivers the refresh
    // that follows it; 6 plus ticks at 120, 180, 240 and 300 plus that one gives 11.
    state.usageHistory()->refreshSync({});
    h.loop.runPending();
    EXPECT_EQ(h.log->refreshes, 11) << "the history rescans every 300 s";

    // Demo mode stops the scans; the refresh timer goes on.
    state.updateSettings([](AppSettings& s) { s.demoMode = true; });
    h.loop.advance(Seconds(300));
    state.usageHistory()->refreshSync({});
    h.loop.runPending();
    // From 11, ticks at 360 through 600 add five, making 16, with no scan refresh.
    EXPECT_EQ(h.log->refreshes, 16) << "five refresh ticks, no scan";
}

TEST(AppState, MaintenanceKeepsTheRetentionOfItsMoment) {
    AppStateHarness h;
    const Date now = h.loop.now();
    {
        SnapshotStore journal(h.home.dataFolder() / "snapshots.ndjson", h.loop);
        journal.append(reading(addSeconds(now, -40 * 86400.0), 10)); // beyond 30 days
        journal.append(reading(addSeconds(now, -5 * 86400.0), 20));  // beyond 2 days, within 30
        journal.append(reading(now, 30));
    }
    auto& state = h.make();
    h.settle();
    ASSERT_EQ(state.snapshotStore()->all().size(), 3u);
    // Retention drops to 2 days after construction; the first maintenance still uses the 30 read
    // at launch.
    state.updateSettings([](AppSettings& s) { s.retentionDays = 2; });

    // 7.9 s queues nothing; the next 0.1 s reaches 8 s and queues one maintenance task.
    h.loop.advance(Seconds(7.9));
    EXPECT_EQ(h.utility.pending(), 0u);
    h.loop.advance(Seconds(0.1));
    ASSERT_EQ(h.utility.pending(), 1u) << "first maintenance 8 s after construction";
    h.utility.runAll();
    // Only the 40-day-old reading falls outside 30 days.
    EXPECT_EQ(state.snapshotStore()->all().size(), 2u) << "pruned with the 30 days read at construction";

    // The advances in this test now add up to 43199 s, one second short of twelve hours.
    h.loop.advance(Seconds(43200 - 8 - 1));
    EXPECT_EQ(h.utility.pending(), 0u);
    h.loop.advance(Seconds(1));
    ASSERT_EQ(h.utility.pending(), 1u) << "then every 12 hours";
    h.utility.runAll();
    // The 5-day-old reading is now beyond the 2-day retention, leaving only the current one.
    EXPECT_EQ(state.snapshotStore()->all().size(), 1u) << "with the retention of that moment";
}

TEST(AppState, SettingsObserverReactions) {
    AppStateHarness h;
    h.log->codexKey = "account:a";
    auto& state = h.make();
    h.settle();
    h.answerResetCredits(CodexResetCredits{1, {}});

    struct Step {
        const char* name;
        std::function<void(AppSettings&)> change;
        bool antigravityRead;
        bool resetCreditRead;
        bool loadingShown; // the Antigravity reading shows loading afterwards
    };
    // In demo mode, toggling Antigravity reads nothing and the reading stays at loading. Turning
    // demo off reads both Antigravity and the reset credits, and turning Codex back on reads the
    // credits again. Grok and unrelated fields read nothing.
    const Step steps[] = {
        {"show Antigravity", [](AppSettings& s) { s.showAntigravityUsage = true; }, true, false, false},
        {"unrelated change", [](AppSettings& s) { s.retentionDays = 12; }, false, false, false},
        {"demo on", [](AppSettings& s) { s.demoMode = true; }, false, false, true},
        {"Antigravity off in demo", [](AppSettings& s) { s.showAntigravityUsage = false; }, false, false,
         true},
        {"Antigravity on in demo", [](AppSettings& s) { s.showAntigravityUsage = true; }, false, false, true},
        {"demo off", [](AppSettings& s) { s.demoMode = false; }, true, true, false},
        {"Codex off", [](AppSettings& s) { s.enabledProviders.erase(Provider::codex); }, false, false, false},
        {"Grok on", [](AppSettings& s) { s.enabledProviders.insert(Provider::grok); }, false, false, false},
        {"Codex on", [](AppSettings& s) { s.enabledProviders.insert(Provider::codex); }, false, true, false},
    };
    for (const auto& step : steps) {
        // Counts are taken before each step so that each step is judged by its own increase.
        const auto reads = h.log->antigravityReadsOnUtilityQueue.size();
        const int requests = h.log->resetCreditRequests;
        state.updateSettings(step.change);
        h.finishAntigravityReads();
        EXPECT_EQ(h.log->antigravityReadsOnUtilityQueue.size() - reads, step.antigravityRead ? 1u : 0u)
            << step.name;
        EXPECT_EQ(h.log->resetCreditRequests - requests, step.resetCreditRead ? 1 : 0) << step.name;
        // Answering every outstanding fetch keeps a request from one step from leaking into the
        // next.
        while (!h.log->resetCreditFetches.empty())
            h.answerResetCredits(CodexResetCredits{1, {}});
        // A default-constructed reading is what the loading state compares equal to.
        EXPECT_EQ(state.antigravityReading() == AppState::AntigravityReading{}, step.loadingShown)
            << step.name;
    }
    // Over all steps, only "show Antigravity" and "demo off" read, and both reads ran on the
    // utility queue.
    EXPECT_EQ(h.log->antigravityReadsOnUtilityQueue, std::vector<bool>(2, true));
}

TEST(AppState, ObserversHearChangesUntilRemoved) {
    AppStateHarness h;
    auto& state = h.make();
    int heard = 0;
    auto token = state.addObserver([&] { ++heard; });
    state.updateSettings([](AppSettings& s) { s.showRemaining = false; });
    EXPECT_EQ(heard, 1);
    // Resetting the token removes the observer, so the later change goes unheard.
    token.reset();
    state.updateSettings([](AppSettings& s) { s.showRemaining = true; });
    EXPECT_EQ(heard, 1);
}

TEST(AppState, LaunchAnnouncesTheSettingsBeforeTheJournalAndStartsProvidersBeforeTheForecasts) {
    AppStateHarness h;
    auto& state = h.make();
    int heard = 0;
    auto token = state.addObserver([&] { ++heard; });
    // The announcement is posted, not sent from the constructor, so it arrives when pending work
    // runs.
    h.loop.runPending();
    EXPECT_EQ(heard, 1) << "announced once the settings are loaded, nothing read yet";
    EXPECT_TRUE(h.made->empty());
    EXPECT_FALSE(state.lastRefresh());

    // The journal is read first; the providers start before the first forecasts are computed. (The
    // history scan runs on its own thread and may already have queued work behind these two.)
    ASSERT_GE(h.compute.pending(), 2u);
    // Running only the first compute task (the journal read) and then the loop starts the
    // providers while the refresh compute still waits.
    h.compute.runNext();
    h.loop.runPending();
    EXPECT_EQ(h.made->size(), 2u);
    EXPECT_FALSE(state.lastRefresh()) << "the first refresh's compute still waits";

    h.settle();
    EXPECT_TRUE(state.lastRefresh());

    // A second harness with services off shows that the launch announcement depends on services.
    AppStateHarness inert;
    auto& quiet = inert.make(false);
    int heardQuiet = 0;
    auto quietToken = quiet.addObserver([&] { ++heardQuiet; });
    inert.loop.runPending();
    EXPECT_EQ(heardQuiet, 0) << "no announcement without services";
}

TEST(AppState, LaunchStepsForNotificationsActivityAndAttribution) {
    struct Case {
        const char* name;
        bool notifications;
        bool activity;
        bool consentNeeded;
        bool demo;
        bool firstReadDone;
        int expectedRequests;
        int expectedActivityStarts;
        bool attributionStored;
    };
    // The attribution is stored in every case except demo mode or a first local read already
    // recorded; notifications and activity start only when enabled and no consent is needed.
    const Case cases[] = {
        {"all off", false, false, false, false, false, 0, 0, true},
        {"notifications and activity", true, true, false, false, false, 1, 1, true},
        {"consent still needed", false, true, true, false, false, 0, 0, true},
        {"demo keeps the attribution out", false, false, false, true, false, 0, 0, false},
        {"first read already sent", false, false, false, false, true, 0, 0, false},
    };
    for (const auto& c : cases) {
        AppStateHarness h;
        AppSettings settings;
        settings.notificationsEnabled = c.notifications;
        settings.activityOrbEnabled = c.activity;
        settings.demoMode = c.demo;
        h.home.write(".local/share/Lumetra/settings.json", *settings.encodeFile());
        h.log->consentNeeded = c.consentNeeded;
        auto options = h.options();
        options.downloadAttribution = GuideDownloadAttribution::make("codex-usage-limits", "1.2.3");
        if (c.firstReadDone)
            options.metricsDefaults->set(AppState::kFirstLocalReadKey, true);
        auto& state = h.make(std::move(options));

        EXPECT_EQ(h.log->notificationRequests, c.expectedRequests) << c.name;
        EXPECT_EQ(h.log->activityStarts, c.expectedActivityStarts) << c.name;
        EXPECT_EQ(state.metricsDefaults().value(AppState::kGuideAttributionKey).has_value(),
                  c.attributionStored)
            << c.name;

        // The finished-agent callback reaches the alert only while activity display is on.
        ASSERT_TRUE(h.log->activityOnDone) << c.name;
        // The callback is invoked directly, so the count depends only on AppState's activity
        // setting.
        h.log->activityOnDone(Provider::claude);
        EXPECT_EQ(h.log->agentsFinished.size(), c.activity ? 1u : 0u) << c.name;
    }
}

TEST(AppState, StoredAttributionIsReadBackAtTheNextLaunch) {
    AppStateHarness h;
    auto defaults = UserDefaults::inMemory();
    // A valid guide and cohort stored before launch must come back as the state's attribution.
    defaults->set(AppState::kGuideAttributionKey,
                  {{"LMDownloadGuide", "claude-code-weekly-limit"}, {"LMDownloadCohort", "10.0.7"}});
    auto options = h.options(false);
    options.metricsDefaults = defaults;
    auto& state = h.make(std::move(options));
    EXPECT_EQ(state.downloadAttribution(),
              GuideDownloadAttribution::make("claude-code-weekly-limit", "10.0.7"));

    // Rejected forms: an uppercase guide, cohorts with two or four parts, a four-digit part, an
    // empty part and a non-digit part.
    const std::pair<const char*, const char*> invalid[] = {
        {"Codex-Usage-Limits", "1.2.3"},    {"codex-usage-limits", "1.2"},  {"codex-usage-limits", "1.2.3.4"},
        {"codex-usage-limits", "1234.1.1"}, {"codex-usage-limits", "1..3"}, {"codex-usage-limits", "1.2.x"},
    };
    for (const auto& [guide, cohort] : invalid)
        EXPECT_FALSE(GuideDownloadAttribution::make(guide, cohort)) << guide << " " << cohort;
}

TEST(AppState, SeveralStatesLiveSideBySide) {
    AppStateHarness h;
    auto optionsIn = [&](const char* folder) {
        auto o = h.options();
        o.dataFolder = h.home.path() / folder;
        return o;
    };
    // The states share one loop and the same queues but get separate data folders.
    AppState first(h.loop, h.compute, h.utility, optionsIn("first"));
    AppState second(h.loop, h.compute, h.utility, optionsIn("second"));
    h.compute.runAll();
    h.loop.runPending();
    // Four providers: two for each state.
    EXPECT_EQ(h.made->size(), 4u);
    EXPECT_NE(first.snapshotStore(), second.snapshotStore());
    EXPECT_NE(first.claudeOAuth(), second.claudeOAuth());

    first.updateSettings([](AppSettings& s) { s.retentionDays = 3; });
    h.loop.advance(Seconds(1));
    EXPECT_EQ(savedSettings(h.home.path() / "first")->retentionDays, 3);
    EXPECT_FALSE(savedSettings(h.home.path() / "second"));
    // Neither state writes to the harness's default data folder.
    EXPECT_FALSE(Files::exists(h.home.dataFolder() / "settings.json"));
    EXPECT_EQ(second.settings().retentionDays, 30);

    // A state that is gone leaves its timers and callbacks harmless for the other.
    {
        AppState third(h.loop, h.compute, h.utility, optionsIn("third"));
        h.compute.runAll();
        third.usageHistory()->refreshSync({});
    }
    h.loop.advance(Seconds(61));
    h.utility.runAll();
    EXPECT_EQ(first.settings().retentionDays, 3);
    for (AppState* state : {&first, &second})
        state->usageHistory()->refreshSync({});
}

TEST(AppState, ItsStoresWorkOnTheQueuesGivenThem) {
    AppStateHarness h;
    auto journal = std::make_shared<ManualTaskQueue>();
    auto settings = std::make_shared<ManualTaskQueue>();
    auto o = h.options();
    o.journalQueue = journal;
    o.settingsQueue = settings;
    auto& state = h.make(std::move(o));

    state.updateSettings([](AppSettings& s) { s.retentionDays = 3; });
    h.loop.advance(Seconds(1));
    // The write waits on the settings queue, so moving the loop alone leaves no file.
    EXPECT_FALSE(savedSettings(h.home.dataFolder())) << "the loop's thread never writes the file";
    EXPECT_EQ(settings->runAll(), 1u);
    EXPECT_EQ(savedSettings(h.home.dataFolder())->retentionDays, 3);
    state.updateSettings([](AppSettings& s) { s.retentionDays = 4; });
    // flushPending writes the pending change at once, without the queue running.
    EXPECT_TRUE(state.settingsStore().flushPending()) << "quitting still writes what is pending";
    EXPECT_EQ(savedSettings(h.home.dataFolder())->retentionDays, 4);

    bool ran = false;
    // async posts the work to the journal queue, so it runs only when that queue does.
    state.snapshotStore()->async([&](SnapshotStore&) { ran = true; });
    EXPECT_FALSE(ran);
    journal->runAll();
    EXPECT_TRUE(ran);
}

TEST(UserDefaults, FileBackedValuesSurviveAndBadFilesReadEmpty) {
    lumetra::testing::TempHome home;
    const auto url = home.dataFolder() / UserDefaults::kFileName;
    {
        auto defaults = UserDefaults::file(url);
        EXPECT_FALSE(defaults->boolValue(AppState::kProviderFoundKey));
        EXPECT_TRUE(defaults->set(AppState::kProviderFoundKey, true));
        EXPECT_TRUE(defaults->set(AppState::kGuideAttributionKey, {{"LMDownloadGuide", "x"}}));
        EXPECT_TRUE(defaults->remove(AppState::kGuideAttributionKey));
    }
    auto reread = UserDefaults::file(url);
    EXPECT_TRUE(reread->boolValue(AppState::kProviderFoundKey));
    EXPECT_FALSE(reread->value(AppState::kGuideAttributionKey));
    // The file is readable and writable by its owner only.
    EXPECT_EQ(std::filesystem::status(url).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Malformed JSON and valid JSON that isn't an object both read as empty.
    for (const char* text : {"{", "[true]", "\"x\""}) {
        home.write(".local/share/Lumetra/" + std::string(UserDefaults::kFileName), text);
        EXPECT_FALSE(UserDefaults::file(url)->boolValue(AppState::kProviderFoundKey)) << text;
    }

    // A folder where the file belongs, and one where it would be set aside: the write fails, memory keeps
    // the value.
    std::filesystem::remove(url);
    // Directories at the file's path and at its .bak path, each with content, leave the write
    // nowhere to go.
    std::filesystem::create_directories(url / "blocker");
    std::filesystem::create_directories(url.string() + ".bak/blocker");
    auto blocked = UserDefaults::file(url);
    // The write reports failure, but the in-memory value is kept.
    EXPECT_FALSE(blocked->set(AppState::kFirstLocalReadKey, true));
    EXPECT_TRUE(blocked->boolValue(AppState::kFirstLocalReadKey));
}
