#include "core/App/AppState.h"
#include "core/Platform/Files.h"
#include "core/Presenters/DataFolderNoticePresenter.h"
#include "support/AppStateHarness.h"
#include "support/Readings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::fileStates;
using lumetra::testing::logCount;
using lumetra::testing::Reading;
using lumetra::testing::readText;

namespace fs = std::filesystem;

namespace {

const std::string kFileReason = "is a file, not a folder";

// Puts a file where the data folder was, keeping the folder aside for `restore`.
struct FolderSwap {
    explicit FolderSwap(const fs::path& folder) : folder(folder), aside(folder.string() + ".aside") {
        fs::rename(folder, aside);
        Files::writeAtomic(folder, "a note of the user's\n");
    }
    void restore() const {
        fs::remove(folder);
        fs::rename(aside, folder);
    }
    fs::path folder;
    fs::path aside;
};

} // namespace

TEST(AppStateDataFolder, AFileInTheFoldersPlaceIsPublishedAtStartAndLeftAlone) {
    AppStateHarness h;
    const fs::path folder = h.home.dataFolder();
    h.home.write(".local/share/Lumetra", "the user's own notes\n");
    const auto before = fileStates(h.home.path());

    auto& state = h.make();
    int changes = 0;
    auto token = state.addObserver([&] { ++changes; });
    ASSERT_TRUE(state.dataFolderProblem());
    EXPECT_EQ(*state.dataFolderProblem(), (LocalFileStore::FolderProblem{folder, kFileReason}));

    // A settings change cannot be saved, and the state says the same again; nothing is written.
    h.settleIdle();
    state.updateSettings([](AppSettings& s) { s.retentionDays = 7; });
    h.loop.advance(Seconds(3));
    h.settleIdle();
    EXPECT_EQ(state.dataFolderProblem()->reason, kFileReason);
    EXPECT_EQ(fileStates(h.home.path()), before);
    EXPECT_EQ(readText(folder), "the user's own notes\n");

    // Once the file is gone the next refresh tick finds the folder usable (and makes it) and clears the
    // notice.
    fs::remove(folder);
    changes = 0;
    h.loop.advance(AppState::kRefreshInterval);
    h.settleIdle();
    EXPECT_FALSE(state.dataFolderProblem());
    EXPECT_GT(changes, 0) << "the clearing is published";
    EXPECT_TRUE(fs::is_directory(folder / "logs"));
}

TEST(AppStateDataFolder, AFailedWriteOfAnyStoreLooksAtTheFolderAgain) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> write;
        const char* file;
    };
    const Case cases[] = {
        {"settings save",
         [](AppState& state) { state.updateSettings([](AppSettings& s) { s.retentionDays = 12; }); },
         "settings.json"},
        {"journal append",
         [](AppState& state) {
             state.snapshotStore()->append(Reading(Provider::codex, WindowKind::sevenDay).used(10));
         },
         "snapshots.ndjson"},
        {"history cache", [](AppState& state) { state.usageHistory()->refreshSync({}); },
         "usage-history-cache.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto& state = h.make();
        h.settleIdle();
        ASSERT_FALSE(state.dataFolderProblem());

        // The folder goes from under the running state: only the failed write tells it. The loop runs
        // without the harness's settling, whose history scan would write too.
        FolderSwap swap(h.home.dataFolder());
        h.loop.advance(Seconds(1));
        ASSERT_FALSE(state.dataFolderProblem()) << "nothing has looked yet";
        c.write(state);
        h.loop.advance(Seconds(1));
        h.loop.runPending();
        ASSERT_TRUE(state.dataFolderProblem());
        EXPECT_EQ(*state.dataFolderProblem(),
                  (LocalFileStore::FolderProblem{h.home.dataFolder(), kFileReason}));
        const auto& failures = state.writeFailures();
        EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [&](const auto& failure) {
            // The journal's lock, opened first, may be what failed.
            return failure.file.parent_path() == h.home.dataFolder() &&
                   failure.file.filename().string().rfind(c.file, 0) == 0 &&
                   failure.subject == h.home.dataFolder();
        })) << "the state holds what could not be written";
        EXPECT_EQ(readText(h.home.dataFolder()), "a note of the user's\n");

        // Mended, it is noticed when the popover opens next.
        swap.restore();
        state.popoverOpened(h.loop.now());
        EXPECT_FALSE(state.dataFolderProblem());
        h.settleIdle();
    }
}

// A file of a usable folder that cannot be written (here a folder in its place, which stops root as
// much as anyone): the state publishes the failure at once, logs it once, writes what it holds again on
// its minute tick while the failure stands, and lets the failure go once a write works.
TEST(AppStateDataFolder, AFileThatCannotBeWrittenIsPublishedAndGoesOnceItsWriteWorksAgain) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void(AppState&)> write;
        const char* kept; // what the file holds once written again
    };
    const Case cases[] = {
        {"settings", "settings.json",
         [](AppState& state) { state.updateSettings([](AppSettings& s) { s.retentionDays = 12; }); },
         "\"retentionDays\": 12"},
        {"remembered accounts", "accounts.json",
         [](AppState& state) {
             state.accountRegistry().record(Provider::codex, "acct-1", "ada@example.com",
                                            {{WindowKind::sevenDay, 40, std::nullopt}}, state.loop().now());
         },
         "ada@example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto& state = h.make();
        h.settleIdle();
        const fs::path file = h.home.dataFolder() / c.file;
        fs::remove(file);
        fs::create_directories(file / "in the way");
        int changes = 0;
        auto token = state.addObserver([&] { ++changes; });

        c.write(state);
        h.loop.advance(Seconds(1));
        h.loop.runPending();
        ASSERT_EQ(state.writeFailures().size(), 1u);
        const auto failure = state.writeFailures().front();
        EXPECT_EQ(failure.file, file);
        EXPECT_EQ(failure.subject, file);
        EXPECT_EQ(failure.reason, "could not be written (is a directory)");
        EXPECT_FALSE(state.dataFolderProblem()) << "the folder itself is fine";
        EXPECT_GT(changes, 0) << "the failure is published";
        const std::string line = DataFolderNoticePresenter::failureLine(failure);
        EXPECT_EQ(logCount(h.home, line), 1);

        // Still in the way at the next tick: the write is tried again, fails again, and is not told again.
        h.loop.advance(AppState::kRefreshInterval);
        h.settleIdle();
        EXPECT_EQ(state.writeFailures(), std::vector{failure});
        EXPECT_EQ(logCount(h.home, line), 1) << "logged once while it stands";

        // Out of the way: the next tick's write works and the failure goes, with what was held written.
        fs::remove_all(file);
        changes = 0;
        h.loop.advance(AppState::kRefreshInterval);
        h.settleIdle();
        EXPECT_TRUE(state.writeFailures().empty());
        EXPECT_GT(changes, 0) << "the clearing is published";
        EXPECT_NE(readText(file).find(c.kept), std::string::npos) << readText(file);
        EXPECT_EQ(logCount(h.home, "Written again: " + file.string()), 1);
    }
}
