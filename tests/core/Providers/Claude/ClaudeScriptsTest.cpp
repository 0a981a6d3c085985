/*
 * Runs the deployed Python status-line bridge and activity hook as child processes against a
 * temporary home, then checks what they print, append and log. BridgeHome installs the bridge
 * through the installer and gives the paths of the NDJSON journal and the meta file the bridge
 * writes. statusInput builds the JSON the bridge reads on stdin, and readings decodes the journal
 * back into UsageSnapshot values. Further tests cover the bridge sharing the journal and its lock
 * with SnapshotStore, wrapping a user's own status line, shell quoting of the installed commands,
 * and bad input that must still exit with status 0. Table-driven tests build a fresh home for
 * every row, so no row sees files written by another.
 */
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Clock.h"
#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/JSONLines.h"
#include "core/Utilities/Shell.h"
#include "support/FakeCodex.h"
#include "support/ScriptRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::runPython;
using lumetra::testing::ScriptRun;
using lumetra::testing::TempHome;
using nlohmann::json;
using State = ClaudeBridgeStatus::State;
namespace Bridge = lumetra::ClaudeStatusLineBridgeInstaller;
namespace Hooks = lumetra::ClaudeActivityHookInstaller;
namespace fs = std::filesystem;

namespace {

const double kFiveHourReset = 1797420000; // 2026-12-16T10:40:00Z
// Both resets are Unix seconds, as the input carries them; ReadingsCarryResetAndModelSettings
// compares them through fromUnixSeconds, so changing a value here needs no other edit.
const double kSevenDayReset = 1797900000;

// What current Claude Code sends a status-line command, trimmed to the members that matter here.
json statusInput(std::optional<double> fiveHour, std::optional<double> sevenDay,
                 const std::string& displayName = "Opus 4.5") {
    // Rate limits are added only for the windows passed in, so two nullopts model the input before
    // the first reply, where the bridge prints just the display name and stores nothing.
    json input = {
        {"session_id", "9fb51a3a-2cc5-49db-b214-9644870c6382"},
        {"transcript_path", "/home/u/.claude/projects/p/9fb51a3a.jsonl"},
        {"model", {{"id", "claude-opus-4-5"}, {"display_name", displayName}}},
        {"effort", {{"level", "high"}}},
        {"thinking", {{"enabled", true}}},
        {"fast_mode", false},
        {"version", "2.1.348"},
    };
    if (fiveHour)
        input["rate_limits"]["five_hour"] = {{"used_percentage", *fiveHour}, {"resets_at", kFiveHourReset}};
    if (sevenDay)
        input["rate_limits"]["seven_day"] = {{"used_percentage", *sevenDay}, {"resets_at", kSevenDayReset}};
    return input;
}

// A home with the bridge installed the way the app installs it.
struct BridgeHome {
    // Declared as a member so it is built before the constructor body runs; the bridge is
    // therefore installed into this temporary HOME and not into the real one.
    TempHome home;
    // An EXPECT and not an ASSERT, so a failed install is reported but the test goes on and shows
    // what the script did without it.
    BridgeHome() { EXPECT_NE(Bridge::install().status.state, State::error); }
    fs::path journal() const { return home.dataFolder() / "snapshots.ndjson"; }
    fs::path meta() const { return home.dataFolder() / "claude-meta.json"; }
    // Lines that fromJson cannot decode are not returned;
    // StartsOnAFreshLineAndEscapesLineSeparators relies on a half-written line yielding no
    // reading.
    std::vector<UsageSnapshot> readings() const {
        return JSONLines::decodeLines<UsageSnapshot>(readText(journal()), UsageSnapshot::fromJson);
    }
    // Runs the deployed script with no arguments and the given bytes on stdin; the result carries
    // the exit status and stdout.
    lumetra::testing::ScriptResult run(const std::string& input) const {
        return runPython(Bridge::scriptPath(), {}, input);
    }
};

// Reads the statusLine command back from settings under the current HOME, so the test runs exactly
// the string the installer quoted.
std::string installedStatusCommand() {
    return json::parse(readText(Paths::home() / ".claude/settings.json"))["statusLine"]["command"];
}

} // namespace

// Each row gives raw stdin, the readings expected in journal order as window and used percent,
// whether claude-meta.json must exist, and the exact stdout.
TEST(ClaudeStatusLineBridgeScript, AppendsReadingsForWhateverArrives) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::pair<WindowKind, double>> readings;
        bool meta;
        std::string output;
    };
    // Only rows whose input carries the model object write meta and print the display name; with
    // no usable reading and no model the output falls back to "Lumetra". Clamping example: 150 is
    // stored as 100 and -3 as 0, and a resets_at given as text does not cost the reading.
    const Case cases[] = {
        {"both windows",
         statusInput(23.5, 41.2).dump(),
         {{WindowKind::fiveHour, 23.5}, {WindowKind::sevenDay, 41.2}},
         true,
         "Opus 4.5 · 5h 24% · 7d 41%\n"},
        {"no rate limits before the first reply",
         statusInput(std::nullopt, std::nullopt).dump(),
         {},
         true,
         "Opus 4.5\n"},
        {"seven days only",
         statusInput(std::nullopt, 7).dump(),
         {{WindowKind::sevenDay, 7}},
         true,
         "Opus 4.5 · 7d 7%\n"},
        {"out of range is clamped",
         R"({"rate_limits":{"five_hour":{"used_percentage":150,"resets_at":"later"},"seven_day":{"used_percentage":-3}}})",
         {{WindowKind::fiveHour, 100}, {WindowKind::sevenDay, 0}},
         false,
         "5h 100% · 7d 0%\n"},
        {"wrong types",
         R"({"model":"opus","rate_limits":{"five_hour":{"used_percentage":"12"},"seven_day":{"used_percentage":true}}})",
         {},
         false,
         "Lumetra\n"},
        {"rate limits not an object", R"({"rate_limits":[1,2],"effort":"high"})", {}, false, "Lumetra\n"},
        {"not JSON", "garbage{", {}, false, "Lumetra\n"},
        {"not UTF-8", std::string("\xff\xfe{\"rate_limits\":", 16), {}, false, "Lumetra\n"},
        {"empty", "", {}, false, "Lumetra\n"},
        {"a JSON array", "[{\"rate_limits\":{}}]", {}, false, "Lumetra\n"},
    };
    for (const auto& c : cases) {
        BridgeHome h;
        // Floored to whole seconds so that a timestamp stored at second precision within the same
        // second still compares not earlier than before.
        Date before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        auto result = h.run(c.input);
        Date after = std::chrono::system_clock::now();
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;

        std::vector<UsageSnapshot> readings = h.readings();
        // ASSERT ends the whole test and not just this row, so a count mismatch hides the rows
        // after it.
        ASSERT_EQ(readings.size(), c.readings.size()) << c.name;
        for (size_t i = 0; i < readings.size(); ++i) {
            const UsageSnapshot& s = readings[i];
            EXPECT_EQ(s.provider, Provider::claude) << c.name;
            EXPECT_EQ(s.windowKind, c.readings[i].first) << c.name;
            EXPECT_DOUBLE_EQ(s.usedPercent, c.readings[i].second) << c.name;
            // Remaining is the complement of used: 23.5 used gives 76.5 remaining, and a clamped
            // 100 gives 0.
            EXPECT_DOUBLE_EQ(s.remainingPercent, 100 - c.readings[i].second) << c.name;
            EXPECT_EQ(s.source, "claude.statusline") << c.name;
            EXPECT_EQ(s.sourceConfidence, SourceConfidence::high) << c.name;
            bool five = s.windowKind == WindowKind::fiveHour;
            // 300 minutes is five hours; 10080 is seven days of 1440 minutes.
            EXPECT_EQ(s.windowDurationMins, five ? 300 : 10080) << c.name;
            EXPECT_EQ(s.limitName, five ? "fiveHour" : "sevenDay") << c.name;
            EXPECT_GE(s.timestamp, before) << c.name;
            EXPECT_LE(s.timestamp, after) << c.name;
        }
        EXPECT_EQ(fs::exists(h.meta()), c.meta) << c.name;
    }
}

// Checks that the reset times and the model settings from the input reach every reading, the meta
// file and ClaudeEstimator.
TEST(ClaudeStatusLineBridgeScript, ReadingsCarryResetAndModelSettings) {
    BridgeHome h;
    ASSERT_EQ(h.run(statusInput(23.5, 41.2).dump()).status, 0);
    std::vector<UsageSnapshot> readings = h.readings();
    ASSERT_EQ(readings.size(), 2u);
    // The five-hour reading is appended before the seven-day one, so index 0 carries
    // kFiveHourReset.
    EXPECT_EQ(readings[0].resetAt, fromUnixSeconds(kFiveHourReset));
    EXPECT_EQ(readings[1].resetAt, fromUnixSeconds(kSevenDayReset));
    for (const auto& s : readings) {
        EXPECT_EQ(s.modelId, "claude-opus-4-5");
        EXPECT_EQ(s.modelDisplayName, "Opus 4.5");
        EXPECT_EQ(s.effortLevel, "high");
        EXPECT_EQ(s.thinkingEnabled, true);
        // The input has fast_mode false, which the bridge records as the speed mode "standard".
        EXPECT_EQ(s.speedMode, "standard");
        EXPECT_EQ(s.metadataSource, "claude.statusline");
        EXPECT_EQ(s.metadataAt, s.timestamp);
        // The input has no account data, so no account key is set.
        EXPECT_EQ(s.accountKey, std::nullopt);
    }

    // "claude-meta.json" in the shape of the current model settings.
    json meta = json::parse(readText(h.meta()));
    EXPECT_EQ(meta["modelId"], "claude-opus-4-5");
    EXPECT_EQ(meta["modelDisplayName"], "Opus 4.5");
    EXPECT_EQ(meta["effortLevel"], "high");
    EXPECT_EQ(meta["thinkingEnabled"], true);
    EXPECT_EQ(meta["speedMode"], "standard");
    EXPECT_EQ(meta["metadataSource"], "claude.statusline");
    EXPECT_FALSE(meta.contains("isMixed"));
    // capturedAt is text; it must equal the first reading's timestamp, so meta and readings are
    // stamped with one instant.
    std::optional<Date> captured = JSONLines::parseDate(meta["capturedAt"].get<std::string>());
    ASSERT_TRUE(captured);
    EXPECT_EQ(*captured, readings[0].timestamp);

    // The app reads it back as the current model settings.
    auto current = ClaudeEstimator::readCurrentSettings();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->modelId, "claude-opus-4-5");
    EXPECT_EQ(current->effortLevel, "high");
    EXPECT_EQ(current->capturedAt, readings[0].timestamp);
}

TEST(ClaudeStatusLineBridgeScript, RepeatsWithinFiveMinutesAreNotAppended) {
    BridgeHome h;
    ASSERT_EQ(h.run(statusInput(23.5, 41.2).dump()).status, 0);
    ASSERT_EQ(h.run(statusInput(23.5, 41.2).dump()).status, 0);
    EXPECT_EQ(h.readings().size(), 2u);
    ASSERT_EQ(h.run(statusInput(24, 41.2).dump()).status, 0);
    std::vector<UsageSnapshot> readings = h.readings();
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[2].windowKind, WindowKind::fiveHour);
    EXPECT_DOUBLE_EQ(readings[2].usedPercent, 24);
}

// The journal is seeded with a record cut off before its newline; the bridge must begin its own
// line after a newline, or the two records would merge into one undecodable line.
TEST(ClaudeStatusLineBridgeScript, StartsOnAFreshLineAndEscapesLineSeparators) {
    BridgeHome h;
    // An earlier writer died mid-line.
    h.home.write(".local/share/Lumetra/snapshots.ndjson", "{\"id\":\"half");
    // The display name embeds raw separator bytes that must reach the journal only in escaped form
    // and still decode back to the same name.
    std::string name = "Opus\xe2\x80\xa8"
                       "4.5\xc2\x85"
                       "x\xe2\x80\xa9";
    ASSERT_EQ(h.run(statusInput(10, std::nullopt, name).dump()).status, 0);

    std::string journal = readText(h.journal());
    // rfind at position 0 tests a prefix: the journal must start with the half record, a newline,
    // then the new record's opening brace.
    EXPECT_EQ(journal.rfind("{\"id\":\"half\n{", 0), 0u) << journal;
    EXPECT_EQ(journal.back(), '\n');
    for (const char* raw : {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xc2\x85"})
        EXPECT_EQ(journal.find(raw), std::string::npos);
    EXPECT_NE(journal.find("\\u2028"), std::string::npos);

    std::vector<UsageSnapshot> readings = h.readings();
    ASSERT_EQ(readings.size(), 1u) << journal;
    // The escaped name round-trips through the journal to the exact bytes that were sent.
    EXPECT_EQ(readings[0].modelDisplayName, name);
}

// The bridge and SnapshotStore share one journal file; the store must read the bridge's lines and
// may rewrite the file during maintenance.
TEST(ClaudeStatusLineBridgeScript, TheAppReadsAndMaintainsWhatTheBridgeAppends) {
    BridgeHome h;
    SnapshotStore store(h.journal());
    UsageSnapshot own = *UsageSnapshot::fromJson(
        json{{"id", "8F2C1A3E-4B5D-4E6F-9A0B-1C2D3E4F5A6B"},
             {"provider", "codex"},
             {"timestamp", JSONLines::encodeDate(std::chrono::system_clock::now() - std::chrono::hours(1))},
             {"windowKind", "fiveHour"},
             {"usedPercent", 12},
             {"remainingPercent", 88},
             {"source", "codex.app-server"},
             {"sourceConfidence", "high"}});
    // One app-written reading plus the bridge's two gives the three entries expected next.
    store.append(own);
    ASSERT_EQ(h.run(statusInput(23.5, 41.2).dump()).status, 0);
    ASSERT_EQ(store.all().size(), 3u);
    auto latest = store.latest(Provider::claude, WindowKind::sevenDay);
    ASSERT_TRUE(latest);
    EXPECT_DOUBLE_EQ(latest->usedPercent, 41.2);

    // The deployed script carries the lock marker, so maintenance may rewrite the journal.
    auto before = Files::stat(h.journal());
    store.maintain(30, true);
    auto after = Files::stat(h.journal());
    ASSERT_TRUE(before && after);
    // A changed inode shows the journal was replaced by a rewritten file rather than left in
    // place.
    EXPECT_NE(after->inode, before->inode) << "maintenance deferred instead of rewriting";
    EXPECT_EQ(store.all().size(), 3u);
}

namespace {

// Whether `pid` sleeps between tries while it holds `path` open: it met the lock taken and waits to try
// again, rather than having given up.
bool sleepsWithOpen(pid_t pid, const fs::path& path) {
    // Linux only: /proc/<pid>/syscall starts with the number of the call the process is blocked
    // in, and reads "running" otherwise, which fails the numeric read and returns false.
    const fs::path process = "/proc/" + std::to_string(pid);
    long call = -1;
    // A process that has exited also fails the read, so a bridge that gave up is never mistaken
    // for one that waits.
    if (!(std::ifstream(process / "syscall") >> call) || call != SYS_clock_nanosleep)
        return false;
    std::error_code error;
    // Errors leave the iteration empty and read_symlink returns an empty path, so a vanished
    // process yields false rather than throwing.
    for (const auto& fd : fs::directory_iterator(process / "fd", error))
        if (fs::read_symlink(fd.path(), error) == path)
            return true;
    return false;
}

} // namespace

// The test takes the exclusive flock on the lock file beside the journal; the bridge must sleep
// and retry instead of writing or exiting, then finish once the lock is released.
TEST(ClaudeStatusLineBridgeScript, WaitsForTheJournalLock) {
    BridgeHome h;
    fs::path lockPath = h.journal().string() + ".lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    // python3 is found on PATH, falling back to /usr/bin/python3; the process runs in the
    // background so it can be observed while blocked.
    ScriptRun run({Shell::which("python3").value_or("/usr/bin/python3"), Bridge::scriptPath().string()},
                  statusInput(23.5, 41.2).dump());
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(lumetra::testing::waitFor([&] { return sleepsWithOpen(run.pid(), lockPath); }))
        << "the bridge must wait while the app holds the lock";
    // Still running after being seen asleep, so it did not give up after one try.
    EXPECT_TRUE(run.running());
    EXPECT_EQ(readText(h.journal()), "");

    // Releasing the lock lets the next retry succeed, and both readings are appended.
    flock(lock, LOCK_UN);
    ::close(lock);
    auto result = run.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(h.readings().size(), 2u);
}

// The user's command reads the same stdin and writes it to seen.json, which proves the bridge
// passes the input on byte for byte.
TEST(ClaudeStatusLineBridgeScript, WrapsTheUsersOwnStatusLine) {
    TempHome home;
    // The user's line reads the same input and prints its own text.
    std::string own = "cat > \"$HOME/seen.json\"; printf 'my line'";
    home.write(".claude/settings.json", json{{"statusLine", {{"type", "command"}, {"command", own}}}}.dump());
    ASSERT_EQ(Bridge::install().status.state, State::wrapping);

    // Valid and unparsable input alike produce the user's text exactly, with no newline added, and
    // reach the user's command unchanged.
    for (const std::string& input : {statusInput(5, 6).dump(), std::string("not json at all")}) {
        auto result = runPython(Bridge::scriptPath(), {}, input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "my line");
        EXPECT_EQ(readText(home.path() / "seen.json"), input);
    }
    // Only the valid input gave readings: two from it, none from the garbage.
    EXPECT_EQ(JSONLines::decodeLines<UsageSnapshot>(readText(home.dataFolder() / "snapshots.ndjson"),
                                                    UsageSnapshot::fromJson)
                  .size(),
              2u);
}

// The home path holds quotes, command substitution, backticks, a backslash and a semicolon; each
// installed command must still run through /bin/sh -c with the path taken literally.
TEST(ClaudeScripts, InstalledCommandsSurviveAnyHomePath) {
    TempHome base;
    fs::path odd = base.path() / "it's a \"home\" $(touch pwned) `x` \\ ;";
    fs::create_directories(odd);
    base.setEnv("HOME", odd.string());
    ASSERT_EQ(Bridge::install().status.state, State::installed);
    ASSERT_TRUE(Hooks::setInstalled(true));

    // Run the commands exactly as Claude Code does: through the shell.
    ScriptRun line({"/bin/sh", "-c", installedStatusCommand()}, statusInput(12, 34).dump());
    auto result = line.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "Opus 4.5 · 5h 12% · 7d 34%\n");
    fs::path data = odd / ".local/share/Lumetra";
    EXPECT_EQ(
        JSONLines::decodeLines<UsageSnapshot>(readText(data / "snapshots.ndjson"), UsageSnapshot::fromJson)
            .size(),
        2u);

    ScriptRun hook({"/bin/sh", "-c", Hooks::command("working")}, R"({"session_id":"s1"})");
    EXPECT_EQ(hook.wait().status, 0);
    EXPECT_EQ(json::parse(readText(data / "activity/claude.json"))["state"], "working");
    // No pwned file in the working folder or the odd home shows that no substitution in the path
    // was run.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_FALSE(fs::exists(odd / "pwned"));
}

TEST(ClaudeActivityScript, RecordsTheAgentAndSessionState) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::optional<std::string> state;   // claude.json, none when nothing is written
        std::optional<std::string> session; // the session file's name, none when none is written
    };
    // claude.json is written whenever agent and state are known, even when stdin is garbage; a
    // session file is added only when session_id is text that stays inside claude-sessions, so
    // "../../escape" and 42 write none.
    const Case cases[] = {
        {"prompt submitted",
         {"claude", "working"},
         R"({"session_id":"abc-123","transcript_path":"/t.jsonl","cwd":"/p","hook_event_name":"UserPromptSubmit"})",
         "working",
         "abc-123.json"},
        {"stopped",
         {"claude", "done"},
         R"({"session_id":"abc-123","hook_event_name":"Stop"})",
         "done",
         "abc-123.json"},
        {"session id that climbs out",
         {"claude", "working"},
         R"({"session_id":"../../escape"})",
         "working",
         std::nullopt},
        {"session id not text", {"claude", "done"}, R"({"session_id":42})", "done", std::nullopt},
        {"garbage input", {"claude", "working"}, "}{", "working", std::nullopt},
        {"unknown state", {"claude", "busy"}, R"({"session_id":"abc"})", std::nullopt, std::nullopt},
        {"unknown agent", {"../x", "working"}, R"({"session_id":"abc"})", std::nullopt, std::nullopt},
        {"no arguments", {}, "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TempHome home;
        ASSERT_TRUE(Hooks::setInstalled(true));
        fs::path activity = home.dataFolder() / "activity";
        // Taken in fractional seconds to match the hook's numeric ts field.
        double before = toUnixSeconds(std::chrono::system_clock::now());
        auto result = runPython(Hooks::scriptPath(), c.args, c.input);
        double after = toUnixSeconds(std::chrono::system_clock::now());
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.output, "") << c.name << ": a prompt hook's output would reach the model";

        if (c.state) {
            json record = json::parse(readText(activity / "claude.json"));
            EXPECT_EQ(record["state"], *c.state) << c.name;
            ASSERT_TRUE(record["ts"].is_number()) << c.name;
            // One second of slack on each side allows for the hook's own clock rounding.
            EXPECT_GE(record["ts"].get<double>(), before - 1) << c.name;
            EXPECT_LE(record["ts"].get<double>(), after + 1) << c.name;
        }
        std::vector<std::string> entries;
        // Every regular file under the data folder is collected, so any stray file the hook writes
        // makes the sorted lists differ.
        for (const auto& entry : fs::recursive_directory_iterator(home.dataFolder()))
            if (entry.is_regular_file())
                entries.push_back(fs::relative(entry.path(), home.dataFolder()).string());
        std::sort(entries.begin(), entries.end());
        // The deployed hook and the journal are present in every row; only the activity files
        // vary.
        std::vector<std::string> expected = {"lumetra-activity.py", "snapshots.ndjson"};
        if (c.state)
            expected.push_back("activity/claude.json");
        if (c.session) {
            expected.push_back("activity/claude-sessions/" + *c.session);
            EXPECT_EQ(json::parse(readText(activity / "claude-sessions" / *c.session))["state"], *c.state);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries, expected) << c.name;
    }
}

namespace {

// Inputs that neither script can use, of every kind: too deep, too large, numbers too long to be
// numbers, bytes that are not text, and readings whose values no window can have.
struct BadInput {
    // Label used in SCOPED_TRACE, and compared by text to pick out rows that need special
    // handling.
    const char* name;
    std::string input;
    const char* logged; // the part of the log line that says why
};

// Four hundred nines overflow a float to infinity, which the bridge rejects as not a finite
// number.
std::vector<BadInput> badInputs() {
    std::string digits(400, '9');
    json farReset = statusInput(30, 40);
    // Only the five-hour reset is moved far off; the seven-day reading keeps kSevenDayReset and is
    // expected to pass.
    farReset["rate_limits"]["five_hour"]["resets_at"] = "2300-01-01T00:00:00Z";
    return {
        {"200,000 brackets", std::string(200000, '['), "input ignored: RecursionError"},
        {"a used percentage of 400 digits",
         R"({"rate_limits":{"five_hour":{"used_percentage":)" + digits +
             R"(},"seven_day":{"used_percentage":)" + digits + "}}}",
         "dropped an implausible fiveHour reading: used percent is not a finite number"},
        {"three megabytes", "{\"a\":\"" + std::string(3 * 1024 * 1024, 'x') + "\"}",
         "input over 1048576 bytes"},
        {"a reset far from now", farReset.dump(), "dropped an implausible fiveHour reading: reset time"},
    };
}

// Creates an empty app.log so each test reads only what the script wrote during its own run.
fs::path preparedLog(const TempHome& home) {
    fs::path log = home.dataFolder() / "logs" / "app.log";
    fs::create_directories(log.parent_path());
    // A temporary stream creates or truncates the file and closes it at the end of the statement.
    std::ofstream{log};
    return log;
}

} // namespace

// Every bad input still exits 0 and prints a line; the journal gets nothing that failed a rule,
// and the log names the reason.
TEST(ClaudeStatusLineBridgeScript, AnyInputLeavesTheStatusLineAndNothingBadInTheJournal) {
    for (const auto& c : badInputs()) {
        SCOPED_TRACE(c.name);
        BridgeHome h;
        fs::path log = preparedLog(h.home);
        auto result = h.run(c.input);
        EXPECT_EQ(result.status, 0);
        // Only the reading that passes the rule is shown and stored: the seven-day one of the far reset.
        const bool sevenDayKept = std::string(c.name) == "a reset far from now";
        EXPECT_EQ(result.output, sevenDayKept ? "Opus 4.5 · 5h 30% · 7d 40%\n" : "Lumetra\n");
        auto readings = h.readings();
        if (sevenDayKept) {
            ASSERT_EQ(readings.size(), 1u);
            EXPECT_EQ(readings[0].windowKind, WindowKind::sevenDay);
        } else {
            EXPECT_TRUE(readings.empty());
        }
        std::string text = readText(log);
        EXPECT_NE(text.find("WARN Claude status-line bridge: " + std::string(c.logged)), std::string::npos)
            << text;
        // A 600-byte cap keeps the log from echoing the input; the megabyte row would overflow it
        // at once.
        EXPECT_LT(text.size(), 600u) << "logged in a short line or two";
    }

    // Wrapping the user's own line: it is printed whatever the input.
    TempHome home;
    home.write(
        ".claude/settings.json",
        json{{"statusLine", {{"type", "command"}, {"command", "cat > /dev/null; printf 'my line'"}}}}.dump());
    ASSERT_EQ(Bridge::install().status.state, State::wrapping);
    for (const auto& c : badInputs()) {
        SCOPED_TRACE(c.name);
        auto result = runPython(Bridge::scriptPath(), {}, c.input);
        EXPECT_EQ(result.status, 0);
        // The user's own text is printed whatever the input, since the bridge passes stdin on
        // without needing to parse it.
        EXPECT_EQ(result.output, "my line");
    }
}

// The state comes from the arguments, so the hook records "working" whatever stdin holds; warnings
// are checked only for the two rows the hook reports, the bracket flood and the oversize input.
TEST(ClaudeActivityScript, AnyInputExitsQuietlyAndStillRecordsTheState) {
    for (const auto& c : badInputs()) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ASSERT_TRUE(Hooks::setInstalled(true));
        fs::path log = preparedLog(home);
        auto result = runPython(Hooks::scriptPath(), {"claude", "working"}, c.input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(json::parse(readText(home.dataFolder() / "activity/claude.json"))["state"], "working");
        std::string text = readText(log);
        EXPECT_LT(text.size(), 600u);
        if (std::string(c.name) == "200,000 brackets" || std::string(c.name) == "three megabytes") {
            EXPECT_NE(text.find("WARN Activity hook: " + std::string(c.logged)), std::string::npos) << text;
        }
    }
}
