/*
 * Tests the installer that adds and removes two command hooks in .claude/settings.json under a
 * temporary HOME: UserPromptSubmit runs the activity script with state working, and Stop runs it
 * with done. Each test builds settings with nlohmann::json through Fixture, calls setInstalled or
 * isInstalled, and inspects the file afterwards. Writes are kept minimal: no change means no
 * rewrite, other tools' entries survive, malformed files are refused byte for byte, and an
 * existing file gets one backup at backupPath with its mode kept.
 */
#include "core/Providers/Claude/ClaudeActivityHookInstaller.h"
#include "core/Platform/Files.h"
#include "core/Providers/ActivityConfigFile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
using nlohmann::json;
namespace Hooks = lumetra::ClaudeActivityHookInstaller;
namespace fs = std::filesystem;

namespace {

const char* kSettings = ".claude/settings.json";

// These helpers mirror the settings shape: an event maps to an array of groups, and each group
// holds a hooks array of command objects.
json hook(const std::string& command) {
    return {{"type", "command"}, {"command", command}};
}
json group(std::vector<json> hooks) {
    return {{"hooks", hooks}};
}

// The earlier form of our hook, naming the script through another user's data folder.
std::string legacy(const std::string& state) {
    return "python3 \"/Users/old name/Library/Application Support/Lumetra/lumetra-activity.py\" claude " +
           state + "  # lumetra-activity";
}

// Hook calls act on the most recently created Fixture's home, as the later Fixtures within one
// test show.
struct Fixture {
    TempHome home;
    fs::path settings() const { return home.path() / kSettings; }
    json read() const { return json::parse(readText(settings())); }
    void write(const json& j) const { home.write(kSettings, j.dump(2)); }
};

} // namespace

// The script path is single-quoted and lives in the HOME's data folder, and two blanks precede the
// # marker.
TEST(ClaudeActivityHookInstaller, CommandNamesTheQuotedScriptAndTheState) {
    TempHome home;
    std::string script = (home.dataFolder() / "lumetra-activity.py").string();
    EXPECT_EQ(Hooks::command("working"), "python3 '" + script + "' claude working  # lumetra-activity");
    EXPECT_EQ(Hooks::command("done"), "python3 '" + script + "' claude done  # lumetra-activity");
}

TEST(ClaudeActivityHookInstaller, InstallWithoutSettingsCreatesBothHooks) {
    Fixture f;
    ASSERT_TRUE(Hooks::setInstalled(true));
    EXPECT_EQ(f.read(), (json{{"hooks",
                               {{"UserPromptSubmit", {group({hook(Hooks::command("working"))})}},
                                {"Stop", {group({hook(Hooks::command("done"))})}}}}}));
    EXPECT_TRUE(Hooks::isInstalled());
    const std::string text = readText(f.settings());
    // Slashes come out escaped as \/ in the written JSON, so the raw text never holds '/ and does
    // hold \/lumetra-activity.py.
    EXPECT_EQ(text.find("'/"), std::string::npos) << "a \"/\" in a string is written as \"\\/\": " << text;
    EXPECT_NE(text.find("\\/lumetra-activity.py"), std::string::npos) << text;
    // No backup is made when there was no file to back up.
    EXPECT_FALSE(fs::exists(ActivityConfigFile::backupPath(f.settings())));
    auto script = Files::stat(Hooks::scriptPath());
    ASSERT_TRUE(script);
    // The script is written alongside the hooks with mode 0755.
    EXPECT_EQ(script->mode, 0755u);
}

TEST(ClaudeActivityHookInstaller, SecondInstallAndRemovalOfNothingWriteNothing) {
    Fixture f;
    ASSERT_TRUE(Hooks::setInstalled(true));
    auto before = Files::stat(f.settings());
    std::string bytes = readText(f.settings());
    ASSERT_TRUE(Hooks::setInstalled(true));
    auto after = Files::stat(f.settings());
    EXPECT_EQ(readText(f.settings()), bytes);
    // The same inode and modification time show the second install left the file alone rather than
    // rewriting it identically.
    EXPECT_EQ(after->inode, before->inode) << "the file was not replaced";
    EXPECT_EQ(after->modified, before->modified);

    Fixture empty;
    EXPECT_TRUE(Hooks::setInstalled(false));
    // Removing from a HOME with no settings creates neither the file nor the .claude folder.
    EXPECT_FALSE(fs::exists(empty.settings()));
    EXPECT_FALSE(fs::exists(empty.settings().parent_path()));

    Fixture other;
    other.write({{"model", "opus"}});
    std::string otherBytes = readText(other.settings());
    // Settings without our hooks are left byte-identical and get no backup.
    EXPECT_TRUE(Hooks::setInstalled(false));
    EXPECT_EQ(readText(other.settings()), otherBytes);
    EXPECT_FALSE(fs::exists(ActivityConfigFile::backupPath(other.settings())));
}

TEST(ClaudeActivityHookInstaller, RemovalKeepsOtherToolsHooksAndMatchers) {
    Fixture f;
    json theirs = hook("notify-send done");
    // Our done hook shares a matcher group with another tool's hook, so removal must edit inside
    // the group.
    f.write({{"model", "opus"},
             {"hooks",
              {{"UserPromptSubmit", {group({hook(Hooks::command("working"))})}},
               {"Stop", {{{"matcher", "*"}, {"hooks", {hook(Hooks::command("done")), theirs}}}}},
               {"PreToolUse", {group({hook("echo pre")})}}}}});
    ASSERT_TRUE(Hooks::isInstalled());
    ASSERT_TRUE(Hooks::setInstalled(false));
    // UserPromptSubmit, once emptied, is removed as an event; the Stop group keeps its matcher and
    // the other hook, and unrelated keys and events stay.
    EXPECT_EQ(f.read(), (json{{"model", "opus"},
                              {"hooks",
                               {{"Stop", {{{"matcher", "*"}, {"hooks", {theirs}}}}},
                                {"PreToolUse", {group({hook("echo pre")})}}}}}));
    EXPECT_FALSE(Hooks::isInstalled());

    // A hooks object left empty disappears.
    Fixture only;
    ASSERT_TRUE(Hooks::setInstalled(true));
    ASSERT_TRUE(Hooks::setInstalled(false));
    EXPECT_EQ(only.read(), json::object());
}

TEST(ClaudeActivityHookInstaller, LegacyHooksAreReplacedAndLookalikesStay) {
    Fixture f;
    // Only the marker differs, or the state belongs to the other event: neither ours nor legacy.
    std::string almost = Hooks::command("working");
    almost.back() = 'X';
    std::string wrongState = "python3 \"/home/old/.local/share/Lumetra/lumetra-activity.py\" claude done  # "
                             "lumetra-activity";
    // A path holding a single quote is not recognised as legacy, so this hook is kept.
    std::string oddPath = "python3 \"/home/o'd/.local/share/Lumetra/lumetra-activity.py\" claude working  # "
                          "lumetra-activity";
    f.write({{"hooks",
              {{"UserPromptSubmit",
                {group({hook(legacy("working")), hook("echo keep")}), group({hook(almost), hook(wrongState)}),
                 group({hook(oddPath)})}},
               {"Stop", {group({hook(legacy("done"))})}}}}});
    ASSERT_FALSE(Hooks::isInstalled());

    ASSERT_TRUE(Hooks::setInstalled(true));
    // Install strips the legacy hooks, drops the groups that become empty, keeps every lookalike
    // and appends our own group at the end of each event.
    EXPECT_EQ(f.read()["hooks"]["UserPromptSubmit"],
              (json{group({hook("echo keep")}), group({hook(almost), hook(wrongState)}),
                    group({hook(oddPath)}), group({hook(Hooks::command("working"))})}));
    EXPECT_EQ(f.read()["hooks"]["Stop"], (json{group({hook(Hooks::command("done"))})}));
    EXPECT_TRUE(Hooks::isInstalled());

    // Legacy forms are dropped on removal too, ours with them.
    f.write(
        {{"hooks",
          {{"UserPromptSubmit", {group({hook(legacy("working"))}), group({hook(Hooks::command("working"))})}},
           {"Stop", {group({hook("echo stop")})}}}}});
    ASSERT_TRUE(Hooks::setInstalled(false));
    EXPECT_EQ(f.read(), (json{{"hooks", {{"Stop", {group({hook("echo stop")})}}}}}));
}

TEST(ClaudeActivityHookInstaller, MalformedHooksAreRefusedUntouched) {
    struct Case {
        const char* name;
        std::string settings;
    };
    const Case cases[] = {
        {"not JSON", "{\"hooks\":"},
        {"not an object", "[]"},
        {"hooks not an object", R"({"hooks":[]})"},
        {"event not an array", R"({"hooks":{"Stop":{"hooks":[]}}})"},
        {"event holds a non-object", R"({"hooks":{"Stop":["echo"]}})"},
        {"empty group", R"({"hooks":{"Stop":[{}]}})"},
        {"group without hooks", R"({"hooks":{"Stop":[{"matcher":"*"}]}})"},
        {"group hooks not objects", R"({"hooks":{"UserPromptSubmit":[{"hooks":["echo"]}]}})"},
    };
    // For every case, both install and removal return false, leave the bytes as they were and make
    // no backup.
    for (bool installing : {true, false}) {
        for (const auto& c : cases) {
            Fixture f;
            f.home.write(kSettings, c.settings);
            EXPECT_FALSE(Hooks::setInstalled(installing)) << c.name << " installing=" << installing;
            EXPECT_EQ(readText(f.settings()), c.settings) << c.name;
            EXPECT_FALSE(fs::exists(ActivityConfigFile::backupPath(f.settings()))) << c.name;
        }
    }
}

TEST(ClaudeActivityHookInstaller, IsInstalledNeedsBothExactHooks) {
    Fixture f; // before the table: the commands name the script under this HOME
    // The same command with one blank before # instead of two, showing that matching is exact.
    std::string spaced = Hooks::command("done");
    spaced.replace(spaced.find("  #"), 3, " #");
    struct Case {
        const char* name;
        json hooks;
        bool installed;
    };
    const Case cases[] = {
        {"both",
         {{"UserPromptSubmit", {group({hook(Hooks::command("working"))})}},
          {"Stop", {group({hook("x"), hook(Hooks::command("done"))})}}},
         true},
        {"only one", {{"UserPromptSubmit", {group({hook(Hooks::command("working"))})}}}, false},
        {"one blank fewer before #",
         {{"UserPromptSubmit", {group({hook(Hooks::command("working"))})}},
          {"Stop", {group({hook(spaced)})}}},
         false},
        {"states swapped",
         {{"UserPromptSubmit", {group({hook(Hooks::command("done"))})}},
          {"Stop", {group({hook(Hooks::command("working"))})}}},
         false},
        {"type not command",
         {{"UserPromptSubmit", {group({hook(Hooks::command("working"))})}},
          {"Stop", {group({{{"type", "shell"}, {"command", Hooks::command("done")}}})}}},
         false},
        {"group without hooks is skipped",
         {{"UserPromptSubmit", {json{{"matcher", "*"}}, group({hook(Hooks::command("working"))})}},
          {"Stop", {group({hook(Hooks::command("done"))})}}},
         true},
    };
    for (const auto& c : cases) {
        // All cases share one Fixture and overwrite its settings in turn.
        f.write({{"hooks", c.hooks}});
        EXPECT_EQ(Hooks::isInstalled(), c.installed) << c.name;
    }
}

TEST(ClaudeActivityHookInstaller, OwnerOnlySettingsStayOwnerOnlyAndGetOneBackup) {
    Fixture f;
    f.write({{"model", "opus"}});
    std::string original = readText(f.settings());
    ASSERT_EQ(chmod(f.settings().c_str(), 0600), 0);
    ASSERT_TRUE(Hooks::setInstalled(true));
    // The rewritten settings keep their owner-only 0600 mode.
    EXPECT_EQ(Files::stat(f.settings())->mode, 0600u);
    fs::path backup = ActivityConfigFile::backupPath(f.settings());
    // The backup holds the text from before the install and is also 0600.
    EXPECT_EQ(readText(backup), original);
    EXPECT_EQ(Files::stat(backup)->mode, 0600u);
    EXPECT_EQ(f.read()["model"], "opus");

    ASSERT_TRUE(Hooks::setInstalled(false));
    EXPECT_EQ(readText(backup), original) << "made once, never replaced";
    // Removal returns the file to its original content, since events and hooks emptied by removal
    // disappear.
    EXPECT_EQ(f.read(), (json{{"model", "opus"}}));
}
