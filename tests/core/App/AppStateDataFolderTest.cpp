#include "core/App/AppState.h"
#include "core/Platform/Files.h"
#include "support/AppStateHarness.h"
#include "support/Readings.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumetra;
using lumetra::testing::AppStateHarness;
using lumetra::testing::fileStates;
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

TEST(AppStateDataFolder, AFailedWriteOfEitherStoreLooksAtTheFolderAgain) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> write;
    };
    const Case cases[] = {
        {"settings save",
         [](AppState& state) { state.updateSettings([](AppSettings& s) { s.retentionDays = 12; }); }},
        {"journal append",
         [](AppState& state) {
             state.snapshotStore()->append(Reading(Provider::codex, WindowKind::sevenDay).used(10));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto& state = h.make();
        h.settleIdle();
        ASSERT_FALSE(state.dataFolderProblem());

        // The folder goes from under the running state: only the failed write tells it.
        FolderSwap swap(h.home.dataFolder());
        h.loop.advance(Seconds(1));
        h.settleIdle();
        ASSERT_FALSE(state.dataFolderProblem()) << "nothing has looked yet";
        c.write(state);
        h.loop.advance(Seconds(1));
        h.settleIdle();
        ASSERT_TRUE(state.dataFolderProblem());
        EXPECT_EQ(*state.dataFolderProblem(),
                  (LocalFileStore::FolderProblem{h.home.dataFolder(), kFileReason}));
        EXPECT_EQ(readText(h.home.dataFolder()), "a note of the user's\n");

        // Mended, it is noticed when the popover opens next.
        swap.restore();
        state.popoverOpened(h.loop.now());
        EXPECT_FALSE(state.dataFolderProblem());
        h.settleIdle();
    }
}
