// Every reader and installer of Claude Code's files follows $CLAUDE_CONFIG_DIR, as Claude Code does.
#include "core/Forecasting/ClaudeModelContextCache.h"
#include "core/Forecasting/UsageHistory.h"
#include "core/Platform/ClaudePaths.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Providers/Claude/ClaudeCredentialSource.h"
#include "core/Providers/Claude/ClaudeStatusLineBridgeInstaller.h"
#include "support/TempHome.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::testing;
using nlohmann::json;
using State = ClaudeBridgeStatus::State;
namespace Bridge = lumetra::ClaudeStatusLineBridgeInstaller;
namespace Hooks = lumetra::ClaudeActivityHookInstaller;
namespace fs = std::filesystem;

namespace {

std::optional<ClaudeModelContext> latestModel(const fs::path& home, Date now) {
    ManualRunLoop loop(now);
    ManualTaskQueue queue;
    ClaudeModelContextCache cache(home, loop, queue, loop);
    cache.latest();
    queue.runAll();
    return cache.latest();
}

std::int64_t claudeTokens(const fs::path& home, const fs::path& dataFolder, const ManualClock& clock) {
    UsageHistory::Options options;
    options.timeZone = [] { return std::string("UTC"); };
    options.clock = &clock;
    auto history = std::make_shared<UsageHistory>(dataFolder, home, options);
    history->refreshSync({Provider::claude});
    return history->tokens(Provider::claude, fromUnixSeconds(0));
}

// Sets $CLAUDE_CONFIG_DIR to `variable`, where "@HOME@" stands for the temporary home; unset for none.
void setConfigFolder(TempHome& home, const std::optional<std::string>& variable) {
    if (!variable)
        return;
    std::string value = *variable;
    if (value.starts_with("@HOME@"))
        value.replace(0, 6, home.path().string());
    home.setEnv("CLAUDE_CONFIG_DIR", value);
}

} // namespace

TEST(ClaudeConfigFolder, ReadersAndInstallersUseTheFolderClaudeCodeUses) {
    struct Case {
        const char* name;
        std::optional<std::string> variable; // "@HOME@" stands for the temporary home
        fs::path folder;                     // where Claude Code keeps its files, below the home
        fs::path decoy;                      // a folder of the same shape that must not be used
    };
    const Case cases[] = {
        {"unset", std::nullopt, ".claude", "claude-config"},
        {"empty", "", ".claude", "claude-config"},
        {"absolute", "@HOME@/claude-config", "claude-config", ".claude"},
        {"relative is not Claude Code's folder", "claude-config", ".claude", "claude-config"},
    };
    const std::string credential = R"({"claudeAiOauth":{"accessToken":"in-the-folder"}})";
    const json settings = {{"statusLine", {{"type", "command"}, {"command", "my-line"}}}};
    const std::string decoySettings = R"({"decoy":true})";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        setConfigFolder(home, c.variable);
        const fs::path folder = home.path() / c.folder;
        const fs::path decoy = home.path() / c.decoy;
        EXPECT_EQ(ClaudePaths::home(), folder);

        ManualClock clock(std::chrono::system_clock::now());
        const Date recent = addSeconds(clock.now(), -3600);
        home.write(c.folder / "projects/p/s.jsonl", claudeLine("m1", recent, 20000, 679, "claude-opus-4-1"));
        home.write(c.decoy / "projects/p/s.jsonl", claudeLine("m2", recent, 5, 0, "decoy-model"));
        home.write(c.folder / ".credentials.json", credential);
        home.write(c.decoy / ".credentials.json", R"({"claudeAiOauth":{"accessToken":"decoy"}})");
        home.write(c.folder / "settings.json", settings.dump());
        home.write(c.decoy / "settings.json", decoySettings);

        // Readers: the history scan, the model-context tail scan, the credential and the settings.
        EXPECT_EQ(claudeTokens(home.path(), home.dataFolder(), clock), 20679);
        auto model = latestModel(home.path(), clock.now());
        ASSERT_TRUE(model);
        EXPECT_EQ(model->id, "claude-opus-4-1");
        EXPECT_EQ(ClaudeCredentialFile().read(), credential);
        EXPECT_EQ(ClaudeCredentialFile::path(), (folder / ".credentials.json").string());
        EXPECT_EQ(Bridge::currentStatus().state, State::foreign);
        EXPECT_EQ(Bridge::currentStatus().previousCommand, "my-line");

        // Installers: the bridge with its backup, the activity hooks, and the restoration on removal.
        const auto installed = Bridge::install();
        EXPECT_EQ(installed.status.state, State::wrapping) << installed.message;
        EXPECT_EQ(readText(Bridge::backupPath()), settings.dump());
        EXPECT_EQ(Bridge::backupPath().parent_path(), folder);
        ASSERT_TRUE(Hooks::setInstalled(true));
        EXPECT_TRUE(Hooks::isInstalled());
        const json written = json::parse(readText(folder / "settings.json"));
        EXPECT_EQ(written["statusLine"]["command"], Bridge::command(Bridge::scriptPath()));
        EXPECT_TRUE(written.contains("hooks"));
        EXPECT_EQ(Bridge::uninstall().status.state, State::notInstalled);
        EXPECT_EQ(json::parse(readText(folder / "settings.json"))["statusLine"], settings["statusLine"]);

        EXPECT_EQ(readText(decoy / "settings.json"), decoySettings);
        EXPECT_EQ(std::distance(fs::directory_iterator(decoy), fs::directory_iterator()), 3)
            << "nothing was added beside the decoy's settings";
    }
}

// A failed settings write names the settings file that was used: the one in $CLAUDE_CONFIG_DIR when it is
// set, shown from "~/" when it lies in the home folder.
TEST(ClaudeConfigFolder, FailedInstallNamesTheSettingsFileInUse) {
    const fs::path outside =
        fs::temp_directory_path() / ("lumetra-claude-config-" + std::to_string(::getpid()));
    auto writeFile = [](const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    struct Case {
        const char* name;
        std::optional<std::string> variable; // "@HOME@" stands for the temporary home
        std::string shown;
    };
    const Case cases[] = {
        {"unset", std::nullopt, "~/.claude/settings.json"},
        {"in the home folder", "@HOME@/claude-config", "~/claude-config/settings.json"},
        {"elsewhere", outside.string(), (outside / "settings.json").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        setConfigFolder(home, c.variable);
        const fs::path settings = ClaudePaths::settingsFile();
        fs::create_directories(settings.parent_path());
        writeFile(settings, R"({"model":"opus"})");
        // Another writer changes the settings between the installer's read and its write.
        Bridge::testing::setBeforeGuardedWrite([&] { writeFile(settings, R"({"model":"sonnet"})"); });
        const auto outcome = Bridge::install();
        Bridge::testing::setBeforeGuardedWrite(nullptr);
        EXPECT_EQ(outcome.status.errorText, "write failed");
        EXPECT_EQ(outcome.message, "Failed to write " + c.shown + ".");
        EXPECT_EQ(readText(settings), R"({"model":"sonnet"})");
    }
    fs::remove_all(outside);
}
