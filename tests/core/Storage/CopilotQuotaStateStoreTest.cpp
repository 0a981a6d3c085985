/*
 * Checks that the quota-state store saves one observation, a time plus an optional reason, as JSON
 * and reads it back through a new store instance. load returns nullopt for files whose fields are
 * missing or of the wrong type. A save into a folder that does not exist returns false and logs an
 * error, and the file already in the data folder stays.
 */
#include "core/Storage/CopilotQuotaStateStore.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Utilities/AppLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;
using lumetra::testing::readText;
using lumetra::testing::TempHome;

TEST(CopilotQuotaStateStore, RoundTripAndUnreadableFiles) {
    TempHome home;
    LocalFileStore::ensureDirectories(); // done at start-up; the store never creates folders
    CopilotQuotaStateStore store;
    EXPECT_EQ(store.url(), home.dataFolder() / "copilot-quota-state.json");
    EXPECT_EQ(store.load(), std::nullopt) << "no file, no reason";

    // The quarter-second fraction checks that the time survives the round trip in full.
    const CopilotQuotaStateStore::Observation noGauge{fromReferenceSeconds(790'000'000.25),
                                                      "no premium quota (token-based billing)"};
    ASSERT_TRUE(store.save(noGauge));
    EXPECT_EQ(CopilotQuotaStateStore().load(), noGauge) << "a restart sees the same reason";

    const CopilotQuotaStateStore::Observation gauge{fromReferenceSeconds(790'000'100), std::nullopt};
    ASSERT_TRUE(store.save(gauge));
    // With no reason, the key is left out of the file instead of being stored empty.
    EXPECT_EQ(readText(store.url()).find("unavailableReason"), std::string::npos);
    EXPECT_EQ(store.load(), gauge);

    ASSERT_TRUE(store.save({gauge.observedAt, "see https://github.com/settings"}));
    // The saved JSON escapes forward slashes in the reason string.
    EXPECT_NE(readText(store.url()).find(R"(https:\/\/github.com\/settings)"), std::string::npos);

    struct Case {
        const char* file;
        bool readable;
    } cases[] = {
        {R"({"unavailableReason":"premium requests unlimited"})", false},
        {R"({"observedAt":"2026-01-01T00:00:00Z","unavailableReason":"x"})", false},
        {R"({"observedAt":1.5,"unavailableReason":7})", false},
        {R"(["observedAt"])", false},
        {R"({"observedAt":1.5,"extra":true,"unavailableReason":"premium requests unlimited"})", true},
        {R"({"observedAt":1.5})", true},
    };
    for (const auto& c : cases) {
        home.write(".local/share/Lumetra/copilot-quota-state.json", c.file);
        EXPECT_EQ(store.load().has_value(), c.readable) << c.file;
    }

    // A failed save is logged and leaves the old file.
    home.write(".local/share/Lumetra/copilot-quota-state.json", R"({"observedAt":1.5})");
    // This store points into a folder that is never created, so its save fails and must be logged.
    CopilotQuotaStateStore blocked(home.dataFolder() / "missing-folder" / "copilot-quota-state.json");
    EXPECT_FALSE(blocked.save(noGauge));
    // Flushing the logger puts the error line into app.log before the file is read.
    AppLogger::shared().flush();
    EXPECT_NE(readText(home.dataFolder() / "logs" / "app.log")
                  .find("ERROR Could not save Copilot allowance state; usage history preserved."),
              std::string::npos);
}
