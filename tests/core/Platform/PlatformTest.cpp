/*
 * Tests the platform layer: the manual and console run loops, the serial and manual task queues,
 * hashing, UUID and base64 helpers, and the file layer. The file layer covers atomic writes
 * through Files and AtomicFile, refusal of anything but regular files, and the data folder that
 * LocalFileStore creates and checks. The manual run loop is driven in virtual time with advance
 * and runUntil, which makes timer order deterministic; the console loop runs in real time. The
 * file tests work inside a TempHome and count leftover temporaries by name. Some fork writer
 * processes or run code as an ordinary user, so that killed writers and permission failures can be
 * reproduced.
 */
#include "core/Platform/AtomicFile.h"
#include "core/Platform/ConsoleRunLoop.h"
#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Platform/ManualTaskQueue.h"
#include "core/Platform/MappedFile.h"
#include "core/Platform/SerialQueue.h"
#include "core/Storage/SnapshotStore.h"
#include "support/OtherUser.h"
#include "support/Readings.h"
#include "support/TempHome.h"
#include "support/UnusualFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    // The one-shot is cancelled before time moves, so its 20 s deadline within the 50 s advance
    // never fires.
    loop.cancel(oneShot);
    loop.advance(Seconds(50));
    // The 15 s timer fires at 15, 30 and 45 only, since the next firing at 60 lies past the
    // advance. now() ends at exactly 50.
    EXPECT_EQ(fired, (std::vector<double>{15, 30, 45}));
    EXPECT_FALSE(cancelledRan);
    EXPECT_DOUBLE_EQ(secondsBetween(start, loop.now()), 50);
}

TEST(ManualRunLoop, TimersRunInDueOrderAndCanCancelThemselves) {
    ManualRunLoop loop;
    std::vector<std::string> order;
    RunLoop::TimerId repeating = 0;
    int ticks = 0;
    // repeating holds the id before any tick runs, so the callback's cancel on its second run
    // removes the right timer.
    repeating = loop.scheduleRepeating(Seconds(10), [&] {
        order.push_back("tick");
        if (++ticks == 2)
            loop.cancel(repeating);
    });
    loop.schedule(Seconds(5), [&] { order.push_back("five"); });
    loop.schedule(Seconds(10), [&] { order.push_back("ten"); });
    loop.advance(Seconds(100));
    // At 10 s both the repeating timer and the one-shot are due, and the tick, scheduled earlier,
    // runs first. At 20 s the second tick cancels the timer, so nothing more fires up to 100 s.
    EXPECT_EQ(order, (std::vector<std::string>{"five", "tick", "ten", "tick"}));
}

TEST(ManualRunLoop, WorkPostedFromAnotherThreadRunsOnTheLoop) {
    ManualRunLoop loop;
    std::atomic<bool> ran{false};
    std::thread worker([&] { loop.post([&] { ran = true; }); });
    worker.join();
    // post only queues the work: nothing runs until this thread drives the loop with runUntil.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }));
}

TEST(ConsoleRunLoop, RunsTimersInRealTimeUntilDone) {
    ConsoleRunLoop loop;
    int count = 0;
    loop.scheduleRepeating(Seconds(0.01), [&] { ++count; });
    // Three 10 ms ticks take about 30 ms of real time. The 5 s limit only bounds a hang; runUntil
    // returns true as soon as the predicate holds.
    EXPECT_TRUE(loop.runUntil([&] { return count >= 3; }, Seconds(5)));
}

TEST(SerialQueue, RunsInOrderAndSyncReturnsValues) {
    SerialQueue queue("lumetra.test");
    std::vector<int> seen;
    // The async tasks run in order on the queue. The sync call comes after them, so it sees all
    // 100.
    for (int i = 0; i < 100; ++i)
        queue.async([&seen, i] { seen.push_back(i); });
    int size = queue.sync([&] { return static_cast<int>(seen.size()); });
    EXPECT_EQ(size, 100);
    // A sync call made from inside the queue must not wait for itself: the nested call returns 7
    // instead of hanging.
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
        // b records whether it runs as the current queue and then queues c. The same runAll runs c
        // after b.
        seen.push_back(queue.isCurrent() ? "b on the queue" : "b elsewhere");
        tasks.async([&] { seen.push_back("c, queued by b"); });
    });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(queue.pending(), 2u);
    // Sync work does not wait for queued work.
    EXPECT_EQ(tasks.sync([&] { return queue.isCurrent() ? 7 : 0; }), 7);
    EXPECT_FALSE(queue.isCurrent());
    // runNext runs a single task, a. runAll then runs b and the c that b queued during the run,
    // and returns 2.
    EXPECT_TRUE(queue.runNext());
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    EXPECT_EQ(queue.runAll(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b on the queue", "c, queued by b"}));
    // Once the queue is empty, runNext returns false.
    EXPECT_FALSE(queue.runNext());
}

TEST(Crypto, HashUuidAndBase64) {
    EXPECT_EQ(Crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string a = Crypto::randomUUID(), b = Crypto::randomUUID();
    EXPECT_NE(a, b);
    EXPECT_TRUE(Crypto::parseUUID(a));
    // In the canonical form, index 14 holds the version digit, which is 4 for a random UUID.
    EXPECT_EQ(a[14], '4');
    std::string normal;
    // Lower case is accepted, and the optional out-parameter receives the upper-case canonical
    // form.
    EXPECT_TRUE(Crypto::parseUUID("6f9619ff-8b86-d011-b42d-00c04fc964ff", &normal));
    EXPECT_EQ(normal, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Rejected in order: a non-hex digit, a hyphen one place off, one digit short, and one digit
    // too many.
    for (const char* wrong : {"6f9619ff-8b86-d011-b42d-00c04fc964fg", "6f9619f-f8b86-d011-b42d-00c04fc964ff",
                              "6f9619ff-8b86-d011-b42d-00c04fc964f", "6f9619ff-8b86-d011-b42d-00c04fc964ff0"})
        EXPECT_FALSE(Crypto::parseUUID(wrong)) << wrong;
    EXPECT_EQ(Crypto::base64Encode("hello"), "aGVsbG8=");
    // Decoding accepts missing padding and the URL-safe characters - and _.
    EXPECT_EQ(Crypto::base64Decode("aGVsbG8"), "hello");
    EXPECT_EQ(Crypto::base64Decode("-_8"), std::string("\xfb\xff", 2));
    // A character outside both alphabets makes decoding fail with an empty optional.
    EXPECT_FALSE(Crypto::base64Decode("a*b"));
}

TEST(Files, ReadWriteAndStat) {
    TempHome home;
    fs::path file = home.path() / "f.json";
    EXPECT_EQ(Files::read(file).status, Files::ReadStatus::missing);
    // 0600 applies at creation. The second write passes no mode and must keep 0600 rather than
    // take a default.
    ASSERT_TRUE(Files::writeAtomic(file, "one", 0600));
    EXPECT_EQ(Files::read(file).data, "one");
    ASSERT_TRUE(Files::writeAtomic(file, "two"));
    EXPECT_EQ(Files::stat(file)->mode, 0600u) << "an existing file keeps its permission bits";
    EXPECT_EQ(Files::stat(file)->size, 3u);
    // writeIfAbsent leaves an existing file alone and returns false.
    EXPECT_FALSE(Files::writeIfAbsent(file, "three"));
    EXPECT_EQ(Files::read(file).data, "two");
    // Reading a directory gives error, not missing.
    EXPECT_EQ(Files::read(home.path()).status, Files::ReadStatus::error);
    EXPECT_FALSE(Files::writeAtomic(home.path() / "no/such/dir/f", "x"));
    // Neither the successful writes nor the failed one into a missing folder may leave a .tmp file
    // behind.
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
        // Destroyed at the end of this block without a commit, which must discard its temporary.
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
    // status is read before commit, so the comparison below shows that commit puts this very file
    // at the path rather than a copy of it.
    const auto written = replacement.status();
    EXPECT_TRUE(replacement.commit());
    EXPECT_EQ(Files::read(file).data, "new, in two pieces");
    // What the writer was told of its file is what stands at the path once committed.
    const auto committed = Files::stat(file);
    ASSERT_TRUE(written && committed);
    // 18 bytes: 5 from the first write and 13 from the second.
    EXPECT_EQ(written->size, 18u);
    EXPECT_EQ(written->inode, committed->inode);
    EXPECT_EQ(written->device, committed->device);
    EXPECT_EQ(written->modified, committed->modified);
    // The replacement takes on the old file's 0640 even though no mode was given.
    EXPECT_EQ(Files::stat(file)->mode, 0640u) << "the file keeps its permission bits";
    EXPECT_FALSE(replacement.write("more")) << "a committed file takes nothing more";
    EXPECT_EQ(leftovers(), 0);

    // In a folder that does not exist, write, status and commit all fail.
    AtomicFile nowhere(home.path() / "no/such/dir/f");
    EXPECT_FALSE(nowhere.write("x"));
    EXPECT_FALSE(nowhere.status());
    EXPECT_FALSE(nowhere.commit());
}

namespace {

// A child process that writes part of `file` through AtomicFile and then waits, its temporary open, until
// it is killed. Returns once the temporary is there; -1 when the child never said so.
pid_t startWriterOf(const fs::path& file) {
    // Through the pipe the child reports, after its partial write, whether its temporary exists.
    // The parent blocks on read until that byte or end of file.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    pid_t child = ::fork();
    // The child writes without committing and then pauses forever. Its AtomicFile is never
    // destroyed, so the temporary stays open until SIGKILL.
    if (child == 0) {
        ::close(ready[0]);
        AtomicFile writing(file, std::nullopt, Files::Sync::cache);
        const bool wrote = writing.write("half of a new");
        // If the byte cannot be sent, _exit leaves at once, running no destructors or atexit
        // handlers in the forked copy.
        if (::write(ready[1], wrote ? "y" : "n", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    // A failed fork, a closed pipe and an 'n' all count as not started.
    const bool started = child > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
    // A child that forked but did not report success is killed and reaped, so no stray writer or
    // zombie remains.
    if (child > 0 && !started) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return started ? child : -1;
}

void killWriter(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping confirms the child died of SIGKILL, so it never had the chance to remove its
    // temporary.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The temporaries of "cache.json" in `folder`, named as AtomicFile names them.
std::set<std::string> temporariesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A match is a dot, the file name, a dot, 16 characters and .tmp. Case and hex digits are
        // not checked here, so some decoys that AtomicFile must leave alone still count.
        if (name.size() == std::string(".cache.json.").size() + 16 + 4 && name.starts_with(".cache.json.") &&
            name.ends_with(".tmp"))
            names.insert(name);
    }
    return names;
}

} // namespace

// A writer killed with SIGKILL (at logout, by the OOM killer) never removes its temporary: the next write
// of the same file does, once nobody holds it. A writer still at work keeps its own, and nothing that is
// not exactly one of our temporaries of that file goes.
TEST(AtomicFile, TheNextWriteRemovesWhatAKilledWriterLeft) {
    TempHome home;
    const fs::path file = home.path() / "cache.json";
    ASSERT_TRUE(Files::writeAtomic(file, "old"));
    // Each name departs from the temporary pattern in one way: upper-case hex, one digit short,
    // one too many, a suffix after .tmp, no leading dot, another file's name, a non-hex digit, no
    // digits, or 32 digits. Each must keep its content.
    const std::vector<std::string> notOurs = {
        ".cache.json.0123456789ABCDEF.tmp",
        ".cache.json.0123456789abcde.tmp",
        ".cache.json.0123456789abcdef0.tmp",
        ".cache.json.0123456789abcdef.tmp.keep",
        "cache.json.0123456789abcdef.tmp",
        ".other.json.0123456789abcdef.tmp",
        ".cache.json.0123456789abcdeg.tmp",
        ".cache.json.tmp",
        ".cache.json.2d3c8b1e9a4f5d6c7b8a9e0f1d2c3b4a.tmp", // as the hook scripts name theirs
    };
    for (const auto& name : notOurs)
        home.write(name, "not ours");
    // Named as ours, but a folder, a link (to a file that must survive too) and a FIFO.
    fs::create_directory(home.path() / ".cache.json.00000000000000a1.tmp");
    const fs::path linked = home.write("linked.json", "kept");
    fs::create_symlink(linked, home.path() / ".cache.json.00000000000000a2.tmp");
    ASSERT_EQ(::mkfifo((home.path() / ".cache.json.00000000000000a3.tmp").c_str(), 0600), 0);
    // And one of another user's, which only root can make.
    const fs::path theirs = home.path() / ".cache.json.00000000000000a4.tmp";
    // Only root can hand a file to another owner; otherwise this case is skipped here and at the
    // end.
    if (::geteuid() == 0) {
        home.write(theirs.filename(), "theirs");
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    // Taken before any writer starts, so it holds every decoy whose name matches, whatever its
    // type.
    const std::set<std::string> others = temporariesIn(home.path());

    const pid_t killed = startWriterOf(file);
    ASSERT_GT(killed, 0) << "the writer never started";
    const pid_t working = startWriterOf(file);
    ASSERT_GT(working, 0) << "the second writer never started";
    std::set<std::string> before = temporariesIn(home.path());
    // Two writers, so two temporaries beyond the decoys.
    ASSERT_EQ(before.size(), others.size() + 2) << "each writer has its temporary";
    killWriter(killed);

    // The sweep happens inside this ordinary write; no separate cleanup call is made.
    ASSERT_TRUE(Files::writeAtomic(file, "new"));
    EXPECT_EQ(Files::read(file).data, "new");
    std::set<std::string> after = temporariesIn(home.path());
    EXPECT_EQ(after.size(), others.size() + 1) << "the live writer's temporary stays, the dead one's goes";

    killWriter(working);
    // Both forked writers are dead by now. Constructing this writer sweeps the second one's
    // temporary and creates its own, though nothing is written to it.
    AtomicFile abandoned(file, std::nullopt, Files::Sync::cache); // a write begun and not committed
    std::set<std::string> now = temporariesIn(home.path());
    EXPECT_EQ(now.size(), others.size() + 1) << "only the new writer's own";
    // Every decoy, including the folder, the link, the FIFO and another user's file, is still
    // there.
    EXPECT_TRUE(std::includes(now.begin(), now.end(), others.begin(), others.end()));
    // A forked writer draws the same names as this process, so the new one may bear a dead one's name:
    // what tells them apart is that the new one is still empty.
    for (const auto& name : now)
        if (!others.contains(name)) {
            EXPECT_EQ(Files::read(home.path() / name).data, "") << name;
        }
    EXPECT_EQ(Files::read(file).data, "new");
    for (const auto& name : notOurs)
        EXPECT_EQ(Files::read(home.path() / name).data, "not ours") << name;
    EXPECT_TRUE(fs::is_directory(home.path() / ".cache.json.00000000000000a1.tmp"));
    EXPECT_TRUE(fs::is_symlink(home.path() / ".cache.json.00000000000000a2.tmp"));
    // The link was neither removed nor followed to delete its target.
    EXPECT_EQ(Files::read(linked).data, "kept");
    EXPECT_TRUE(fs::is_fifo(home.path() / ".cache.json.00000000000000a3.tmp"));
    if (::geteuid() == 0) {
        EXPECT_EQ(Files::read(theirs).data, "theirs");
    }
}

TEST(Files, RefusesAnythingButARegularFileWithoutWaiting) {
    using namespace lumetra::testing;
    TempHome home;
    // Each unusual kind of file is put at the same path in turn. Read, openRegular and MappedFile
    // must all finish under finishesWithin and refuse it, and the path must hold the same kind of
    // file afterwards.
    for (SpecialFile kind : kUnusualFiles) {
        fs::path at = home.path() / "config.toml";
        makeSpecialFile(kind, at);
        const std::string before = kindAt(at);
        Files::ReadResult result;
        Files::OpenedFile opened;
        bool mapped = true;
        EXPECT_TRUE(finishesWithin(
            [&] {
                result = Files::read(at);
                opened = Files::openRegular(at);
                mapped = MappedFile(at).ok();
            },
            {at}))
            << name(kind);
        EXPECT_EQ(result.status, Files::ReadStatus::error) << name(kind);
        EXPECT_FALSE(result.reason.empty()) << name(kind);
        EXPECT_FALSE(result.tooLarge) << name(kind);
        EXPECT_EQ(opened.fd, -1) << name(kind);
        EXPECT_EQ(opened.status, Files::ReadStatus::error) << name(kind);
        EXPECT_FALSE(mapped) << name(kind);
        EXPECT_EQ(kindAt(at), before) << name(kind);
    }
    // A link to a regular file is that file.
    fs::path target = home.write("target.toml", "model = \"o3\"\n");
    fs::path link = home.path() / "link.toml";
    fs::create_symlink(target, link);
    EXPECT_EQ(Files::read(link).data, "model = \"o3\"\n");
    // A limit of 3 bytes, below the file's length, gives error with tooLarge set, while the
    // special files above leave tooLarge false.
    EXPECT_EQ(Files::read(link, 3).status, Files::ReadStatus::error) << "larger than allowed";
    EXPECT_TRUE(Files::read(link, 3).tooLarge);
    EXPECT_EQ(MappedFile(link).text(), "model = \"o3\"\n");
}

TEST(LocalFileStore, CreatesTheDataFolderOnceAndNeverTouchesTheJournal) {
    TempHome home;
    // baseDirectory only computes the path; nothing exists until ensureDirectories runs.
    fs::path base = LocalFileStore::baseDirectory();
    EXPECT_EQ(base, home.dataFolder());
    EXPECT_FALSE(fs::exists(base));
    LocalFileStore::ensureDirectories();
    EXPECT_TRUE(fs::is_directory(base / "logs"));
    EXPECT_TRUE(fs::is_directory(base / "activity"));
    // A missing journal is created empty.
    EXPECT_EQ(fs::file_size(base / "snapshots.ndjson"), 0u);
    home.write(".local/share/Lumetra/snapshots.ndjson", "{\"kept\":1}\n");
    // A second call must not truncate or rewrite an existing journal.
    LocalFileStore::ensureDirectories();
    EXPECT_EQ(lumetra::testing::readText(base / "snapshots.ndjson"), "{\"kept\":1}\n");

    home.setEnv("XDG_DATA_HOME", (home.path() / "xdg").string());
    EXPECT_EQ(LocalFileStore::baseDirectory(), home.path() / "xdg/Lumetra");
    // A relative XDG_DATA_HOME is ignored, and the default under the home folder is used.
    home.setEnv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(LocalFileStore::baseDirectory(), home.dataFolder());
}

// What checkUsable says of the data folder, as an ordinary user would hear it ("" when usable), with
// every file that existed before left as it was.
TEST(LocalFileStore, SaysWhyTheDataFolderCannotBeUsedAndTouchesNothing) {
    struct Case {
        const char* name;
        std::function<void(const TempHome&)> arrange;
        std::string reason; // "" when the folder is usable; HOME stands for the home folder's path
        // Set only for the case that needs the data folder owned by someone other than the user
        // the check runs as.
        bool needsSomeoneElse = false;
    };
    auto chmodAt = [](const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); };
    const std::vector<Case> cases = {
        {"fresh home", [](const TempHome&) {}, ""},
        {"existing folder",
         [](const TempHome& home) { home.write(".local/share/Lumetra/settings.json", "{}"); }, ""},
        {"a file in its place", [](const TempHome& home) { home.write(".local/share/Lumetra", "notes"); },
         "is a file, not a folder"},
        {"a file on the way", [](const TempHome& home) { home.write(".local/share", "notes"); },
         "cannot be made: HOME/.local/share is a file, not a folder"},
        {"read-only folder",
         [&](const TempHome& home) {
             home.write(".local/share/Lumetra/settings.json", "{}");
             chmodAt(home.dataFolder(), 0500);
         },
         "is not writable"},
        {"home not writable", [&](const TempHome& home) { chmodAt(home.path(), 0555); },
         "cannot be made: HOME is not writable"},
        {"another user's folder",
         [&](const TempHome& home) {
             home.write(".local/share/Lumetra/settings.json", "{}");
             chmodAt(home.dataFolder(), 0700);
         },
         "belongs to another user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSomeoneElse && !lumetra::testing::ordinaryUserIsSomeoneElse()) {
            std::cout << "[ skipped  ] " << c.name << ": the test runs as an ordinary user and cannot make a "
                      << "folder that belongs to someone else\n";
            continue;
        }
        TempHome home;
        c.arrange(home);
        // The home folder and all in it belong to the user the check runs as, but for the case that
        // wants a folder of someone else's.
        ASSERT_EQ(lumetra::testing::handToOrdinaryUser(home.path(),
                                                       c.needsSomeoneElse ? home.dataFolder() : fs::path()),
                  "");
        // The state of the whole home tree is recorded after setup, so any change a refusing check
        // makes shows up.
        const auto before = lumetra::testing::fileStates(home.path());
        // The check runs as an ordinary user, since root passes permission bits. The answer is the
        // folder and the reason joined by |, or empty when the folder is usable.
        const auto answer = lumetra::testing::runAsOrdinaryUser([] {
            const auto problem = LocalFileStore::checkUsable();
            return problem ? problem->folder.string() + "|" + problem->reason : std::string();
        });
        ASSERT_TRUE(answer) << "the check could not run as an ordinary user";
        std::string expected = c.reason;
        if (!expected.empty()) {
            // Each HOME becomes the home path, and the data folder plus | is put in front, to
            // match the answer's format.
            for (size_t at; (at = expected.find("HOME")) != std::string::npos;)
                expected.replace(at, 4, home.path().string());
            expected = home.dataFolder().string() + "|" + expected;
        }
        EXPECT_EQ(*answer, expected);
        if (!expected.empty()) {
            EXPECT_EQ(lumetra::testing::fileStates(home.path()), before) << "nothing may change";
        } else {
            // When usable, the check itself leaves the folder filled: logs and the journal exist.
            EXPECT_TRUE(fs::is_directory(home.dataFolder() / "logs"));
            EXPECT_TRUE(fs::is_regular_file(home.dataFolder() / "snapshots.ndjson"));
        }
        // The home and the data folder are made owner-writable again before the next case. A
        // symlinked data folder is left alone, since chmod would follow the link to its target.
        chmodAt(home.path(), 0700);
        if (fs::is_directory(home.dataFolder()) && !fs::is_symlink(home.dataFolder()))
            chmodAt(home.dataFolder(), 0700);
    }
    // line() puts folder and reason into one sentence that ends with a period.
    const LocalFileStore::FolderProblem problem{"/home/ada/.local/share/Lumetra", "is not writable"};
    EXPECT_EQ(problem.line(), "The data folder /home/ada/.local/share/Lumetra is not writable.");
}

// A folder that takes no new file may still hold a journal and a lock we can write: readings are then
// still appended, and the check says so, so that the notice does not claim that nothing is kept. Without
// the lock, which could not be made, nothing is appended and the check says that too.
TEST(LocalFileStore, AReadOnlyFolderWhoseJournalAndLockAreThereStillTakesReadings) {
    // The same read-only folder is tried with and without a lock file beside the journal.
    for (const bool withLock : {true, false}) {
        SCOPED_TRACE(withLock ? "journal and lock" : "journal only");
        TempHome home;
        const fs::path journal = home.write(".local/share/Lumetra/snapshots.ndjson", "");
        if (withLock)
            home.write(".local/share/Lumetra/snapshots.ndjson.lock", "");
        ASSERT_EQ(lumetra::testing::handToOrdinaryUser(home.path()), "");
        // At 0555 the ordinary user can enter and read the folder but create nothing in it, so the
        // lock is usable only if it already exists.
        ASSERT_EQ(::chmod(home.dataFolder().c_str(), 0555), 0);
        const auto answer = lumetra::testing::runAsOrdinaryUser([&] {
            const auto problem = LocalFileStore::checkUsable();
            {
                // Scoped so the store is closed before the journal is read back.
                SnapshotStore store(journal);
                store.append(lumetra::testing::Reading(Provider::codex, WindowKind::sevenDay).used(42));
            }
            const std::string said =
                problem ? problem->reason + (problem->journalTakesAppends ? " (appends)" : "") : "usable";
            return said + "|" + lumetra::testing::readText(journal);
        });
        ::chmod(home.dataFolder().c_str(), 0700);
        ASSERT_TRUE(answer) << "the check could not run as an ordinary user";
        const auto bar = answer->find('|');
        EXPECT_EQ(answer->substr(0, bar), withLock ? "is not writable (appends)" : "is not writable");
        const std::string appended = answer->substr(bar + 1);
        if (withLock) {
            // With the lock, the record with 42 percent used is in the journal; without it, the
            // journal stays empty.
            EXPECT_NE(appended.find("\"usedPercent\":42"), std::string::npos) << appended;
        } else {
            EXPECT_EQ(appended, "");
        }
    }
}

TEST(LocalFileStore, LogsBeingAFileDoesNotStopTheRest) {
    TempHome home;
    // logs is a regular file here. ensureDirectories still makes activity and the journal rather
    // than stopping at that failure.
    home.write(".local/share/Lumetra/logs", "not a folder");
    LocalFileStore::ensureDirectories();
    EXPECT_TRUE(fs::is_directory(home.dataFolder() / "activity"));
    EXPECT_TRUE(fs::exists(home.dataFolder() / "snapshots.ndjson"));
}

TEST(LocalFileStore, CreatesMissingFoldersOwnerOnlyAndKeepsExistingModes) {
    auto mode = [](const fs::path& path) {
        struct stat st {};
        // Keeps the permission, setuid, setgid and sticky bits; gives 0 when stat fails.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    // The usual desktop mask, which alone would give 0755.
    const mode_t previousMask = ::umask(022);

    TempHome fresh;
    LocalFileStore::ensureDirectories();
    // Each folder made here, .local and .local/share included, must come out 0700 despite the
    // mask.
    for (const char* folder : {".local", ".local/share", ".local/share/Lumetra", ".local/share/Lumetra/logs",
                               ".local/share/Lumetra/activity"})
        EXPECT_EQ(mode(fresh.path() / folder), 0700u) << folder;

    TempHome existing;
    fs::create_directories(existing.dataFolder());
    fs::create_directories(existing.path() / "xdg");
    // Folders that already exist at 0755 keep that mode; only the missing logs is made 0700.
    for (const char* folder : {".local", ".local/share", ".local/share/Lumetra", "xdg"})
        fs::permissions(existing.path() / folder, fs::perms(0755));
    LocalFileStore::ensureDirectories();
    for (const char* folder : {".local", ".local/share", ".local/share/Lumetra"})
        EXPECT_EQ(mode(existing.path() / folder), 0755u) << folder;
    EXPECT_EQ(mode(existing.dataFolder() / "logs"), 0700u);
    // With XDG_DATA_HOME set, the existing xdg parent keeps 0755. Only the app's new folder inside
    // it is made 0700, and the journal is created there.
    existing.setEnv("XDG_DATA_HOME", (existing.path() / "xdg").string());
    LocalFileStore::ensureDirectories();
    EXPECT_EQ(mode(existing.path() / "xdg"), 0755u);
    EXPECT_EQ(mode(existing.path() / "xdg/Lumetra"), 0700u);
    EXPECT_TRUE(fs::exists(existing.path() / "xdg/Lumetra/snapshots.ndjson"));

    ::umask(previousMask);
}
