#include "core/Storage/StoredFile.h"
#include "core/Accounts/AccountRegistry.h"
#include "core/App/UserDefaults.h"
#include "core/Forecasting/ForecastCalibration.h"
#include "core/Forecasting/ForecastLedger.h"
#include "core/Platform/Clock.h"
#include "core/Platform/Files.h"
#include "core/Providers/Claude/ClaudeEstimator.h"
#include "core/Storage/CopilotQuotaStateStore.h"
#include "core/Platform/LocalFileStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace lumetra;
using lumetra::testing::logCount;
using lumetra::testing::readText;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

const Date kNow = fromReferenceSeconds(790'000'000);

struct FixedClock final : Clock {
    Date now() const override { return kNow; }
};

std::string account(const char* key) {
    return std::string(R"({"provider":"codex","accountKey":")") + key +
           R"(","label":"Plus","windows":[{"windowKind":"weekly","usedPercent":4,"resetAt":790000100}],"lastSeen":789999000,"verifiedObservation":true})";
}

} // namespace

// One stray comma must not cost the remembered accounts: the file is kept aside, and said so, before the
// account signed in now is written.
TEST(StoredFile, AccountsWithATrailingCommaAreKeptBeforeTheNextWrite) {
    TempHome home;
    const std::string damaged = "[" + account("first") + "," + account("second") + ",]";
    const fs::path file = home.write(".local/share/Lumetra/accounts.json", damaged);

    AccountRegistry registry;
    EXPECT_TRUE(registry.accounts().empty());
    EXPECT_EQ(readText(file), damaged) << "reading alone changes nothing";
    registry.record(Provider::codex, "current", "Pro", {{WindowKind::weekly, 9, std::nullopt}}, kNow);

    const fs::path backup = home.dataFolder() / "accounts.json.bak";
    EXPECT_EQ(readText(backup), damaged);
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(logCount(home, "Kept the undecodable accounts file as accounts.json.bak"), 1);
    EXPECT_EQ(AccountRegistry().accounts().size(), 1u);
}

// Every store of ours follows the same rule: what it could not use is set aside before its first write,
// moved when it could not be read, copied when it could; an existing backup is never replaced.
TEST(StoredFile, EveryStoreSetsAsideWhatItCouldNotUse) {
    struct Store {
        const char* name;
        const char* file; // in the data folder
        const char* label;
        std::function<void(const fs::path& folder)> readThenWrite;
    };
    const Store stores[] = {
        {"accounts", "accounts.json", "accounts",
         [](const fs::path& folder) {
             AccountRegistry registry(folder / "accounts.json");
             registry.record(Provider::codex, "current", "Pro", {{WindowKind::weekly, 9, std::nullopt}},
                             kNow);
         }},
        {"forecast ledger", "forecast-ledger.json", "forecast ledger",
         [](const fs::path& folder) {
             ForecastLedger ledger(folder);
             ledger.entries();
             ledger.reset();
         }},
        {"forecast calibration", "forecast-calibration.json", "forecast calibration",
         [](const fs::path& folder) {
             FixedClock clock;
             ForecastCalibration calibration(folder, clock);
             calibration.factor("claude-long");
             calibration.reset();
         }},
        {"Copilot quota state", "copilot-quota-state.json", "Copilot quota state",
         [](const fs::path& folder) {
             CopilotQuotaStateStore store(folder / "copilot-quota-state.json");
             store.load();
             store.save({kNow, std::nullopt});
         }},
        {"user defaults", "user-defaults.json", "user defaults",
         [](const fs::path& folder) {
             UserDefaults::file(folder / "user-defaults.json")->set("flag", true);
         }},
    };
    for (const Store& s : stores) {
        SCOPED_TRACE(s.name);
        TempHome home;
        LocalFileStore::ensureDirectories(); // the log's folder, as at start
        const fs::path folder = home.dataFolder();
        const fs::path file = home.write(".local/share/Lumetra/" + std::string(s.file), "{\"damaged\": ");
        const fs::path backup = folder / (std::string(s.file) + ".bak");

        s.readThenWrite(folder);
        EXPECT_EQ(readText(backup), "{\"damaged\": ");
        EXPECT_NE(readText(file), "{\"damaged\": ");
        EXPECT_EQ(
            logCount(home, std::string("Kept the undecodable ") + s.label + " file as " + s.file + ".bak"),
            1);

        // A later damaged file goes over nothing that was kept.
        home.write(".local/share/Lumetra/" + std::string(s.file), "[[[");
        s.readThenWrite(folder);
        EXPECT_EQ(readText(backup), "{\"damaged\": ");

        // One that cannot be read at all is moved aside whole, unread.
        fs::remove(backup);
        fs::remove(file);
        fs::create_directory(file);
        home.write(".local/share/Lumetra/" + std::string(s.file) + "/inside", "kept");
        s.readThenWrite(folder);
        EXPECT_EQ(readText(backup / "inside"), "kept");
        EXPECT_EQ(logCount(home, std::string("Moved the unreadable ") + s.label + " file aside as " + s.file +
                                     ".bak"),
                  1);
    }
}

TEST(StoredFile, AFileThatStillDecodesOrIsMissingIsNeverBackedUp) {
    TempHome home;
    const fs::path folder = home.dataFolder();
    fs::create_directories(folder);
    {
        AccountRegistry registry(folder / "accounts.json");
        registry.record(Provider::codex, "current", "Pro", {{WindowKind::weekly, 9, std::nullopt}}, kNow);
    }
    AccountRegistry again(folder / "accounts.json");
    again.record(Provider::codex, "other", "Pro", {{WindowKind::weekly, 9, std::nullopt}}, kNow);
    EXPECT_FALSE(Files::exists(folder / "accounts.json.bak"));
    EXPECT_EQ(AccountRegistry(folder / "accounts.json").accounts().size(), 2u);
}

// Any reader of the Claude anchor may be followed by a write, so an undecodable anchor is kept at once;
// one that cannot be read is still never written over.
TEST(StoredFile, AnUndecodableClaudeAnchorIsKeptWhenRead) {
    TempHome home;
    LocalFileStore::ensureDirectories();
    home.write(".local/share/Lumetra/claude-anchor.json", "{\"accountKey\": ");
    ClaudeEstimator::readAnchor();
    ClaudeEstimator::readAnchor();
    EXPECT_EQ(readText(home.dataFolder() / "claude-anchor.json.bak"), "{\"accountKey\": ");
    EXPECT_EQ(logCount(home, "Kept the undecodable Claude anchor file as claude-anchor.json.bak"), 1);
    EXPECT_TRUE(ClaudeEstimator::saveAnchor(ClaudeEstimator::Anchor{}));
    EXPECT_EQ(readText(home.dataFolder() / "claude-anchor.json.bak"), "{\"accountKey\": ");
}
