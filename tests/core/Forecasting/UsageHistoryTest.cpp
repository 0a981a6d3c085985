#include "core/Forecasting/UsageHistory.h"
#include "core/Platform/Files.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const Date kEpoch = fromUnixSeconds(0);

// A temporary HOME with transcripts, a clock at the real present (so files just written are recent) and
// an injected zone.
struct Fixture {
    TempHome home;
    std::string zone = "UTC";
    ManualClock clock{std::chrono::system_clock::now()};
    unsigned workers = 3;
    std::size_t maxLineBytes = 16u << 20;
    Date ten = fromUnixSeconds(std::floor(toUnixSeconds(clock.now()) / 86400) * 86400 - 86400 + 36000);

    Fixture() { fs::create_directories(home.dataFolder()); }

    std::shared_ptr<UsageHistory> make(RunLoop* loop = nullptr, std::shared_ptr<TaskQueue> queue = nullptr) {
        UsageHistory::Options options;
        options.timeZone = [this] { return zone; };
        options.clock = &clock;
        options.workers = workers;
        options.maxLineBytes = maxLineBytes;
        options.mainLoop = loop;
        options.queue = std::move(queue);
        return std::make_shared<UsageHistory>(home.dataFolder(), home.path(), options);
    }
    fs::path claude(const std::string& name) const { return home.path() / ".claude/projects" / name; }
    fs::path codex(const std::string& name) const { return home.path() / ".codex/sessions" / name; }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static void append(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }
    fs::path cacheFile() const { return home.dataFolder() / UsageHistory::kCacheFileName; }
    json cache() const { return json::parse(readText(cacheFile())); }
    json agg(const fs::path& file) const { return cache()["files"][file.string()]; }
};

std::int64_t allTokens(const UsageHistory& history, Provider provider) {
    return history.tokens(provider, kEpoch);
}

void ageFile(const fs::path& path, Date now, double days) {
    fs::last_write_time(path, fs::file_time_type::clock::now() -
                                  std::chrono::seconds(static_cast<long long>(days * 86400)) +
                                  (fs::file_time_type::clock::now() - fs::file_time_type::clock::now()));
    (void)now;
}

// A history over the same HOME with its cache in `fresh`, on one worker: it reads every file afresh.
std::shared_ptr<UsageHistory> readAfresh(Fixture& f, const Fixture& fresh) {
    UsageHistory::Options options;
    options.timeZone = [] { return std::string("UTC"); };
    options.clock = &f.clock;
    options.workers = 1;
    auto scratch = std::make_shared<UsageHistory>(fresh.home.dataFolder(), f.home.path(), options);
    scratch->refreshSync({Provider::claude, Provider::codex});
    return scratch;
}

void expectSameTotals(const UsageHistory& history, const UsageHistory& scratch, Fixture& f, int days,
                      int lastMinute) {
    for (Provider p : {Provider::claude, Provider::codex}) {
        EXPECT_EQ(history.recentSeries(p, days, f.clock.now()), scratch.recentSeries(p, days, f.clock.now()));
        EXPECT_NEAR(history.costUSD(p, kEpoch), scratch.costUSD(p, kEpoch), 1e-9);
        for (int minute = -3; minute < lastMinute; minute += 3)
            EXPECT_EQ(history.tokens(p, addSeconds(f.ten, minute * 60.0)),
                      scratch.tokens(p, addSeconds(f.ten, minute * 60.0)));
        EXPECT_EQ(history.peakWindow(3, {p}), scratch.peakWindow(3, {p}));
    }
}

// Claude messages `prefix`from ... over the first 40 minutes after ten, alternating two models.
std::string claudeLines(Fixture& f, const std::string& prefix, int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i)
        text += claudeLine(prefix + std::to_string(i), addSeconds(f.ten, (i % 40) * 60.0), 10 + i, i % 7,
                           i % 2 ? "claude-opus-4" : "claude-sonnet-4");
    return text;
}

// Three transcripts holding only their own messages, two sharing some, and a Codex log, scanned once:
// the cache and its index are written. The history that scanned goes on from them.
std::shared_ptr<UsageHistory> writeStartedHome(Fixture& f) {
    for (int i = 0; i < 3; ++i) {
        const std::string own = "own" + std::to_string(i);
        Fixture::write(f.claude("p/" + own + ".jsonl"), claudeLines(f, own + "-", 0, 20));
    }
    Fixture::write(f.claude("p/shareA.jsonl"), claudeLines(f, "shared-", 0, 6) + claudeLines(f, "a-", 0, 4));
    Fixture::write(f.claude("p/s/shareB.jsonl"), claudeLines(f, "shared-", 3, 6));
    Fixture::write(f.codex("c.jsonl"), codexLine(f.ten, 500, 400, 100, 100));
    auto history = f.make();
    history->refreshSync({Provider::claude, Provider::codex});
    return history;
}

} // namespace

TEST(UsageHistory, GrownFileIsReadFromWhereItStopped) {
    Fixture f;
    const auto file = f.claude("p/a.jsonl");
    const std::string first = claudeLine("m1", f.ten, 100, 0);
    Fixture::write(file, first + claudeLine("m2", f.ten, 200, 0));
    auto history = f.make();
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), 300);
    EXPECT_EQ(f.agg(file)["parsedBytes"], fs::file_size(file));

    // Rewrite the first line in place (same length): a grown file is not read again from its start.
    std::string text = readText(file);
    text.replace(text.find("100"), 3, "900");
    Fixture::write(file, text);
    const std::string more = claudeLine("m3", addSeconds(f.ten, 60), 30, 0) + claudeLine("m4", f.ten, 4, 0);
    Fixture::append(file, more);
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), 334);
    EXPECT_EQ(history->lastScanStats().bytesRead, static_cast<std::int64_t>(more.size()));
    const json agg = f.agg(file);
    EXPECT_EQ(agg["parsedBytes"], fs::file_size(file));
    EXPECT_EQ(agg["size"], fs::file_size(file));
    EXPECT_EQ(agg["claudeUsage"].size(), 4u);
    EXPECT_EQ(agg["byMinute"].size(), 2u);

    // Nothing changed: nothing is read.
    history->refreshSync({Provider::claude});
    EXPECT_EQ(history->lastScanStats().filesRead, 0u);
    EXPECT_EQ(allTokens(*history, Provider::claude), 334);
}

TEST(UsageHistory, UnfinishedLastLineWaitsUntilItIsComplete) {
    Fixture f;
    const auto file = f.claude("p/a.jsonl");
    const std::string first = claudeLine("m1", f.ten, 100, 0);
    const std::string second = claudeLine("m2", f.ten, 20, 0);
    const std::size_t cut = second.size() / 2;
    Fixture::write(file, first + second.substr(0, 10));
    auto history = f.make();
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), 100);
    EXPECT_EQ(f.agg(file)["parsedBytes"], first.size());

    // Grown by more of the unfinished line only: the same result, the new size, the same offset.
    Fixture::append(file, second.substr(10, cut - 10));
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), 100);
    EXPECT_EQ(f.agg(file)["parsedBytes"], first.size());
    EXPECT_EQ(f.agg(file)["size"], first.size() + cut);

    Fixture::append(file, second.substr(cut));
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), 120);
    EXPECT_EQ(f.agg(file)["parsedBytes"], first.size() + second.size());
}

TEST(UsageHistory, ReplacedOrShrunkFilesAreReadAgain) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&, const std::string&)> change;
    };
    const Case cases[] = {
        {"truncated and rewritten smaller",
         [](const fs::path& file, const std::string& text) { Fixture::write(file, text); }},
        {"replaced by another file, larger",
         [](const fs::path& file, const std::string& text) {
             const fs::path other = file.string() + ".new";
             Fixture::write(other, text + text.substr(0, text.find('\n') + 1) + text);
             fs::rename(other, file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto file = f.claude("p/a.jsonl");
        Fixture::write(file, claudeLine("m1", f.ten, 1000, 0) + claudeLine("m2", f.ten, 2000, 0) +
                                 claudeLine("m3", f.ten, 3000, 0));
        auto history = f.make();
        history->refreshSync({Provider::claude});
        ASSERT_EQ(allTokens(*history, Provider::claude), 6000);
        c.change(file, claudeLine("n1", f.ten, 7, 0));
        history->refreshSync({Provider::claude});
        EXPECT_EQ(allTokens(*history, Provider::claude), 7);
        EXPECT_EQ(f.agg(file)["size"], fs::file_size(file));
        EXPECT_EQ(f.agg(file)["fileNumber"], Files::stat(file)->inode);
    }
}

TEST(UsageHistory, LookBackActsOnFileDates) {
    Fixture f;
    const auto old = f.claude("p/old.jsonl");
    const auto recent = f.claude("p/recent.jsonl");
    const auto aging = f.codex("2026/01/01/rollout.jsonl");
    Fixture::write(old, claudeLine("o", f.ten, 5, 0));
    ageFile(old, f.clock.now(), 32);
    // Lines three months old in a file written yesterday count, on their own day.
    const Date longAgo = addSeconds(f.ten, -90 * 86400.0);
    Fixture::write(recent, claudeLine("r", longAgo, 40, 0));
    Fixture::write(aging, codexLine(f.ten, 300));
    auto history = f.make();
    history->refreshSync({Provider::claude, Provider::codex});
    EXPECT_EQ(allTokens(*history, Provider::claude), 40);
    EXPECT_EQ(history->tokens(Provider::claude, addSeconds(longAgo, 60)), 0);
    EXPECT_EQ(allTokens(*history, Provider::codex), 300);
    EXPECT_FALSE(f.cache()["files"].contains(old.string()));

    // A cached file untouched for 32 days leaves the cache and the totals.
    ageFile(aging, f.clock.now(), 32);
    history->refreshSync({Provider::claude, Provider::codex});
    EXPECT_EQ(allTokens(*history, Provider::codex), 0);
    EXPECT_FALSE(f.cache()["files"].contains(aging.string()));
}

TEST(UsageHistory, ProvidersLeftOutOfARefreshAreDropped) {
    Fixture f;
    Fixture::write(f.claude("p/a.jsonl"), claudeLine("m", f.ten, 10, 0));
    Fixture::write(f.codex("2026/01/01/a.jsonl"), codexLine(f.ten, 20));
    Fixture::write(f.home.path() / ".codex/archived_sessions/b.jsonl", codexLine(f.ten, 300));
    auto history = f.make();
    history->refreshSync({Provider::codex, Provider::claude, Provider::grok});
    EXPECT_EQ(allTokens(*history, Provider::codex), 320);
    EXPECT_EQ(f.cache()["files"].size(), 3u);
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::codex), 0);
    EXPECT_EQ(history->recentSeries(Provider::codex, 3, f.clock.now()),
              (std::vector<UsageHistory::DayTokens>{{history->lastDayKeys(3, f.clock.now())[0], 0},
                                                    {history->lastDayKeys(3, f.clock.now())[1], 0},
                                                    {history->lastDayKeys(3, f.clock.now())[2], 0}}));
    EXPECT_EQ(allTokens(*history, Provider::claude), 10);
    const json files = f.cache()["files"];
    for (const auto& [path, agg] : files.items())
        EXPECT_EQ(agg["provider"], "claude") << path;
}

TEST(UsageHistory, ListsJsonlFilesAtAnyDepthOnly) {
    Fixture f;
    Fixture::write(f.claude("p/a.jsonl"), claudeLine("a", f.ten, 1, 0));
    Fixture::write(f.claude("p/deep/er/.hidden/b.jsonl"), claudeLine("b", f.ten, 10, 0));
    Fixture::write(f.claude("p/c.JSONL"), claudeLine("c", f.ten, 100, 0));
    Fixture::write(f.claude("p/d.jsonl.bak"), claudeLine("d", f.ten, 1000, 0));
    auto history = f.make();
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), 11);
}

TEST(UsageHistory, CacheIsUsedOnlyWhenWrittenForThisZoneAndVersion) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        bool used;
    };
    const Case cases[] = {
        {"same zone, version 2", [](json&) {}, true},
        {"another zone", [](json& cache) { cache["timeZone"] = "Europe/London"; }, false},
        {"version 1", [](json& cache) { cache["version"] = 1; }, false},
        {"an aggregate without its size", [](json& cache) { cache["files"].begin()->erase("size"); }, false},
        {"a date that is text",
         [](json& cache) { (*cache["files"].begin())["claudeUsage"]["m"]["date"] = "x"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.zone = "America/New_York";
        const auto file = f.claude("p/a.jsonl");
        Fixture::write(file, claudeLine("m", f.ten, 10, 0));
        f.make()->refreshSync({Provider::claude});
        // Mark the stored aggregate so that its use shows: an unchanged file is not read again.
        json cache = f.cache();
        for (auto& [minute, tokens] : cache["files"][file.string()]["byMinute"].items())
            tokens = 777;
        c.edit(cache);
        Fixture::write(f.cacheFile(), cache.dump());

        auto history = f.make();
        EXPECT_EQ(allTokens(*history, Provider::claude), 0) << "the cache waits for the first scan";
        history->refreshSync({Provider::claude});
        EXPECT_EQ(allTokens(*history, Provider::claude), c.used ? 777 : 10);
        EXPECT_EQ(f.cache()["timeZone"], "America/New_York");
        EXPECT_EQ(f.cache()["version"], 2);
    }
}

TEST(UsageHistory, ZoneChangeReadsEverythingAgainInTheNewZone) {
    Fixture f;
    f.zone = "Europe/London";
    const auto file = f.codex("a.jsonl");
    Fixture::write(file, codexEvent("2026-01-01T03:30:00Z", {{"total_tokens", 50}}).dump() + "\n");
    ageFile(file, f.clock.now(), 0);
    auto history = f.make();
    history->refreshSync({Provider::codex});
    EXPECT_EQ(history->peakWindow(1, {Provider::codex}), std::make_pair(3, 4));
    EXPECT_EQ(f.agg(file)["byDay"].begin().key(), "2026-01-01");

    f.zone = "America/New_York";
    history->refreshSync({Provider::codex});
    EXPECT_EQ(history->lastScanStats().filesRead, 1u);
    EXPECT_EQ(history->peakWindow(1, {Provider::codex}), std::make_pair(22, 23));
    EXPECT_EQ(f.agg(file)["byDay"].begin().key(), "2025-12-31");
    EXPECT_EQ(f.cache()["timeZone"], "America/New_York");
}

TEST(UsageHistory, MessageInSeveralTranscriptsCountsOnce) {
    Fixture f;
    const Date tenFive = addSeconds(f.ten, 300);
    const auto a = f.claude("p/a.jsonl");
    const auto b = f.claude("p/s/subagents/b.jsonl");
    Fixture::write(a, claudeLine("shared", f.ten, 100, 5) + claudeLine("", f.ten, 1, 0));
    Fixture::write(b, claudeLine("shared", tenFive, 100, 50, "claude-opus-4") + claudeLine("", f.ten, 1, 0));
    auto history = f.make();
    history->refreshSync({Provider::claude});
    // Once, at the earlier time, with the larger counts and the only model named; lines without an
    // identifier count in every file.
    EXPECT_EQ(history->tokens(Provider::claude, f.ten), 152);
    EXPECT_EQ(history->tokens(Provider::claude, addSeconds(f.ten, 60)), 0);
    EXPECT_EQ(history->peakWindow(1, {Provider::claude}), std::make_pair(10, 11));
    EXPECT_NEAR(history->costUSD(Provider::claude, f.ten), (100 * 15 + 50 * 75) / 1e6 + 2 * 3e-6, 1e-12);

    // When one copy goes, the other counts as its own file has it.
    fs::remove(b);
    history->refreshSync({Provider::claude});
    EXPECT_EQ(history->tokens(Provider::claude, f.ten), 106);
    EXPECT_NEAR(history->costUSD(Provider::claude, f.ten), (100 * 3 + 5 * 15 + 1 * 3) / 1e6, 1e-12);
}

void keptTotalsEqualTotalsBuiltFromScratch(bool cacheWritable);

TEST(UsageHistory, ListsFoldersOfManyEntriesWholeInDirectoryOrder) {
    // A folder of more entries than one directory read takes, folders beside and within it, links: the
    // listing is the depth-first walk in directory order, following links to files but not to folders.
    Fixture f;
    const fs::path root = f.home.path() / ".claude/projects";
    for (int i = 0; i < 1500; ++i)
        Fixture::write(
            root / "big" / ("session-0123456789abcdef-0123456789abcdef-" + std::to_string(i) + ".jsonl"), "");
    for (int i = 0; i < 30; ++i) {
        const fs::path session = root / ("p" + std::to_string(i % 3)) / ("s" + std::to_string(i));
        Fixture::write(session.string() + ".jsonl", "");
        Fixture::write(session / "subagents" / "agent-a.jsonl", "");
        Fixture::write(session / "notes.txt", "");
    }
    fs::create_directory_symlink(root / "p1", root / "big" / "linked-folder");
    fs::create_symlink(root / "p0" / "s0.jsonl", root / "big" / "linked.jsonl");
    fs::create_symlink(root / "missing.jsonl", root / "p2" / "dangling.jsonl");
    std::vector<fs::path> expected;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".jsonl")
            expected.push_back(entry.path());
    ASSERT_EQ(expected.size(), 1500u + 60u + 2u);
    EXPECT_EQ(UsageHistory::jsonl(root), expected);
    EXPECT_EQ(f.make()->claudeFiles(), expected);

    // The scan on several threads lists the same files, and skips only the one it cannot read.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!fs::is_symlink(expected[i]))
            Fixture::write(expected[i], claudeLine("m" + std::to_string(i), f.ten, 1, 0));
    f.workers = 4;
    auto history = f.make();
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), static_cast<std::int64_t>(expected.size() - 2));
    EXPECT_EQ(history->lastScanStats().filesListed, expected.size());
}

TEST(UsageHistory, KeptTotalsEqualTotalsBuiltFromScratch) {
    // Many files sharing messages, changed in every way between scans: the history that follows the
    // changes and one that reads the end state afresh (with another number of workers) agree, whether it
    // goes on from the cache it wrote or could not write one.
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "cache written" : "cache cannot be written");
        keptTotalsEqualTotalsBuiltFromScratch(writable);
    }
}

void keptTotalsEqualTotalsBuiltFromScratch(bool cacheWritable) {
    Fixture f;
    if (!cacheWritable)
        fs::remove_all(f.home.dataFolder());
    auto history = f.make();
    auto compare = [&](const char* step) {
        SCOPED_TRACE(step);
        Fixture fresh;
        auto scratch = readAfresh(f, fresh);
        history->refreshSync({Provider::claude, Provider::codex});
        EXPECT_EQ(history->lastScanStats().cacheWritten, cacheWritable);
        expectSameTotals(*history, *scratch, f, 10, 200);
    };
    auto lines = [&](int file, int from, int count) {
        std::string text;
        for (int i = from; i < from + count; ++i)
            text += claudeLine("msg" + std::to_string((i * 7 + file) % 40),
                               addSeconds(f.ten, (i % 50) * 60.0 + file), 10 + i, i % 9,
                               i % 3 ? "claude-opus-4" : "claude-sonnet-4");
        return text;
    };
    for (int file = 0; file < 12; ++file)
        Fixture::write(f.claude("p" + std::to_string(file % 3) + "/f" + std::to_string(file) + ".jsonl"),
                       lines(file, 0, 30));
    Fixture::write(f.codex("c.jsonl"), codexLine(f.ten, 500, 400, 100, 100));
    compare("first scan");
    Fixture::append(f.claude("p1/f1.jsonl"), lines(1, 30, 20));
    Fixture::append(f.claude("p2/f2.jsonl"), lines(2, 30, 5));
    compare("two files grown");
    Fixture::write(f.claude("p0/f3.jsonl"), lines(3, 100, 8));
    fs::remove(f.claude("p1/f4.jsonl"));
    Fixture::write(f.claude("p0/new.jsonl"), lines(4, 0, 30));
    Fixture::append(f.codex("c.jsonl"), codexLine(f.ten, 20, 10, 0, 10));
    compare("rewritten, removed, added");
    fs::remove(f.claude("p0/f0.jsonl"));
    fs::remove(f.claude("p1/f1.jsonl"));
    Fixture::append(f.claude("p2/f5.jsonl"), lines(5, 30, 10));
    compare("the first holders of shared messages removed");
    Fixture::append(f.claude("p0/f6.jsonl"), lines(6, 30, 10));
    compare("grown after that");
}

TEST(UsageHistory, ChangedFileThatCannotBeOpenedKeepsItsTokens) {
    Fixture f;
    const auto file = f.claude("p/a.jsonl");
    Fixture::write(file, claudeLine("m1", f.ten, 100, 0));
    // Returns which step went wrong, 0 when none did.
    auto scenario = [&]() -> int {
        auto history = f.make();
        history->refreshSync({Provider::claude});
        if (allTokens(*history, Provider::claude) != 100)
            return 1;
        Fixture::append(file, claudeLine("m2", f.ten, 20, 0));
        ::chmod(file.c_str(), 0);
        history->refreshSync({Provider::claude});
        if (allTokens(*history, Provider::claude) != 100)
            return 2;
        ::chmod(file.c_str(), 0644);
        history->refreshSync({Provider::claude});
        return allTokens(*history, Provider::claude) == 120 ? 0 : 3;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(scenario(), 0);
        return;
    }
    // Permissions do not stop root: run the scenario as an unprivileged user in a child process.
    ASSERT_EQ(lumetra::testing::handToOrdinaryUser(f.home.path()), "");
    fs::permissions(f.home.path().parent_path(), fs::perms::others_exec, fs::perm_options::add);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(9);
        _exit(scenario());
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(UsageHistory, BadInputIsSkippedLineByLine) {
    Fixture f;
    f.maxLineBytes = 4096;
    const std::string good = claudeLine("g", f.ten, 5, 0);
    std::string junk(3000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 131) % 256);
    const std::string huge = claudeMessage("h", f.ten, claudeUsage(1000, 0)).dump();
    const std::string longLine =
        huge.substr(0, huge.size() - 1) + ",\"pad\":\"" + std::string(10000, 'x') + "\"}\n";
    Fixture::write(f.claude("p/junk.jsonl"), junk + "\n" + claudeLine("g1", f.ten, 5, 0) + junk);
    Fixture::write(f.claude("p/long.jsonl"),
                   good + longLine + claudeLine("g2", f.ten, 5, 0) + std::string(9000, 'y'));
    Fixture::write(f.claude("p/empty.jsonl"), "");
    Fixture::write(f.claude("p/blank.jsonl"), "\n\n\r\n");
    auto history = f.make();
    history->refreshSync({Provider::claude});
    EXPECT_EQ(allTokens(*history, Provider::claude), 15);
    EXPECT_GE(history->lastScanStats().skippedLongLines, 1);
    // The long unfinished tail is not consumed: it may still be completed.
    EXPECT_EQ(f.agg(f.claude("p/long.jsonl"))["parsedBytes"],
              good.size() + longLine.size() + claudeLine("g2", f.ten, 5, 0).size());
}

TEST(UsageHistory, RefreshCompletesOnTheMainLoopAndNotAfterTheHistoryIsGone) {
    Fixture f;
    Fixture::write(f.claude("p/a.jsonl"), claudeLine("m", f.ten, 10, 0));
    ManualRunLoop loop;
    auto queue = std::make_shared<ManualTaskQueue>();
    auto history = f.make(&loop, queue);
    bool done = false;
    history->refresh({Provider::claude}, [&] { done = true; });
    EXPECT_EQ(queue->runAll(), 1u);
    EXPECT_FALSE(done);
    loop.runPending();
    EXPECT_TRUE(done);
    EXPECT_EQ(allTokens(*history, Provider::claude), 10);

    // The owner lets go while the scan runs: the last release happens on the main loop, never on the
    // history queue, which the history may own.
    std::weak_ptr<UsageHistory> watch = history;
    history->refresh({Provider::claude});
    queue->runAll();
    history.reset();
    EXPECT_FALSE(watch.expired());
    loop.runPending();
    EXPECT_TRUE(watch.expired());

    // Queued, but the history goes away before it runs.
    history = f.make(&loop, queue);
    bool late = false;
    history->refresh({Provider::claude}, [&] { late = true; });
    history.reset();
    queue->runAll();
    loop.runPending();
    EXPECT_FALSE(late);
}

TEST(UsageHistory, NewestClaudeModelContextComesFromTheHistoryQueue) {
    Fixture f;
    Fixture::write(f.claude("p/a.jsonl"), json{{"type", "assistant"},
                                               {"timestamp", formatISO8601Fractional(f.ten)},
                                               {"message", {{"model", "claude-opus-4-1"}}}}
                                                  .dump() +
                                              "\n");
    ManualRunLoop loop;
    auto history = f.make(&loop);
    int updates = 0;
    const auto observer = history->addCacheObserver([&] { ++updates; });
    EXPECT_EQ(history->latestClaudeContext(), std::nullopt); // the first call starts the rebuild
    history->queue()->sync([] {});
    loop.runPending();
    auto context = history->latestClaudeContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->id, "claude-opus-4-1");
    EXPECT_EQ(updates, 1);
    // Without a main loop there is nobody to tell about changes: no context is kept.
    EXPECT_EQ(f.make()->latestClaudeContext(), std::nullopt);
}

TEST(UsageHistory, HistoryStartedFromTheCacheFollowsChangesAsOneReadAfresh) {
    // A history started from the cache keeps most aggregates as text until it needs them; whatever
    // changed since, it agrees with a history that reads the logs afresh, totals and written cache alike.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
    };
    const auto lines = claudeLines;
    const Case cases[] = {
        {"nothing changed", [](Fixture&) {}},
        {"a transcript holding only its own messages grown",
         [&](Fixture& f) { Fixture::append(f.claude("p/own0.jsonl"), lines(f, "own0-", 20, 5)); }},
        {"a new transcript bringing a message that a kept aggregate holds",
         [](Fixture& f) {
             Fixture::write(f.claude("q/new.jsonl"),
                            claudeLine("own1-3", addSeconds(f.ten, -600), 500, 40, "claude-opus-4"));
         }},
        {"a grown transcript bringing such a message",
         [](Fixture& f) { Fixture::append(f.claude("p/own2.jsonl"), claudeLine("own0-4", f.ten, 1, 900)); }},
        {"a transcript removed", [](Fixture& f) { fs::remove(f.claude("p/own1.jsonl")); }},
        {"a transcript sharing a message removed",
         [](Fixture& f) { fs::remove(f.claude("p/shareA.jsonl")); }},
        {"a transcript rewritten shorter",
         [&](Fixture& f) { Fixture::write(f.claude("p/own2.jsonl"), lines(f, "own2-", 0, 3)); }},
        {"a Codex log grown",
         [](Fixture& f) { Fixture::append(f.codex("c.jsonl"), codexLine(f.ten, 20, 10, 0, 10)); }},
    };
    // The history that made the cache goes on from it as a start from it would, after the first scan and
    // after every save: it must agree too, then and after a later change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto first = writeStartedHome(f);
        EXPECT_TRUE(first->lastScanStats().continuedFromIndex);
        const auto written = Files::stat(f.cacheFile());
        {
            Fixture fresh;
            expectSameTotals(*first, *readAfresh(f, fresh), f, 3, 45);
        }

        c.change(f);
        auto history = f.make();
        history->refreshSync({Provider::claude, Provider::codex});
        first->refreshSync({Provider::claude, Provider::codex});
        Fixture fresh;
        auto scratch = readAfresh(f, fresh);
        expectSameTotals(*history, *scratch, f, 3, 45);
        expectSameTotals(*first, *scratch, f, 3, 45);
        EXPECT_EQ(f.cache()["files"], fresh.cache()["files"]);
        if (std::string(c.name) == "nothing changed") {
            EXPECT_EQ(history->lastScanStats().filesRead, 0u);
            EXPECT_EQ(first->lastScanStats().filesRead, 0u);
            const auto now = Files::stat(f.cacheFile());
            ASSERT_TRUE(written && now);
            EXPECT_EQ(now->inode, written->inode) << "an unchanged cache is not written again";
        }

        // A later line repeating a message that two transcripts hold, and one of its own.
        Fixture::write(f.claude("q/late.jsonl"),
                       claudeLine("shared-4", addSeconds(f.ten, -300), 700, 70, "claude-opus-4") +
                           claudeLine("late-0", addSeconds(f.ten, 120), 33, 3));
        first->refreshSync({Provider::claude, Provider::codex});
        EXPECT_TRUE(first->lastScanStats().continuedFromIndex);
        Fixture later;
        auto laterScratch = readAfresh(f, later);
        expectSameTotals(*first, *laterScratch, f, 3, 45);
        EXPECT_EQ(f.cache()["files"], later.cache()["files"]);
    }
}

TEST(UsageHistory, ScanSpreadOverWorkersEqualsAScanOnOne) {
    // Enough text for several workers (some files big enough to be read first), and messages held by
    // several files with other counts, times and models: results applied while the workers read must
    // give what one thread reading in listing order gives, down to the cache.
    Fixture f;
    f.workers = 4;
    auto line = [&](int file, int i) {
        const std::string id = "msg" + std::to_string((i * 13 + file * 7) % 300);
        auto message =
            claudeMessage(id, addSeconds(f.ten, (i % 90) * 60.0 + file), claudeUsage(10 + i % 17, file),
                          (i + file) % 4 ? "claude-opus-4" : "claude-sonnet-4");
        message["padding"] = std::string(4000, 'p');
        return message.dump() + "\n";
    };
    for (int file = 0; file < 24; ++file) {
        std::string text;
        const int lines = file % 6 == 0 ? 1000 : 150;
        for (int i = 0; i < lines; ++i)
            text += line(file, i);
        Fixture::write(f.claude("p" + std::to_string(file % 5) + "/f" + std::to_string(file) + ".jsonl"),
                       text);
    }
    auto history = f.make();
    history->refreshSync({Provider::claude});
    EXPECT_EQ(history->lastScanStats().filesRead, 24u);
    ASSERT_GT(history->lastScanStats().bytesRead, 24 << 20) << "too little text to spread over workers";

    Fixture fresh;
    auto serial = readAfresh(f, fresh);
    expectSameTotals(*history, *serial, f, 3, 100);
    EXPECT_EQ(f.cache(), fresh.cache());
}

TEST(UsageHistory, StartsFromTheCacheIndexWhenItIsWholeAndFromTheTextOtherwise) {
    // Beside the cache file the history keeps an index of it, which a start reads instead of the text.
    // An index that is missing, damaged, of another form or of another cache file is passed over whole:
    // the start reads the text (or, that failing too, the logs) and gives what a fresh read gives.
    const auto lines = claudeLines;
    auto index = [](Fixture& f) { return f.home.dataFolder() / "usage-history-cache.bin"; };
    auto flip = [](const fs::path& path, std::size_t at) {
        std::string bytes = readText(path);
        at = std::min(at, bytes.size() - 1);
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        Fixture::write(path, bytes);
    };
    struct Case {
        const char* name;
        std::function<void(Fixture&)> edit;
        bool fromIndex;
    };
    const Case cases[] = {
        {"the index as written", [](Fixture&) {}, true},
        {"no index", [&](Fixture& f) { fs::remove(index(f)); }, false},
        {"an empty index", [&](Fixture& f) { Fixture::write(index(f), ""); }, false},
        {"an index cut short",
         [&](Fixture& f) {
             const std::string bytes = readText(index(f));
             Fixture::write(index(f), bytes.substr(0, bytes.size() * 2 / 3));
         },
         false},
        {"a byte flipped in its records", [&](Fixture& f) { flip(index(f), 600); }, false},
        {"a byte flipped in its form's version", [&](Fixture& f) { flip(index(f), 16); }, false},
        {"the index of an earlier cache file",
         [&](Fixture& f) {
             const std::string earlier = readText(index(f));
             Fixture::append(f.claude("p/own0.jsonl"), lines(f, "own0-", 20, 2));
             f.make()->refreshSync({Provider::claude, Provider::codex});
             Fixture::write(index(f), earlier);
         },
         false},
        {"the cache text damaged as well",
         [&](Fixture& f) {
             flip(index(f), 600);
             Fixture::write(f.cacheFile(), "{\"version\":2,\"timeZone\":\"UTC\",\"files\":{\"/x\":");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        writeStartedHome(f);
        ASSERT_TRUE(fs::exists(index(f)));

        c.edit(f);
        auto history = f.make();
        history->refreshSync({Provider::claude, Provider::codex});
        EXPECT_EQ(history->lastScanStats().cacheFromIndex, c.fromIndex);
        Fixture fresh;
        auto scratch = readAfresh(f, fresh);
        expectSameTotals(*history, *scratch, f, 3, 45);
        EXPECT_EQ(f.cache()["files"], fresh.cache()["files"]);
        // The index passed over is made good again: the next start reads it.
        auto next = f.make();
        next->refreshSync({Provider::claude, Provider::codex});
        EXPECT_TRUE(next->lastScanStats().cacheFromIndex);
        expectSameTotals(*next, *scratch, f, 3, 45);
    }
}

TEST(UsageHistory, StartFromTheIndexBuildsSharedAggregatesOnlyWhenTheTotalsChange) {
    // The index keeps the totals as they are once the messages two transcripts share are merged, so a
    // start with nothing changed builds no aggregate from the cache text. Damage to a sharing aggregate's
    // text, made in place so that the index still describes the file, shows whether it was read: the
    // start must not read it, and the first change that needs it must, find it damaged and read every log
    // again.
    Fixture f;
    writeStartedHome(f);
    {
        std::string text = readText(f.cacheFile());
        const auto key = text.find("\"" + f.claude("p/s/shareB.jsonl").string() + "\":{");
        ASSERT_NE(key, std::string::npos);
        const auto input = text.find("\"input\":", key);
        ASSERT_NE(input, std::string::npos);
        struct stat before {};
        ASSERT_EQ(::stat(f.cacheFile().c_str(), &before), 0);
        std::fstream file(f.cacheFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(input + 8));
        file.put('x');
        file.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.cacheFile().c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(f.cacheFile().c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
    }

    auto history = f.make();
    history->refreshSync({Provider::claude, Provider::codex});
    EXPECT_TRUE(history->lastScanStats().cacheFromIndex);
    EXPECT_EQ(history->lastScanStats().filesRead, 0u) << "a sharing aggregate was read at the start";
    {
        Fixture fresh;
        expectSameTotals(*history, *readAfresh(f, fresh), f, 3, 45);
    }

    // A transcript sharing messages grows: the aggregates taken apart are built, the damage is found, and
    // the cache is given up whole.
    Fixture::append(f.claude("p/shareA.jsonl"), claudeLine("shared-7", addSeconds(f.ten, 60), 70, 7));
    history->refreshSync({Provider::claude, Provider::codex});
    EXPECT_EQ(history->lastScanStats().filesRead, 6u);
    Fixture fresh;
    expectSameTotals(*history, *readAfresh(f, fresh), f, 3, 45);
    EXPECT_EQ(f.cache()["files"], fresh.cache()["files"]);
}
