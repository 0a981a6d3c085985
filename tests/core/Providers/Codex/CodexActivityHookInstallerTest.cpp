/*
 * Verifies the installer that points the notify entry of the Codex config.toml at a deployed
 * notify script and later puts the user's own entry back. Each test runs in a TempHome. edit(true)
 * backs up the file once, rewrites the notify line, and keeps the user's argv and verbatim text in
 * a JSON record. It also copies the script with mode 0755. edit(false) restores from that record
 * and deletes it. Golden fixtures give the text before and after, with @SCRIPT@ marking where the
 * script path goes. Other tables cover refused inputs, broken records, control characters,
 * concurrent refreshes, CODEX_HOME, running the script, and loading each result with the real CLI.
 */
#include "core/Providers/Codex/CodexActivityHookInstaller.h"
#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Providers/ActivityConfigFile.h"
#include "core/Utilities/Shell.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
using nlohmann::json;
namespace fs = std::filesystem;
namespace Installer = lumetra::CodexActivityHookInstaller;
using Argv = std::vector<std::string>;

namespace {

// The config path the installer edits when the test's environment sets no CODEX_HOME.
fs::path configPath(const TempHome& home) {
    return home.path() / ".codex" / "config.toml";
}

// Reads a fixture from the codex-notify folder of the test fixtures directory.
std::string golden(const std::string& name) {
    return readText(fs::path(LUMETRA_FIXTURES) / "codex-notify" / name);
}

// The installed entry's text for the current script path, which lives under the test's HOME.
std::string withScript(std::string text) {
    // Only the first occurrence of the marker is replaced; if it is absent, find returns npos and
    // replace throws std::out_of_range.
    const std::string marker = "@SCRIPT@";
    return text.replace(text.find(marker), marker.size(), Installer::scriptPath().string());
}

// Permission bits as Files::stat reports them; the optional is dereferenced, so the path must
// exist.
mode_t modeOf(const fs::path& path) {
    return Files::stat(path)->mode;
}

// File contents, or nullopt when the read fails, so a missing record compares equal to an expected
// "no record".
std::optional<std::string> contentOf(const fs::path& path) {
    Files::ReadResult read = Files::read(path);
    return read.ok() ? std::optional<std::string>(read.data) : std::nullopt;
}

// The installed line as written for the current script path, and the record kept while it stands.
void writeInstalled(const TempHome& home, const std::string& above, const std::string& below,
                    const std::optional<std::string>& record) {
    // The installed line is written by hand between above and below, in the form edit(true)
    // produces for a file without an entry.
    home.write(".codex/config.toml",
               above + "notify = [\"" + Installer::scriptPath().string() + "\"]\n" + below);
    if (record)
        home.write(fs::relative(Installer::recordPath(), home.path()), *record);
}

// The Codex CLI from the project's peer node_modules, two folders above the fixtures directory.
fs::path codexPeer() {
    return fs::path(LUMETRA_FIXTURES).parent_path().parent_path() / ".peers/node_modules/.bin/codex";
}

} // namespace

// Each fixture is installed and removed again. Installing must yield the golden text and a record
// of the previous argv. When an entry existed, the record also keeps its exact field text,
// including comments, quotes and line endings. Removing must give back the original bytes.
TEST(CodexActivityHookInstaller, InstallsAndRestoresGoldenConfigurations) {
    struct Case {
        const char* fixture; // <fixture>.toml before, <fixture>.installed.toml after installing
        std::optional<Argv> previous;
        std::optional<std::string> field; // the user's entry as kept in the record
    };
    // other-key and table-notify have no top-level notify, so only an empty argv is recorded. crlf
    // keeps its trailing carriage return in the field, and no-final-newline keeps the entry
    // without one.
    const Case cases[] = {
        {"other-key", std::nullopt, std::nullopt},
        {"multiline", Argv{"python3", "/home/me/bin/notify.py"},
         "notify = [  # run after every turn\n  \"python3\",   # interpreter\n  "
         "'/home/me/bin/notify.py',\n]"},
        {"quoted-key", Argv{"/usr/bin/say", "say \"done\""},
         "'notify' = ['/usr/bin/say', \"say \\\"done\\\"\"]"},
        {"table-notify", std::nullopt, std::nullopt},
        {"crlf", Argv{"notify-send", "Codex"}, "notify = [\"notify-send\", \"Codex\"]\r"},
        {"no-final-newline", Argv{"notify-send", "Codex turn done"},
         "notify = [\"notify-send\", \"Codex turn done\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempHome home;
        std::string before = golden(std::string(c.fixture) + ".toml");
        fs::path config = home.write(".codex/config.toml", before);
        EXPECT_EQ(Installer::currentNotifyArgv(), c.previous);
        EXPECT_FALSE(Installer::isInstalled());

        ASSERT_TRUE(Installer::edit(true));
        EXPECT_EQ(readText(config), withScript(golden(std::string(c.fixture) + ".installed.toml")));
        EXPECT_TRUE(Installer::isInstalled());
        EXPECT_EQ(Installer::currentNotifyArgv(), Argv{Installer::scriptPath().string()});
        // The record holds argv, empty when no entry existed, plus field only when there was user
        // text to keep. nlohmann's dump writes compact JSON with keys in sorted order.
        json expectedRecord = {{"argv", c.previous.value_or(Argv{})}};
        if (c.field)
            expectedRecord["field"] = *c.field;
        EXPECT_EQ(readText(Installer::recordPath()), expectedRecord.dump());
        // The deployed script is a byte-for-byte copy of the bundled resource and is made
        // executable.
        EXPECT_EQ(readText(Installer::scriptPath()), readText(*Paths::resource(Installer::scriptName)));
        EXPECT_EQ(modeOf(Installer::scriptPath()), 0755u);

        ASSERT_TRUE(Installer::edit(false));
        EXPECT_EQ(readText(config), before);
        EXPECT_EQ(Installer::currentNotifyArgv(), c.previous);
        EXPECT_FALSE(fs::exists(Installer::recordPath()));
        EXPECT_TRUE(fs::exists(Installer::scriptPath())) << "removal leaves the script";
    }
}

// Without a config file, installing creates one holding just our line, and removal leaves the file
// empty rather than deleting it.
TEST(CodexActivityHookInstaller, WithoutAConfigurationFileCreatesOneAndEmptiesItOnRemoval) {
    TempHome home;
    fs::path config = configPath(home);
    EXPECT_EQ(Installer::currentNotifyArgv(), std::nullopt);

    ASSERT_TRUE(Installer::edit(true));
    EXPECT_EQ(readText(config), "notify = [\"" + Installer::scriptPath().string() + "\"]\n");
    // An empty argv in the record means removal simply deletes our line.
    EXPECT_EQ(readText(Installer::recordPath()), "{\"argv\":[]}");
    EXPECT_FALSE(fs::exists(ActivityConfigFile::backupPath(config))) << "nothing to back up";

    ASSERT_TRUE(Installer::edit(false));
    EXPECT_EQ(readText(config), "");
    EXPECT_FALSE(fs::exists(Installer::recordPath()));
}

// Installing fails on any text it cannot rewrite with certainty, and then nothing at all is
// written: no backup, record or script. Removal fails on the same texts, except one whose entry
// reads cleanly but names another copy of the script. That entry is not ours, so removal leaves it
// alone and succeeds.
TEST(CodexActivityHookInstaller, RefusesWhatItCannotReadSafely) {
    struct Case {
        const char* name;
        std::string text;
        bool removeResult; // removing an entry that is not ours changes nothing and succeeds
    };
    // Duplicate or dotted notify keys, non-array values and arrays spanning lines or followed by
    // comments anywhere are all refused. So are multi-line strings, escapes or line breaks JSON
    // rejects, non-string elements, trailing text and invalid UTF-8.
    const Case cases[] = {
        {"two notify keys", "notify = [\"a\"]\n\"notify\" = [\"b\"]\n", false},
        {"notify is a string", "notify = \"say done\"\n", false},
        {"array starts on the next line", "notify =\n[\"a\"]\n", false},
        {"unclosed array at the end", "model = \"o3\"\nnotify = [\"a\",\n  \"b\"\n", false},
        {"line without an equals sign", "model = \"o3\"\nstray words\n[tui]\n", false},
        {"dotted key below notify", "notify.command = \"x\"\n", false},
        {"dotted key below notify with blanks", "notify . command = \"x\"\n", false},
        {"dotted key below a quoted notify", "'notify'.command = \"x\"\n", false},
        {"key with a backslash", "\"no\\u0074ify\" = [\"a\"]\n", false},
        {"array spread over lines", "model = \"o3\"\nprojects = [\n  \"a\",\n]\n", false},
        {"array followed by a comment", "trust = [\"a\"] # mine\n", false},
        {"multi-line basic string", "instructions = \"\"\"\nnotify = [\"a\"]\n\"\"\"\n", false},
        {"multi-line literal string", "instructions = '''text'''\n", false},
        {"escape that JSON rejects", "notify = [\"\\e[1m\"]\n", false},
        {"line break inside a string", "notify = [\"a\nb\"]\n", false},
        {"number element", "notify = [1]\n", false},
        {"missing comma", "notify = [\"a\" \"b\"]\n", false},
        {"text after the array", "notify = [\"a\"] x\n", false},
        {"not UTF-8", "model = \"\xff\"\n", false},
        {"another copy of the script", "notify = [\"python3\", \"/opt/old/lumetra-codex-notify.py\"]\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        fs::path config = home.write(".codex/config.toml", c.text);
        EXPECT_FALSE(Installer::edit(true));
        EXPECT_EQ(Installer::edit(false), c.removeResult);
        EXPECT_EQ(readText(config), c.text);
        EXPECT_FALSE(Installer::isInstalled());
        EXPECT_FALSE(fs::exists(ActivityConfigFile::backupPath(config)));
        EXPECT_FALSE(fs::exists(Installer::recordPath()));
        EXPECT_FALSE(fs::exists(Installer::scriptPath())) << "refused before anything was deployed";
    }

    TempHome home;
    // A directory in place of the file makes both edits fail, and currentNotifyArgv then reports
    // no entry.
    fs::create_directories(configPath(home)); // unreadable as a file
    EXPECT_FALSE(Installer::edit(true));
    EXPECT_FALSE(Installer::edit(false));
    EXPECT_EQ(Installer::currentNotifyArgv(), std::nullopt);
}

// Our line sits between a model key and a [tui] table with its own notify, which removal must
// leave alone; each record variant decides what replaces our line.
TEST(CodexActivityHookInstaller, RemovalPutsBackWhatTheRecordHolds) {
    struct Case {
        const char* name;
        std::optional<std::string> record; // none: no record file
        bool result;
        std::string restored; // the line or lines in place of ours
    };
    const Case cases[] = {
        {"no record deletes our line", std::nullopt, true, ""},
        {"empty command deletes our line", "{\"argv\":[]}", true, ""},
        {"field restored verbatim",
         "{\"argv\":[\"say\",\"hi\"],\"field\":\"notify = [ 'say',\\n  \\\"hi\\\", ]\"}", true,
         "notify = [ 'say',\n  \"hi\", ]\n"},
        {"null field rebuilt from the command",
         "{\"argv\":[\"say\",\"it's \\\"x\\\" \\\\ y\"],\"field\":null}", true,
         "notify = [\"say\", \"it's \\\"x\\\" \\\\ y\"]\n"},
        {"control characters are escaped",
         "{\"argv\":[\"a\\u0001b\",\"tab\\there\",\"line\\nbreak\\r\",\"del\\u007f\",\"sep\\u2028\"]}", true,
         "notify = [\"a\\u0001b\", \"tab\\there\", \"line\\nbreak\\r\", \"del\\u007F\", \"sep\\u2028\"]\n"},
        {"field edited to another command", "{\"argv\":[\"say\"],\"field\":\"notify = [\\\"rm\\\"]\"}", false,
         ""},
        {"field reaching past the entry", "{\"argv\":[\"say\"],\"field\":\"notify = [\\\"say\\\"]\\nx = 1\"}",
         false, ""},
        {"field that does not parse", "{\"argv\":[\"say\"],\"field\":\"notify = [\\\"say\\\"\"}", false, ""},
        {"record without a command", "{\"field\":\"notify = [\\\"say\\\"]\"}", false, ""},
        {"command that is not strings", "{\"argv\":[1]}", false, ""},
        {"record that is not JSON", "argv = say", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        writeInstalled(home, "model = \"o3\"\n", "[tui]\nnotify = true\n", c.record);
        fs::path config = configPath(home);
        std::string installed = readText(config);
        EXPECT_TRUE(Installer::isInstalled());

        EXPECT_EQ(Installer::edit(false), c.result);
        if (c.result) {
            // On success only our line is replaced, the [tui] notify stays, and the record is
            // deleted.
            EXPECT_EQ(readText(config), "model = \"o3\"\n" + c.restored + "[tui]\nnotify = true\n");
            EXPECT_FALSE(fs::exists(Installer::recordPath()));
        } else {
            // On failure the config stays exactly as installed.
            EXPECT_EQ(readText(config), installed);
            EXPECT_EQ(contentOf(Installer::recordPath()), c.record) << "the record is kept for a retry";
        }
    }
}

TEST(CodexActivityHookInstaller, EntriesWithControlCharactersRoundTrip) {
    // A user command holding control characters, restored from its command alone.
    TempHome home;
    // Each element needs a different escape in the rebuilt line, as the expected text below shows.
    const Argv command = {"/bin/notify\x01", "a\tb", "line\nbreak", "quote\"back\\slash", "\x7f\xe2\x80\xa9"};
    writeInstalled(home, "", "", json{{"argv", command}}.dump());
    ASSERT_TRUE(Installer::edit(false));
    EXPECT_EQ(readText(configPath(home)), "notify = [\"/bin/notify\\u0001\", \"a\\tb\", \"line\\nbreak\", "
                                          "\"quote\\\"back\\\\slash\", \"\\u007F\\u2029\"]\n");
    // Reading the rebuilt line back gives the exact original arguments, so the escaping loses
    // nothing for these.
    EXPECT_EQ(Installer::currentNotifyArgv(), command);

    // It is then kept and put back text for text around our own entry.
    std::string restored = readText(configPath(home));
    ASSERT_TRUE(Installer::edit(true));
    ASSERT_TRUE(Installer::edit(false));
    // The restored line survives another install and removal unchanged.
    EXPECT_EQ(readText(configPath(home)), restored);

    // A data folder whose path holds them: our entry still reads back as exactly the script's path.
    TempHome odd;
    // XDG_DATA_HOME decides the data folder, and the script lands in its Lumetra subfolder, so
    // every odd character of this path must be escaped inside the notify string.
    fs::path data = odd.path() / "data\x01 \"quoted\" back\\slash\ttab\nline\xe2\x80\xa8sep";
    odd.setEnv("XDG_DATA_HOME", data.string());
    fs::path config = odd.write(".codex/config.toml", "model = \"o3\"\n");
    ASSERT_TRUE(Installer::edit(true));
    // Our line is placed above the existing content.
    EXPECT_EQ(readText(config),
              "notify = [\"" + odd.path().string() +
                  "/data\\u0001 \\\"quoted\\\" back\\\\slash\\ttab\\nline\\u2028sep/Lumetra/"
                  "lumetra-codex-notify.py\"]\nmodel = \"o3\"\n");
    // isInstalled still recognises the entry after unescaping its path.
    EXPECT_TRUE(Installer::isInstalled());
    ASSERT_TRUE(Installer::edit(false));
    EXPECT_EQ(readText(config), "model = \"o3\"\n");
}

// With the entry already present, a second install leaves config and record untouched, proven by
// unchanged inode numbers, and only rewrites the stale script.
TEST(CodexActivityHookInstaller, InstallingTwiceOnlyRefreshesTheScript) {
    TempHome home;
    fs::path config = home.write(".codex/config.toml", golden("multiline.toml"));
    ASSERT_TRUE(Installer::edit(true));
    std::string installed = readText(config);
    std::string record = readText(Installer::recordPath());
    auto configInode = Files::stat(config)->inode;
    auto recordInode = Files::stat(Installer::recordPath())->inode;
    // Overwrites the deployed script so the refresh can be seen.
    home.write(fs::relative(Installer::scriptPath(), home.path()), "# stale copy\n");

    ASSERT_TRUE(Installer::edit(true));
    EXPECT_EQ(readText(config), installed);
    EXPECT_EQ(Files::stat(config)->inode, configInode) << "the configuration is not rewritten";
    EXPECT_EQ(readText(Installer::recordPath()), record);
    EXPECT_EQ(Files::stat(Installer::recordPath())->inode, recordInode);
    EXPECT_EQ(readText(Installer::scriptPath()), readText(*Paths::resource(Installer::scriptName)));
    EXPECT_EQ(modeOf(Installer::scriptPath()), 0755u);
}

// A watcher keeps reading the script while it is reinstalled 200 times. Any failed read or
// differing content counts as a gap, so each refresh must swap the file in one step rather than
// remove or truncate it first.
TEST(CodexActivityHookInstaller, TheScriptNeverGoesMissingWhileItIsRefreshed) {
    TempHome home;
    ASSERT_TRUE(Installer::edit(true));
    const std::string script = readText(Installer::scriptPath());
    std::atomic<bool> done{false};
    std::atomic<int> gaps{0};
    // What Codex would find if a turn ended while the hook is being installed again.
    std::thread watcher([&] {
        // done and gaps are atomic because both threads use them.
        while (!done) {
            Files::ReadResult read = Files::read(Installer::scriptPath());
            if (!read.ok() || read.data != script)
                ++gaps;
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Installer::edit(true));
    done = true;
    watcher.join();
    EXPECT_EQ(gaps, 0);
}

// With a foreign notify entry or none at all, removal succeeds without touching the config or the
// record and without making a backup.
TEST(CodexActivityHookInstaller, RemovingAForeignOrMissingEntryChangesNothing) {
    const std::string texts[] = {"notify = [\"notify-send\"]\n", "model = \"o3\"\n"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        TempHome home;
        fs::path config = home.write(".codex/config.toml", text);
        fs::path record =
            home.write(fs::relative(Installer::recordPath(), home.path()), "{\"argv\":[\"x\"]}");
        EXPECT_TRUE(Installer::edit(false));
        EXPECT_EQ(readText(config), text);
        EXPECT_EQ(readText(record), "{\"argv\":[\"x\"]}");
        EXPECT_FALSE(fs::exists(ActivityConfigFile::backupPath(config)));
    }
    // Even with no config file at all, removal succeeds.
    TempHome home;
    EXPECT_TRUE(Installer::edit(false));
    EXPECT_FALSE(fs::exists(configPath(home))) << "removal never creates the file";
}

// The first install copies the original to a sibling backup with mode 0600 and keeps the config's
// own 0640 mode. A later install after the file changed keeps that first backup.
TEST(CodexActivityHookInstaller, BacksUpOnceOwnerOnlyAndKeepsTheFileMode) {
    TempHome home;
    std::string original = golden("other-key.toml");
    fs::path config = home.write(".codex/config.toml", original);
    // 0640 differs from a typical default mode, so a rewrite that lost the mode would show.
    ASSERT_EQ(chmod(config.c_str(), 0640), 0);

    ASSERT_TRUE(Installer::edit(true));
    fs::path backup = ActivityConfigFile::backupPath(config);
    EXPECT_EQ(backup.filename(), "config.toml.lumetra-activity-backup");
    EXPECT_EQ(readText(backup), original);
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(modeOf(config), 0640u);

    ASSERT_TRUE(Installer::edit(false));
    EXPECT_EQ(modeOf(config), 0640u);
    home.write(".codex/config.toml", "model = \"changed\"\n");
    ASSERT_TRUE(Installer::edit(true));
    EXPECT_EQ(readText(backup), original) << "the first backup is never replaced";
    EXPECT_EQ(modeOf(config), 0640u);
}

// With CODEX_HOME set, the installer edits config.toml there and never creates .codex under HOME.
TEST(CodexActivityHookInstaller, EditsTheConfigurationInCodexHome) {
    TempHome home;
    fs::path codexHome = home.path() / "elsewhere";
    home.setEnv("CODEX_HOME", codexHome.string());
    fs::path config = home.write("elsewhere/config.toml", "model = \"o3\"\n");
    ASSERT_TRUE(Installer::edit(true));
    EXPECT_TRUE(Installer::isInstalled());
    EXPECT_NE(readText(config), "model = \"o3\"\n");
    EXPECT_FALSE(fs::exists(home.path() / ".codex"));
    ASSERT_TRUE(Installer::edit(false));
    EXPECT_EQ(readText(config), "model = \"o3\"\n");
}

// Runs the deployed script directly, passing the notification JSON as an argument. Only an
// agent-turn-complete object, even after other arguments, writes activity/codex.json with state
// done and a ts inside the run's time window. Every case must exit 0 and print nothing.
TEST(CodexActivityHookInstaller, DeployedScriptRecordsAFinishedTurn) {
    struct Case {
        const char* name;
        Argv arguments;
        bool recorded;
    };
    const std::string turn = R"({"type":"agent-turn-complete","thread-id":"t1","turn-id":"1",)"
                             R"("cwd":"/tmp","input-messages":["hi"],"last-assistant-message":"done"})";
    const Case cases[] = {
        {"finished turn", {turn}, true},
        {"notification after other arguments", {"--flag", turn}, true},
        {"another notification type", {R"({"type":"approval-requested"})"}, false},
        {"not JSON", {"agent-turn-complete"}, false},
        {"JSON that is not an object", {"[1]"}, false},
        {"no argument", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ASSERT_TRUE(Installer::edit(true));
        fs::path record = home.dataFolder() / "activity" / "codex.json";
        // Wall-clock seconds before and after the run bound the recorded timestamp, with one
        // second of slack each way.
        double before =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

        // Codex runs the script itself, not through an interpreter of its choosing.
        auto run = Shell::run(Installer::scriptPath().string(), c.arguments, std::chrono::seconds(30));
        double after =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->status, 0);
        EXPECT_EQ(run->output, "");
        EXPECT_EQ(run->errorOutput, "");
        if (!c.recorded) {
            EXPECT_FALSE(fs::exists(record));
            continue;
        }
        json written = json::parse(readText(record), nullptr, false);
        ASSERT_TRUE(written.is_object());
        EXPECT_EQ(written.value("state", ""), "done");
        ASSERT_TRUE(written.contains("ts") && written["ts"].is_number());
        EXPECT_GE(written["ts"].get<double>(), before - 1);
        EXPECT_LE(written["ts"].get<double>(), after + 1);
        for (const auto& entry : fs::directory_iterator(record.parent_path()))
            EXPECT_EQ(entry.path().filename(), "codex.json") << "no temporary file is left behind";
    }
}

// Loads each configuration with the real Codex CLI as given, after installing and after removing;
// skipped when the CLI or node is absent.
TEST(CodexActivityHookInstaller, RealCodexStillReadsTheEditedConfiguration) {
    fs::path codex = codexPeer();
    if (!fs::exists(codex) || !Shell::which("node"))
        GTEST_SKIP() << "the Codex CLI (and node to run it) is not installed at " << codex.string()
                     << " (scripts/setup --tests installs it)";

    // `codex mcp list` loads config.toml and fails on any parse or type error, without the network.
    auto loads = [&](const TempHome& home) {
        auto run = Shell::run(codex.string(), {"mcp", "list"}, std::chrono::seconds(60));
        EXPECT_TRUE(run.has_value());
        if (!run)
            return false;
        // Any stderr mention of config counts as a load problem even when the exit status is zero,
        // and the config text is printed to help diagnose it.
        EXPECT_EQ(run->errorOutput.find("config"), std::string::npos)
            << readText(configPath(home)) << run->errorOutput;
        return run->status == 0;
    };

    {
        // A duplicate notify key first proves that mcp list really fails on a broken file, so a
        // passing check below is meaningful.
        TempHome home;
        home.setEnv("CODEX_HOME", (home.path() / ".codex").string());
        home.write(".codex/config.toml", "notify = [\"a\"]\nnotify = [\"b\"]\n");
        auto run = Shell::run(codex.string(), {"mcp", "list"}, std::chrono::seconds(60));
        ASSERT_TRUE(run.has_value());
        ASSERT_NE(run->status, 0) << "the check must see a broken configuration";
    }

    struct Case {
        const char* name;
        std::optional<std::string> fixture;
        std::optional<std::string> dataFolder; // below HOME
    };
    // The last case also puts control characters into the script path through XDG_DATA_HOME, so
    // the escaped path must still load.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"multi-line entry with comments", "multiline.toml", std::nullopt},
        {"quoted key", "quoted-key.toml", std::nullopt},
        {"CRLF lines", "crlf.toml", std::nullopt},
        {"path with control characters", "table-notify.toml", "data\x01 \"q\" b\\s\tt\nl\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.setEnv("CODEX_HOME", (home.path() / ".codex").string());
        if (c.dataFolder)
            home.setEnv("XDG_DATA_HOME", (home.path() / *c.dataFolder).string());
        if (c.fixture) {
            home.write(".codex/config.toml", golden(*c.fixture));
            EXPECT_TRUE(loads(home)) << "the fixture itself";
        }
        ASSERT_TRUE(Installer::edit(true));
        EXPECT_TRUE(loads(home)) << "installed";
        ASSERT_TRUE(Installer::edit(false));
        EXPECT_TRUE(loads(home)) << "removed";
    }
}
