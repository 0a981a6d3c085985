/*
 * Checks that a reading the snapshot journal could not write is kept in memory and retried by
 * AppState's periodic refresh. A directory at the journal's lock path stops the append, so the
 * reading is held yet still returned by all(). After the lock directory is removed, a one-second
 * advance leaves it held. Only advancing by kRefreshInterval writes it to the file, once.
 */
#include "core/App/AppState.h"
#include "support/AppStateHarness.h"
#include "support/Readings.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::Reading;
using lumetra::testing::readText;

namespace fs = std::filesystem;

// A reading the journal refused is tried again at the minute's refresh, though no provider appends.
TEST(AppStateHeldReadings, AreWrittenAtTheMinutesRefreshWithoutANewReading) {
    AppStateHarness h;
    auto& state = h.make();
    h.settleIdle();
    const auto& store = state.snapshotStore();
    const fs::path lock = store->url().string() + ".lock";
    fs::remove(lock);
    fs::create_directory(lock); // opens for no write
    store->append(Reading(Provider::codex, WindowKind::sevenDay).used(10));
    ASSERT_EQ(store->heldCount(), 1u);
    EXPECT_EQ(state.snapshotStore()->all().size(), 1u) << "shown while held";

    fs::remove(lock);
    h.loop.advance(Seconds(1));
    h.settleIdle();
    EXPECT_EQ(store->heldCount(), 1u) << "nothing tries again before the minute";
    h.loop.advance(AppState::kRefreshInterval);
    h.settleIdle();
    EXPECT_EQ(store->heldCount(), 0u);
    EXPECT_NE(readText(store->url()).find("\"usedPercent\":10"), std::string::npos) << readText(store->url());
    EXPECT_EQ(store->all().size(), 1u) << "written, and shown once";
}
