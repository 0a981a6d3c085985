// Runs the real Claude Code (installed into .peers by scripts/setup --tests) against a loopback stand-in for
// the Messages API, with our hooks and status-line bridge installed in a throw-away HOME.
#include "core/Forecasting/UsageHistory.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/SerialQueue.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "core/Utilities/JSONLines.h"
#include "support/LoopbackServer.h"
#include "support/ScriptRun.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace lumetra;
using lumetra::testing::LoopbackServer;
using lumetra::testing::readText;
using lumetra::testing::ScriptRun;
using lumetra::testing::TempHome;
using nlohmann::json;
using State = ClaudeBridgeStatus::State;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Resets lie ahead of the run, whole minutes apart from now: Claude Code drops a window whose reset has
// passed.
std::string resetIn(std::chrono::seconds ahead) {
    auto now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>((now + ahead).time_since_epoch()).count());
}
const std::string kFiveHourReset = resetIn(std::chrono::hours(3));
const std::string kSevenDayReset = resetIn(std::chrono::hours(24 * 5));

fs::path claudeBinary() {
    return fs::path(LUMETRA_FIXTURES).parent_path().parent_path() / ".peers/node_modules/.bin/claude";
}

// The stand-in answers every Messages request with one short text reply, streamed when asked, and the
// plan-usage headers that a subscription sign-in receives. It notes the agent state our hook had
// recorded by the time each request arrived.
class MessagesStandIn {
public:
    explicit MessagesStandIn(fs::path activityRecord) : m_activityRecord(std::move(activityRecord)) {
        m_server.server().Post("/v1/messages", [this](const httplib::Request& req, httplib::Response& res) {
            json body = json::parse(req.body, nullptr, false);
            std::string model =
                body.is_object() ? body.value("model", "claude-sonnet-4-5") : "claude-sonnet-4-5";
            {
                std::lock_guard lock(m_mutex);
                json record = json::parse(readText(m_activityRecord), nullptr, false);
                m_statesSeen.push_back(record.is_object() ? record.value("state", "") : "");
                m_models.push_back(model);
            }
            const std::pair<const char*, std::string> headers[] = {
                {"anthropic-ratelimit-unified-status", "allowed"},
                {"anthropic-ratelimit-unified-5h-status", "allowed"},
                {"anthropic-ratelimit-unified-5h-utilization", "0.235"},
                {"anthropic-ratelimit-unified-5h-reset", kFiveHourReset},
                {"anthropic-ratelimit-unified-7d-status", "allowed"},
                {"anthropic-ratelimit-unified-7d-utilization", "0.412"},
                {"anthropic-ratelimit-unified-7d-reset", kSevenDayReset},
                {"anthropic-ratelimit-unified-representative-claim", "five_hour"},
                {"anthropic-ratelimit-unified-reset", kFiveHourReset},
            };
            for (const auto& [name, value] : headers)
                res.set_header(name, value);
            json message = {
                {"id", "msg_01"},           {"type", "message"},
                {"role", "assistant"},      {"model", model},
                {"content", json::array()}, {"stop_reason", nullptr},
                {"stop_sequence", nullptr}, {"usage", {{"input_tokens", 10}, {"output_tokens", 1}}}};
            if (body.is_object() && body.value("stream", false)) {
                const json events[] = {
                    {{"type", "message_start"}, {"message", message}},
                    {{"type", "content_block_start"},
                     {"index", 0},
                     {"content_block", {{"type", "text"}, {"text", ""}}}},
                    {{"type", "content_block_delta"},
                     {"index", 0},
                     {"delta", {{"type", "text_delta"}, {"text", "Done."}}}},
                    {{"type", "content_block_stop"}, {"index", 0}},
                    {{"type", "message_delta"},
                     {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                     {"usage", {{"output_tokens", 2}}}},
                    {{"type", "message_stop"}},
                };
                std::string stream;
                for (const auto& event : events)
                    stream +=
                        "event: " + event["type"].get<std::string>() + "\ndata: " + event.dump() + "\n\n";
                res.set_content(stream, "text/event-stream");
            } else {
                message["content"] = json::array({{{"type", "text"}, {"text", "Done."}}});
                message["stop_reason"] = "end_turn";
                res.set_content(message.dump(), "application/json");
            }
        });
    }

    bool start() { return m_server.start(); }
    std::string baseURL() const { return m_server.baseURL(); }
    std::vector<std::string> statesSeen() {
        std::lock_guard lock(m_mutex);
        return m_statesSeen;
    }
    std::vector<std::string> models() {
        std::lock_guard lock(m_mutex);
        return m_models;
    }

private:
    fs::path m_activityRecord;
    LoopbackServer m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_statesSeen;
    std::vector<std::string> m_models;
};

// A HOME in which Claude Code is signed in with a (fake) subscription, past onboarding, and trusts `project`.
// Claude Code keeps its files in `folder` below HOME: any other than ".claude" is named by
// $CLAUDE_CONFIG_DIR, which also moves Claude Code's ".claude.json" into it.
struct PeerHome {
    TempHome home;
    fs::path project;

    explicit PeerHome(const fs::path& folder = ".claude") {
        const bool configured = folder != ".claude";
        project = home.path() / "project";
        fs::create_directories(project);
        json config = {
            {"hasCompletedOnboarding", true},
            {"lastOnboardingVersion", "2.1.348"},
            {"bypassPermissionsModeAccepted", true},
            {"oauthAccount",
             {{"accountUuid", "11111111-1111-4111-8111-111111111111"},
              {"emailAddress", "dev@example.com"},
              {"organizationUuid", "22222222-2222-4222-8222-222222222222"},
              {"organizationName", "Example"},
              {"billingType", "stripe_subscription"}}},
            {"projects",
             {{project.string(), {{"hasTrustDialogAccepted", true}, {"allowedTools", json::array()}}}}}};
        home.write(configured ? folder / ".claude.json" : fs::path(".claude.json"), config.dump());
        json credentials = {{"claudeAiOauth",
                             {{"accessToken", "sk-ant-oat01-loopback-only"},
                              {"refreshToken", "sk-ant-ort01-loopback-only"},
                              {"expiresAt", 4102444800000},
                              {"scopes", {"user:inference", "user:profile", "user:sessions:claude_code"}},
                              {"subscriptionType", "max"},
                              {"rateLimitTier", "default_claude_max_5x"}}}};
        fs::path file = home.write(folder / ".credentials.json", credentials.dump());
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        home.setEnv("ANTHROPIC_API_KEY", std::nullopt);
        home.setEnv("ANTHROPIC_AUTH_TOKEN", std::nullopt);
        // An empty value would not mean "unset" to Claude Code.
        home.setEnv("CLAUDE_CONFIG_DIR",
                    configured ? std::optional((home.path() / folder).string()) : std::nullopt);
        home.setEnv("DISABLE_AUTOUPDATER", "1");
        home.setEnv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
        home.setEnv("TERM", "xterm-256color");
    }
};

// Claude Code's interactive session on a pseudo-terminal, in its own session so it can be ended whole.
class InteractiveClaude {
public:
    InteractiveClaude(const fs::path& binary, const fs::path& cwd) {
        std::string program = binary.string();
        std::string folder = cwd.string();
        char* argv[] = {program.data(), nullptr};
        struct winsize size {};
        size.ws_row = 40;
        size.ws_col = 120;
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid == 0) {
            if (chdir(folder.c_str()) == 0)
                execve(argv[0], argv, environ);
            _exit(127);
        }
    }
    ~InteractiveClaude() {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_master >= 0)
            close(m_master);
    }
    bool started() const { return m_pid > 0; }
    // Reads what the screen shows for `duration`; the terminal must be drained or the program stalls.
    void pump(std::chrono::milliseconds duration) {
        auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[65536];
                ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                m_screen.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    // Reads until the screen has been still for `quiet`, or `limit` has passed: start-up is done.
    void settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            size_t seen = m_screen.size();
            pump(quiet);
            if (m_screen.size() == seen && seen > 0)
                return;
        }
    }
    void type(const std::string& text) { (void)!write(m_master, text.data(), text.size()); }
    const std::string& screen() const { return m_screen; }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_screen;
};

std::vector<UsageSnapshot> bridgeReadings(const fs::path& journal) {
    std::vector<UsageSnapshot> readings;
    for (auto& s : JSONLines::decodeLines<UsageSnapshot>(readText(journal), UsageSnapshot::fromJson))
        if (s.source == "claude.statusline")
            readings.push_back(std::move(s));
    return readings;
}

} // namespace

TEST(ClaudeCodePeer, HooksRecordOneRealTurn) {
    if (!fs::exists(claudeBinary()))
        GTEST_SKIP() << "Claude Code is not installed in .peers (scripts/setup --tests installs it)";
    // In Claude Code's default folder, and in one named by $CLAUDE_CONFIG_DIR.
    for (const fs::path folder : {".claude", "claude-config"}) {
        SCOPED_TRACE(folder);
        PeerHome peer(folder);
        ASSERT_TRUE(ClaudeActivityHookInstaller::setInstalled(true));
        fs::path activity = peer.home.dataFolder() / "activity";
        MessagesStandIn api(activity / "claude.json");
        ASSERT_TRUE(api.start());
        peer.home.setEnv("ANTHROPIC_BASE_URL", api.baseURL());

        double before = toUnixSeconds(std::chrono::system_clock::now());
        ScriptRun turn({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" -p \"$3\"", "sh", peer.project.string(),
                        claudeBinary().string(), "Say hello"},
                       "");
        ASSERT_TRUE(turn.started());
        auto result = turn.wait();
        double after = toUnixSeconds(std::chrono::system_clock::now());
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, "Done.\n");

        // The prompt hook ran before the request went out, the stop hook after the reply.
        ASSERT_FALSE(api.statesSeen().empty());
        EXPECT_EQ(api.statesSeen().front(), "working");
        json record = json::parse(readText(activity / "claude.json"));
        EXPECT_EQ(record["state"], "done");
        EXPECT_GE(record["ts"].get<double>(), before);
        EXPECT_LE(record["ts"].get<double>(), after);

        std::vector<fs::path> sessions;
        for (const auto& entry : fs::directory_iterator(activity / "claude-sessions"))
            sessions.push_back(entry.path());
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].extension(), ".json");
        EXPECT_EQ(json::parse(readText(sessions[0]))["state"], "done");
        // The session record is named after the session whose transcript Claude Code wrote, and the
        // usage history finds that transcript's tokens.
        bool transcriptFound = false;
        for (const auto& entry : fs::recursive_directory_iterator(peer.home.path() / folder / "projects"))
            transcriptFound |= entry.path().filename() == sessions[0].stem().string() + ".jsonl";
        EXPECT_TRUE(transcriptFound) << sessions[0];
        UsageHistory::Options options;
        options.queue = std::make_shared<SerialQueue>("test.usagehistory");
        auto history = std::make_shared<UsageHistory>(peer.home.dataFolder(), peer.home.path(), options);
        history->refreshSync({Provider::claude});
        EXPECT_GT(history->tokens(Provider::claude, fromUnixSeconds(0)), 0);
    }
}

TEST(ClaudeCodePeer, StatusLineBridgeJournalsPlanUsage) {
    if (!fs::exists(claudeBinary()))
        GTEST_SKIP() << "Claude Code is not installed in .peers (scripts/setup --tests installs it)";
    PeerHome peer;
    ASSERT_EQ(ClaudeStatusLineBridgeInstaller::install().status.state, State::installed);
    MessagesStandIn api(peer.home.dataFolder() / "activity" / "claude.json");
    ASSERT_TRUE(api.start());
    peer.home.setEnv("ANTHROPIC_BASE_URL", api.baseURL());
    fs::path journal = peer.home.dataFolder() / "snapshots.ndjson";

    InteractiveClaude claude(claudeBinary(), peer.project);
    ASSERT_TRUE(claude.started());
    claude.settle(1s, 20s);
    auto deadline = std::chrono::steady_clock::now() + 60s;
    bool submitted = false;
    while (std::chrono::steady_clock::now() < deadline && bridgeReadings(journal).size() < 2) {
        if (!submitted) {
            // Typed again until the request arrives, in case keys were swallowed while starting up.
            claude.type("Say hello");
            claude.pump(300ms);
            claude.type("\r");
            claude.pump(3s);
            submitted = !api.models().empty();
        } else {
            claude.pump(250ms);
        }
    }
    ASSERT_TRUE(submitted) << "no request reached the stand-in; screen:\n" << claude.screen();

    std::vector<UsageSnapshot> readings = bridgeReadings(journal);
    ASSERT_EQ(readings.size(), 2u) << readText(journal);
    std::sort(readings.begin(), readings.end(), [](const auto& a, const auto& b) {
        return a.windowKind == WindowKind::fiveHour && b.windowKind != WindowKind::fiveHour;
    });
    EXPECT_EQ(readings[0].windowKind, WindowKind::fiveHour);
    EXPECT_DOUBLE_EQ(readings[0].usedPercent, 23.5);
    EXPECT_EQ(readings[0].resetAt, fromUnixSeconds(std::stod(kFiveHourReset)));
    EXPECT_EQ(readings[1].windowKind, WindowKind::sevenDay);
    EXPECT_DOUBLE_EQ(readings[1].usedPercent, 41.2);
    EXPECT_EQ(readings[1].resetAt, fromUnixSeconds(std::stod(kSevenDayReset)));
    EXPECT_EQ(readings[0].modelId, api.models().back());

    json meta = json::parse(readText(peer.home.dataFolder() / "claude-meta.json"));
    EXPECT_EQ(meta["modelId"], api.models().back());
    EXPECT_EQ(meta["metadataSource"], "claude.statusline");
    EXPECT_TRUE(JSONLines::parseDate(meta["capturedAt"].get<std::string>()));
}
