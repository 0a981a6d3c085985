/*
 * Checks CodexSessionReader, which picks rollout-*.jsonl files from a sessions folder and reports
 * model, effort and tier from the newest turn_context record. Also checks CodexSessionCache, which
 * rereads the folder at most once a minute and stops offering a result whose context is over 60
 * minutes old. The helpers build JSONL lines and files with set modification times, and every read
 * is made at the fixed kNow, so ages are exact.
 */
#include "core/Providers/Codex/CodexSessionReader.h"
#include "core/Providers/Codex/CodexSessionCache.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;
using lumetra::testing::TempHome;
using json = nlohmann::json;
namespace fs = std::filesystem;
using CodexSessionReader::Live;

namespace {

// The fixed "now" that every timestamp and file time is measured from.
const Date kNow = fromUnixSeconds(1'760'000'000);

// The timestamp is minutesAgo before kNow, so a negative value puts the record in the future.
std::string turnContext(double minutesAgo, const json& payload) {
    json record = {{"type", "turn_context"},
                   {"timestamp", formatISO8601Fractional(addSeconds(kNow, -minutesAgo * 60))},
                   {"payload", payload}};
    return record.dump() + "\n";
}

// A session_meta line whose payload.source is the given string or object.
std::string meta(const json& source) {
    return json{{"type", "session_meta"}, {"payload", {{"source", source}}}}.dump() + "\n";
}

// A session folder with files whose modification times are set relative to kNow.
struct Sessions {
    TempHome home;
    fs::path root = home.path() / ".codex" / "sessions";

    fs::path add(const std::string& name, const std::string& content, double modifiedMinutesAgo = 1,
                 const fs::path& folder = "2025/10/09") {
        fs::path path = root / folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        // File time in seconds, kept as a double so a fractional minute survives. 60 + 1/60
        // minutes gives about 3601 s, just past the one-hour limit.
        double when = toUnixSeconds(kNow) - modifiedMinutesAgo * 60;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
        // The fractional part becomes nanoseconds, so the time set is not rounded to whole
        // seconds.
        times[0].tv_nsec = times[1].tv_nsec =
            static_cast<long>((when - static_cast<double>(times[0].tv_sec)) * 1e9);
        // Index 0 is the access time and index 1 the modification time; the reader's age checks go
        // by the latter.
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
    // Reads at kNow, so ages measured by the reader match the times set by add.
    std::optional<Live> read() { return CodexSessionReader::read(root, kNow); }
};

} // namespace

TEST(CodexSessionReader, FileSelectionAndRecordRules) {
    struct Case {
        const char* name;
        std::function<void(Sessions&)> setup;
        std::optional<std::string> model; // of the result; none for no result
    };
    const json gpt = {{"model", "gpt-5.5"}};
    const Case cases[] = {
        {"no sessions folder", [](Sessions&) {}, std::nullopt},
        {"modified 3600 s ago is read",
         [&](Sessions& s) { s.add("rollout-a.jsonl", turnContext(59, gpt), 60); }, "gpt-5.5"},
        {"modified 3601 s ago is not opened",
         [&](Sessions& s) { s.add("rollout-a.jsonl", turnContext(1, gpt), 60 + 1.0 / 60); }, std::nullopt},
        {"other prefix or extension never read",
         [&](Sessions& s) {
             // Wrong prefix: only names starting with "rollout-" qualify.
             s.add("session-a.jsonl", turnContext(1, gpt));
             // Wrong extension: only ".jsonl" qualifies.
             s.add("rollout-a.json", turnContext(1, gpt));
         },
         std::nullopt},
        {"hidden folders skipped",
         [&](Sessions& s) {
             fs::create_directories(s.root / ".hidden");
             std::ofstream(s.root / ".hidden" / "rollout-a.jsonl") << turnContext(1, gpt);
         },
         std::nullopt},
        {"sub-agent by text",
         [&](Sessions& s) { s.add("rollout-a.jsonl", meta("subagent") + turnContext(1, gpt)); },
         std::nullopt},
        {"sub-agent by object key",
         [&](Sessions& s) {
             // The source counts as sub-agent when it is an object with a "subagent" key, whatever
             // that key's value.
             s.add("rollout-a.jsonl", meta({{"subagent", nullptr}}) + turnContext(1, gpt));
         },
         std::nullopt},
        {"other source is fine",
         [&](Sessions& s) { s.add("rollout-a.jsonl", meta("cli") + turnContext(1, gpt)); }, "gpt-5.5"},
        {"first line beyond the head read is not a sub-agent marker",
         [&](Sessions& s) {
             // The 1100 KiB pad pushes the first line past the head the reader checks, so its
             // sub-agent source is never seen and the file is used.
             json big = {{"type", "session_meta"},
                         {"payload", {{"source", "subagent"}, {"pad", std::string(1100 * 1024, 'p')}}}};
             s.add("rollout-a.jsonl", big.dump() + "\n" + turnContext(1, gpt));
         },
         "gpt-5.5"},
        {"auto-review newest hides older contexts",
         [&](Sessions& s) {
             // The newest context wins even though it is from the auto-review model; the older
             // context is not used instead, so the result is empty.
             s.add("rollout-a.jsonl", turnContext(3, gpt) + turnContext(1, {{"model", "codex-auto-review"}}));
         },
         std::nullopt},
        {"newest context 61 minutes old",
         [&](Sessions& s) { s.add("rollout-a.jsonl", turnContext(61, gpt)); }, std::nullopt},
        {"newest context in the future", [&](Sessions& s) { s.add("rollout-a.jsonl", turnContext(-1, gpt)); },
         std::nullopt},
        {"mention of the word in another record is passed over",
         [&](Sessions& s) {
             // Only a record whose type is turn_context counts. A quoted mention inside another
             // record does not hide the real context before it.
             s.add("rollout-a.jsonl",
                   turnContext(2, gpt) + json{{"type", "event"}, {"text", "\"turn_context\""}}.dump() + "\n");
         },
         "gpt-5.5"},
        {"empty model",
         [&](Sessions& s) {
             s.add("rollout-a.jsonl", turnContext(1, {{"model", ""}}));
         },
         std::nullopt},
        {"only the last 4 MiB are searched",
         [&](Sessions& s) {
             // Filler lines of about 1 KiB.
             std::string filler = json{{"type", "event"}, {"pad", std::string(1024, 'f')}}.dump() + "\n";
             std::string content = turnContext(1, gpt);
             // Grows the file past 4 MiB plus 4 KiB, so the turn context at its start falls
             // outside the tail the reader searches.
             while (content.size() < 4 * 1024 * 1024 + 4096)
                 content += filler;
             s.add("rollout-a.jsonl", content);
         },
         std::nullopt},
        {"only the 20 most recently modified files",
         [&](Sessions& s) {
             // Twenty files modified 1 minute ago with contexts 30 minutes old.
             for (int i = 0; i < 20; ++i)
                 s.add("rollout-new" + std::to_string(i) + ".jsonl",
                       turnContext(30, {{"model", "recent-file"}}), 1);
             // Five files modified 10 minutes ago with newer contexts. They fall outside the 20
             // most recent files, so their newer contexts are never seen.
             for (int i = 0; i < 5; ++i)
                 s.add("rollout-old" + std::to_string(i) + ".jsonl", turnContext(1, {{"model", "old-file"}}),
                       10);
         },
         "recent-file"},
    };
    for (const auto& c : cases) {
        Sessions sessions;
        c.setup(sessions);
        auto live = sessions.read();
        EXPECT_EQ(live ? live->model : std::nullopt, c.model) << c.name;
    }
}

// Effort is lowercased and kept only when it is a known level. A non-string effort blocks the
// reasoning_effort fallback. Tier keeps its case and is dropped when not a string. capturedAt is
// the context's own timestamp.
TEST(CodexSessionReader, EffortAndTier) {
    struct Case {
        json payload;
        std::optional<std::string> effort;
        std::optional<std::string> tier;
    };
    const Case cases[] = {
        {{{"model", "m"}, {"effort", "HIGH"}, {"service_tier", "Priority"}}, "high", "Priority"},
        {{{"model", "m"}, {"effort", "extreme"}}, std::nullopt, std::nullopt},
        {{{"model", "m"}, {"effort", 5}, {"reasoning_effort", "low"}}, std::nullopt, std::nullopt},
        {{{"model", "m"}, {"reasoning_effort", "xhigh"}}, "xhigh", std::nullopt},
        {{{"model", "m"}, {"service_tier", 3}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Sessions sessions;
        sessions.add("rollout-a.jsonl", turnContext(1, c.payload));
        auto live = sessions.read();
        ASSERT_TRUE(live) << c.payload.dump();
        EXPECT_EQ(live->effort, c.effort) << c.payload.dump();
        EXPECT_EQ(live->serviceTier, c.tier) << c.payload.dump();
        EXPECT_EQ(live->capturedAt, addSeconds(kNow, -60));
    }
}

// rollout-a's context is 5 minutes old. Another model 5 minutes older makes the result mixed, but
// one 15 minutes older does not. On equal timestamps, the file modified later decides.
TEST(CodexSessionReader, NewestWinsAndMixedSettings) {
    struct Case {
        const char* name;
        double otherMinutesAgo;
        std::string otherModel;
        bool otherFileNewer;
        std::string chosen;
        bool mixed;
    };
    const Case cases[] = {
        {"other 10 min old with another model", 10, "o3", false, "gpt-5.5", true},
        {"other 20 min old", 20, "o3", false, "gpt-5.5", false},
        {"other 10 min old, same settings", 10, "gpt-5.5", false, "gpt-5.5", false},
        {"equal timestamps: the newer file wins", 5, "o3", true, "o3", true},
    };
    for (const auto& c : cases) {
        Sessions sessions;
        sessions.add("rollout-a.jsonl", turnContext(5, {{"model", "gpt-5.5"}}), 2);
        sessions.add("rollout-b.jsonl", turnContext(c.otherMinutesAgo, {{"model", c.otherModel}}),
                     c.otherFileNewer ? 1 : 3);
        auto live = sessions.read();
        ASSERT_TRUE(live) << c.name;
        EXPECT_EQ(live->model, c.chosen) << c.name;
        EXPECT_EQ(live->isMixed, c.mixed) << c.name;
    }
}

TEST(CodexSessionReader, AFolderThatCannotBeOpenedSkipsOnlyItself) {
    // Two day folders; the one walked first holds a folder that cannot be opened, for a reason other
    // than permission. The process is allowed just enough descriptors for the sessions folder and one
    // day folder, so opening anything below a day folder fails with "too many open files".
    Sessions sessions;
    fs::create_directories(sessions.root / "01");
    fs::create_directories(sessions.root / "02");
    // Asks the filesystem for the walk order, since directory_iterator order is unspecified. The
    // unopenable folder then goes into whichever day folder is listed first.
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(sessions.root))
        order.push_back(entry.path().filename().string());
    ASSERT_EQ(order.size(), 2u);
    fs::create_directories(sessions.root / order[0] / "unopenable");
    sessions.add("rollout-b.jsonl", turnContext(5, {{"model", "gpt-5.5"}}), 2, order[1]);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The two lowest free descriptors; both are closed again at once.
    int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    ::close(first);
    ::close(second);
    rlimit tight = saved;
    // Example: if first is 5 and second is 6, the limit becomes 7. The reader can then open only
    // two descriptors at a time.
    tight.rlim_cur = static_cast<rlim_t>(second) + 1; // only `first` and `second` are free below it
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto live = sessions.read();
    // Restored before any ASSERT, which would return early and leave the process short of
    // descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(live) << "the walk stopped at the folder it could not open";
    EXPECT_EQ(live->model, "gpt-5.5");
}

TEST(CodexSessionCache, ReadsOncePerMinuteAndAgesOut) {
    Sessions sessions;
    // Resolves to .codex/sessions in the temporary HOME, the same folder Sessions writes to.
    CodexSessionCache cache; // the default folder: "sessions" in the Codex home
    ManualClock clock(kNow);
    EXPECT_EQ(cache.latest(clock), std::nullopt) << "no folder yet";

    sessions.add("rollout-a.jsonl", turnContext(1, {{"model", "gpt-5.5"}}), 1);
    clock.advance(Seconds(30));
    // 30 s after the first read the cache does not look again, so the file added since is not
    // seen.
    EXPECT_EQ(cache.latest(clock), std::nullopt) << "the blank result is cached";
    // 61 s after the first read the cache reads again and finds the file.
    clock.advance(Seconds(31));
    auto fresh = cache.latest(clock);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->model, "gpt-5.5");
    EXPECT_EQ(cache.cachedLatest(clock), fresh);

    // The turn context is now 61 minutes old: the cache no longer offers it, latest() still does.
    ManualClock later(addSeconds(*fresh->capturedAt, 61 * 60));
    // With the folder gone, any reread would come back empty, so the next result proves the cache
    // did not read.
    fs::remove_all(sessions.root);
    {
        // 59 s after the last read the cached result is still returned.
        ManualClock justAfter(addSeconds(clock.now(), 59));
        EXPECT_EQ(cache.latest(justAfter), fresh) << "within 60 s of the last read";
    }
    // cachedLatest never reads. At 61 minutes past the context it drops the result as too old.
    EXPECT_EQ(cache.cachedLatest(later), std::nullopt);
}
