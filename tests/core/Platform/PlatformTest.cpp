#include "core/Platform/AtomicFile.h"
#include "core/Platform/ConsoleRunLoop.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "core/Platform/SerialQueue.h"
#include "core/Platform/LocalFileStore.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace lumetra;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

TEST(ManualRunLoop, RepeatingTimerFiresAtEachInterval) {
    ManualRunLoop loop;
    Date start = loop.now();
    std::vector<double> fired;
    loop.scheduleRepeating(Seconds(15), [&] { fired.push_back(secondsBetween(start, loop.now())); });
    bool cancelledRan = false;
    auto oneShot = loop.schedule(Seconds(20), [&] { cancelledRan = true; });
    loop.cancel(oneShot);
    loop.advance(Seconds(50));
    EXPECT_EQ(fired, (std::vector<double>{15, 30, 45}));
    EXPECT_FALSE(cancelledRan);
    EXPECT_DOUBLE_EQ(secondsBetween(start, loop.now()), 50);
}

TEST(ManualRunLoop, TimersRunInDueOrderAndCanCancelThemselves) {
    ManualRunLoop loop;
    std::vector<std::string> order;
    RunLoop::TimerId repeating = 0;
    int ticks = 0;
    repeating = loop.scheduleRepeating(Seconds(10), [&] {
        order.push_back("tick");
        if (++ticks == 2)
            loop.cancel(repeating);
    });
    loop.schedule(Seconds(5), [&] { order.push_back("five"); });
    loop.schedule(Seconds(10), [&] { order.push_back("ten"); });
    loop.advance(Seconds(100));
    EXPECT_EQ(order, (std::vector<std::string>{"five", "tick", "ten", "tick"}));
}

TEST(ManualRunLoop, WorkPostedFromAnotherThreadRunsOnTheLoop) {
    ManualRunLoop loop;
    std::atomic<bool> ran{false};
    std::thread worker([&] { loop.post([&] { ran = true; }); });
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }));
}

TEST(ConsoleRunLoop, RunsTimersInRealTimeUntilDone) {
    ConsoleRunLoop loop;
    int count = 0;
    loop.scheduleRepeating(Seconds(0.01), [&] { ++count; });
    EXPECT_TRUE(loop.runUntil([&] { return count >= 3; }, Seconds(5)));
}

TEST(SerialQueue, RunsInOrderAndSyncReturnsValues) {
    SerialQueue queue("lumetra.test");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i)
        queue.async([&seen, i] { seen.push_back(i); });
    int size = queue.sync([&] { return static_cast<int>(seen.size()); });
    EXPECT_EQ(size, 100);
    EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 7; }); }), 7);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
}

TEST(ManualTaskQueue, RunsQueuedWorkOnlyWhenStepped) {
    ManualTaskQueue queue;
    TaskQueue& tasks = queue;
    std::vector<std::string> seen;
    tasks.async([&] { seen.push_back("a"); });
    tasks.async([&] {
        seen.push_back(queue.isCurrent() ? "b on the queue" : "b elsewhere");
        tasks.async([&] { seen.push_back("c, queued by b"); });
    });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(queue.pending(), 2u);
    // Sync work does not wait for queued work.
    EXPECT_EQ(tasks.sync([&] { return queue.isCurrent() ? 7 : 0; }), 7);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.runNext());
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    EXPECT_EQ(queue.runAll(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b on the queue", "c, queued by b"}));
    EXPECT_FALSE(queue.runNext());
}

TEST(Crypto, HashUuidAndBase64) {
    EXPECT_EQ(Crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string a = Crypto::randomUUID(), b = Crypto::randomUUID();
    EXPECT_NE(a, b);
    EXPECT_TRUE(Crypto::parseUUID(a));
    EXPECT_EQ(a[14], '4');
    std::string normal;
    EXPECT_TRUE(Crypto::parseUUID("6f9619ff-8b86-d011-b42d-00c04fc964ff", &normal));
    EXPECT_EQ(normal, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    for (const char* wrong : {"6f9619ff-8b86-d011-b42d-00c04fc964fg", "6f9619f-f8b86-d011-b42d-00c04fc964ff",
                              "6f9619ff-8b86-d011-b42d-00c04fc964f", "6f9619ff-8b86-d011-b42d-00c04fc964ff0"})
        EXPECT_FALSE(Crypto::parseUUID(wrong)) << wrong;
    EXPECT_EQ(Crypto::base64Encode("hello"), "aGVsbG8=");
    EXPECT_EQ(Crypto::base64Decode("aGVsbG8"), "hello");
    EXPECT_EQ(Crypto::base64Decode("-_8"), std::string("\xfb\xff", 2));
    EXPECT_FALSE(Crypto::base64Decode("a*b"));
}

TEST(Files, ReadWriteAndStat) {
    TempHome home;
    fs::path file = home.path() / "f.json";
    EXPECT_EQ(Files::read(file).status, Files::ReadStatus::missing);
    ASSERT_TRUE(Files::writeAtomic(file, "one", 0600));
    EXPECT_EQ(Files::read(file).data, "one");
    ASSERT_TRUE(Files::writeAtomic(file, "two"));
    EXPECT_EQ(Files::stat(file)->mode, 0600u) << "an existing file keeps its permission bits";
    EXPECT_EQ(Files::stat(file)->size, 3u);
    EXPECT_FALSE(Files::writeIfAbsent(file, "three"));
    EXPECT_EQ(Files::read(file).data, "two");
    EXPECT_EQ(Files::read(home.path()).status, Files::ReadStatus::error);
    EXPECT_FALSE(Files::writeAtomic(home.path() / "no/such/dir/f", "x"));
    int leftovers = 0;
    for (auto& entry : fs::directory_iterator(home.path()))
        leftovers += entry.path().filename().string().ends_with(".tmp");
    EXPECT_EQ(leftovers, 0);
}

TEST(AtomicFile, TheOldFileStaysUntilTheCommit) {
    TempHome home;
    const fs::path file = home.path() / "cache.json";
    ASSERT_TRUE(Files::writeAtomic(file, "old", 0640));
    auto leftovers = [&] {
        int count = 0;
        for (auto& entry : fs::directory_iterator(home.path()))
            count += entry.path().filename().string().ends_with(".tmp");
        return count;
    };
    {
        AtomicFile abandoned(file, std::nullopt, Files::Sync::cache);
        EXPECT_TRUE(abandoned.write("half of a new"));
        EXPECT_EQ(Files::read(file).data, "old");
    }
    EXPECT_EQ(Files::read(file).data, "old") << "without a commit nothing changes";
    EXPECT_EQ(leftovers(), 0);

    AtomicFile replacement(file, std::nullopt, Files::Sync::cache);
    EXPECT_TRUE(replacement.write("new, "));
    EXPECT_TRUE(replacement.write("in two pieces"));
    EXPECT_EQ(Files::read(file).data, "old");
    const auto written = replacement.status();
    EXPECT_TRUE(replacement.commit());
    EXPECT_EQ(Files::read(file).data, "new, in two pieces");
    // What the writer was told of its file is what stands at the path once committed.
    const auto committed = Files::stat(file);
    ASSERT_TRUE(written && committed);
    EXPECT_EQ(written->size, 18u);
    EXPECT_EQ(written->inode, committed->inode);
    EXPECT_EQ(written->device, committed->device);
    EXPECT_EQ(written->modified, committed->modified);
    EXPECT_EQ(Files::stat(file)->mode, 0640u) << "the file keeps its permission bits";
    EXPECT_FALSE(replacement.write("more")) << "a committed file takes nothing more";
    EXPECT_EQ(leftovers(), 0);

    AtomicFile nowhere(home.path() / "no/such/dir/f");
    EXPECT_FALSE(nowhere.write("x"));
    EXPECT_FALSE(nowhere.status());
    EXPECT_FALSE(nowhere.commit());
}

TEST(Files, RefusesAnythingButARegularFileWithoutWaiting) {
    using namespace lumetra::testing;
    TempHome home;
    for (SpecialFile kind : kUnusualFiles) {
        fs::path at = home.path() / "config.toml";
        makeSpecialFile(kind, at);
        Files::ReadResult result;
        Files::OpenedFile opened;
        EXPECT_TRUE(finishesWithin(
            [&] {
                result = Files::read(at);
                opened = Files::openRegular(at);
            },
            {at}))
            << name(kind);
        EXPECT_EQ(result.status, Files::ReadStatus::error) << name(kind);
        EXPECT_FALSE(result.reason.empty()) << name(kind);
        EXPECT_EQ(opened.fd, -1) << name(kind);
        EXPECT_EQ(opened.status, Files::ReadStatus::error) << name(kind);
    }
    // A link to a regular file is that file.
    fs::path target = home.write("target.toml", "model = \"o3\"\n");
    fs::path link = home.path() / "link.toml";
    fs::create_symlink(target, link);
    EXPECT_EQ(Files::read(link).data, "model = \"o3\"\n");
    EXPECT_EQ(Files::read(link, 3).status, Files::ReadStatus::error) << "larger than allowed";
}

TEST(LocalFileStore, CreatesTheDataFolderOnceAndNeverTouchesTheJournal) {
    TempHome home;
    fs::path base = LocalFileStore::baseDirectory();
    EXPECT_EQ(base, home.dataFolder());
    EXPECT_FALSE(fs::exists(base));
    LocalFileStore::ensureDirectories();
    EXPECT_TRUE(fs::is_directory(base / "logs"));
    EXPECT_TRUE(fs::is_directory(base / "activity"));
    EXPECT_EQ(fs::file_size(base / "snapshots.ndjson"), 0u);
    home.write(".local/share/Lumetra/snapshots.ndjson", "{\"kept\":1}\n");
    LocalFileStore::ensureDirectories();
    EXPECT_EQ(lumetra::testing::readText(base / "snapshots.ndjson"), "{\"kept\":1}\n");

    home.setEnv("XDG_DATA_HOME", (home.path() / "xdg").string());
    EXPECT_EQ(LocalFileStore::baseDirectory(), home.path() / "xdg/Lumetra");
    home.setEnv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(LocalFileStore::baseDirectory(), home.dataFolder());
}

TEST(LocalFileStore, LogsBeingAFileDoesNotStopTheRest) {
    TempHome home;
    home.write(".local/share/Lumetra/logs", "not a folder");
    LocalFileStore::ensureDirectories();
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "activity"));
    EXPECT_TRUE(fs::exists(home.dataFolder() / "snapshots.ndjson"));
}

TEST(LocalFileStore, CreatesMissingFoldersOwnerOnlyAndKeepsExistingModes) {
    auto mode = [](const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    // The usual desktop mask, which alone would give 0755.
    const mode_t previousMask = ::umask(022);

    TempHome fresh;
    LocalFileStore::ensureDirectories();
    for (const char* folder : {".local", ".local/share", ".local/share/Lumetra", ".local/share/Lumetra/logs",
                               ".local/share/Lumetra/activity"})
        EXPECT_EQ(mode(fresh.path() / folder), 0700u) << folder;

    TempHome existing;
    fs::create_directories(existing.dataFolder());
    fs::create_directories(existing.path() / "xdg");
    for (const char* folder : {".local", ".local/share", ".local/share/Lumetra", "xdg"})
        fs::permissions(existing.path() / folder, fs::perms(0755));
    LocalFileStore::ensureDirectories();
    for (const char* folder : {".local", ".local/share", ".local/share/Lumetra"})
        EXPECT_EQ(mode(existing.path() / folder), 0755u) << folder;
    EXPECT_EQ(mode(existing.dataFolder() / "logs"), 0700u);
    existing.setEnv("XDG_DATA_HOME", (existing.path() / "xdg").string());
    LocalFileStore::ensureDirectories();
    EXPECT_EQ(mode(existing.path() / "xdg"), 0755u);
    EXPECT_EQ(mode(existing.path() / "xdg/Lumetra"), 0700u);
    EXPECT_TRUE(fs::exists(existing.path() / "xdg/Lumetra/snapshots.ndjson"));

    ::umask(previousMask);
}
