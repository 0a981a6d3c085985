/*
 * Tests WriteOutcomes, a process-wide record of files whose last write failed. describe turns an
 * errno into a subject and a reason by looking at what stands at the path. failed and succeeded
 * add and clear entries, and they notify observers and bump the generation only when something
 * changes. report chooses between the two from a write's result, and failuresIn filters the
 * entries by folder. Some cases hand the temporary home to an ordinary user and run the checks as
 * that user, and they skip when ownership by someone else cannot be arranged.
 */
#include "core/Platform/WriteOutcomes.h"
#include "core/Platform/Files.h"
#include "support/FullFileSystem.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::testing;
namespace fs = std::filesystem;

namespace {

// The channel is shared by the whole process, so it is cleared before and after each test to keep
// one test's failures out of the next.
struct Outcomes : ::testing::Test {
    void SetUp() override { WriteOutcomes::shared().clear(); }
    void TearDown() override { WriteOutcomes::shared().clear(); }
};

// Fails the test and names the path when chmod does not succeed; an ASSERT inside a void helper
// returns only from the helper.
void chmodAt(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

} // namespace

// The reason words depend on what stands at the path when the write failed: worked out as the ordinary
// user the app runs as, since a permission means nothing to root.
TEST_F(Outcomes, TheReasonNamesWhatStoppedTheWrite) {
    struct Case {
        const char* name;
        // The errno handed to describe, as though the write had failed with it.
        int error;
        // Makes what stands at `file` in `folder`, as the test's own user, before the folder goes over.
        std::function<void(const fs::path& folder, const fs::path& file)> arrange;
        // True when the expected subject is the folder rather than the file.
        bool folderIsSubject;
        std::string reason;
        // The case needs a file or folder of someone else's: only when the ordinary user is someone else.
        const char* keptBack = nullptr;
    };
    // Makes a real file at path through Files::writeAtomic and fails the case if that write does
    // not succeed.
    const auto writeText = [](const fs::path& path) { ASSERT_TRUE(Files::writeAtomic(path, "{}")); };
    const std::vector<Case> cases = {
        {"a full disk", ENOSPC, {}, false, "could not be written: the disk is full"},
        {"a full quota", EDQUOT, {}, false, "could not be written: the disk is full"},
        {"a read-only file system", EROFS, {}, true, "is on a read-only file system"},
        {"a file where the folder should be", ENOTDIR, {}, true, "is not a folder"},
        {"anything else", EIO, {}, false, "could not be written (input/output error)"},
        {"our own read-only file (opened to append)", EACCES,
         [&](const fs::path&, const fs::path& file) {
             // The file stays ours, but mode 0444 denies writing, so the file itself is the
             // subject.
             writeText(file);
             chmodAt(file, 0444);
         },
         false, "is not writable"},
        {"a missing file in our read-only folder", EACCES,
         [&](const fs::path& folder, const fs::path&) { chmodAt(folder, 0555); }, true, "is not writable"},
        {"our writable file in our read-only folder", EACCES,
         [&](const fs::path& folder, const fs::path& file) {
             writeText(file);
             // The file is writable, yet the folder is the subject, since its mode 0555 is what
             // stops the write here.
             chmodAt(folder, 0555);
         },
         true, "is not writable"},
        {"another user's file", EACCES,
         [&](const fs::path&, const fs::path& file) {
             writeText(file);
             // Mode 0600 on a file kept back from the hand-over leaves the ordinary user no access
             // to it.
             chmodAt(file, 0600);
         },
         false, "belongs to another user", "file"},
        {"another user's file we may write but not hand back", EPERM,
         [&](const fs::path&, const fs::path& file) {
             writeText(file);
             // Mode 0666 lets anyone write, yet EPERM is still read as another user's file.
             chmodAt(file, 0666);
         },
         false, "belongs to another user", "file"},
        {"a link to another user's file", EACCES,
         [&](const fs::path& folder, const fs::path& file) {
             writeText(folder / "target.json");
             chmodAt(folder / "target.json", 0600);
             // The relative link resolves to target.json beside it, and only the target is kept
             // back, so the owner is found by following the link.
             fs::create_symlink("target.json", file);
         },
         false, "belongs to another user", "target"},
        {"another user's folder", EACCES, {}, true, "belongs to another user", "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need a foreign owner are skipped, with a note on standard output, unless the
        // ordinary user differs from the user running the test.
        if (c.keptBack && !ordinaryUserIsSomeoneElse()) {
            std::cout << "[ skipped  ] " << c.name << ": the test runs as an ordinary user and cannot make a "
                      << "file that belongs to someone else\n";
            continue;
        }
        TempHome home;
        const fs::path folder = home.path() / "Lumetra";
        const fs::path file = folder / "settings.json";
        fs::create_directories(folder);
        if (c.arrange)
            c.arrange(folder, file);
        // All goes over to the ordinary user but what stands for another user's.
        fs::path keep;
        // keptBack picks the path that stays with the test's own user: the folder, the file, or
        // target.json for any other value.
        if (c.keptBack)
            keep = std::string(c.keptBack) == "folder" ? folder
                   : std::string(c.keptBack) == "file" ? file
                                                       : folder / "target.json";
        ASSERT_EQ(handToOrdinaryUser(home.path(), keep), "");
        // describe runs as the ordinary user, and its result is folded into one
        // subject|reason|errno string to carry it back. said is checked before use, so a failed
        // switch of user is told apart from a wrong answer.
        const auto said = runAsOrdinaryUser([&] {
            const auto failure = WriteOutcomes::describe(file, c.error);
            return failure.subject.string() + "|" + failure.reason + "|" + std::to_string(failure.error);
        });
        ASSERT_TRUE(said) << "could not run as the ordinary user";
        // The expected errno is the case's own, so describe must pass it through unchanged.
        EXPECT_EQ(*said, (c.folderIsSubject ? folder : file).string() + "|" + c.reason + "|" +
                             std::to_string(c.error));
        ::chmod(folder.c_str(), 0755);
    }
}

TEST_F(Outcomes, AFailureStandsUntilAWriteOfThatFileWorksAndObserversHearOfEachChange) {
    auto& channel = WriteOutcomes::shared();
    int heard = 0;
    // heard counts the notifications this observer receives; each change below should add exactly
    // one.
    const auto id = channel.addObserver([&] { ++heard; });
    const fs::path folder = "/home/ada/.local/share/Lumetra";
    const fs::path settings = folder / "settings.json";
    const fs::path accounts = folder / "accounts.json";
    // The generation is compared against its value here, since it should rise by one with each
    // change.
    const auto start = channel.generation();

    channel.failed(settings, ENOSPC);
    // This entry is filed under accounts but names the folder as its subject.
    channel.failed(accounts, "is not writable", folder);
    EXPECT_EQ(heard, 2);
    channel.failed(settings, ENOSPC);
    EXPECT_EQ(heard, 2) << "the same failure again is no change";
    // A new reason for settings replaces its entry in place. It stays first, and its error is 0
    // because the failure was given as text.
    channel.failed(settings, "belongs to another user");
    EXPECT_EQ(heard, 3) << "another reason is";
    EXPECT_EQ(channel.generation(), start + 3);
    ASSERT_EQ(channel.failures().size(), 2u);
    EXPECT_EQ(channel.failures()[0],
              (WriteOutcomes::Failure{settings, settings, "belongs to another user", 0}));
    EXPECT_EQ(channel.failures()[1], (WriteOutcomes::Failure{accounts, folder, "is not writable", 0}));

    // Only the files inside the folder asked about, not a sibling folder that shares its name's start.
    channel.failed("/home/ada/.local/share/Lumetra2/settings.json", EIO);
    channel.failed("/home/ada/.config/autostart/lumetra.desktop", EIO);
    EXPECT_EQ(channel.failuresIn(folder).size(), 2u);
    EXPECT_EQ(channel.failuresIn(folder.string() + "/").size(), 2u);

    // The two failures just recorded outside the folder have already raised heard from 3 to 5.
    channel.succeeded(folder / "other.json");
    EXPECT_EQ(heard, 5) << "a good write of a file that never failed changes nothing";
    channel.succeeded(settings);
    EXPECT_EQ(heard, 6);
    // With settings cleared, the accounts failure is first in the whole list and the only one left
    // in the folder.
    EXPECT_EQ(channel.failuresIn(folder), std::vector{channel.failures()[0]});

    // report() tells either and leaves errno for the caller's own log line.
    errno = ENOSPC;
    // A false result makes report read errno, here ENOSPC, and record settings again with the
    // disk-full reason, so heard becomes 7.
    EXPECT_FALSE(channel.report(settings, false));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(channel.failuresIn(folder).back().reason, "could not be written: the disk is full");
    // A true result clears settings again, bringing heard to 8.
    EXPECT_TRUE(channel.report(settings, true));
    // An explicit errno of 0 records nothing, so accounts keeps its earlier failure and heard
    // stays at 8.
    EXPECT_FALSE(channel.report(accounts, false, 0)) << "nothing the system refused is not reported";
    EXPECT_EQ(channel.failuresIn(folder).size(), 1u);

    EXPECT_EQ(heard, 8);
    channel.removeObserver(id);
    channel.succeeded(accounts);
    EXPECT_EQ(heard, 8) << "not heard once removed";
    EXPECT_TRUE(channel.failuresIn(folder).empty());
}

// Real writes, reported as the writers report them.
TEST_F(Outcomes, RealWritesIntoAReadOnlyFolderOrAFullDiskAreReportedWithTheirReason) {
    TempHome home;
    const fs::path folder = home.path() / "Lumetra";
    fs::create_directories(folder);
    {
        // FullFileSystem fills the space under the folder; if that cannot be set up here, the test
        // skips and gives its reason.
        FullFileSystem disk(folder);
        if (!disk.failure().empty())
            GTEST_SKIP() << disk.failure();
        ASSERT_TRUE(disk.fill());
        const fs::path file = folder / "settings.json";
        // report takes writeAtomic's result and, when it is false, the errno the write left, here
        // ENOSPC, which supplies both the disk-full reason and the error.
        WriteOutcomes::shared().report(file, Files::writeAtomic(file, std::string(8192, 'x')));
        const WriteOutcomes::Failure full{file, file, "could not be written: the disk is full", ENOSPC};
        EXPECT_EQ(WriteOutcomes::shared().failuresIn(folder), std::vector{full});
        disk.free();
        // After space is freed, a successful write of the same file drops its failure.
        WriteOutcomes::shared().report(file, Files::writeAtomic(file, "{}"));
        EXPECT_TRUE(WriteOutcomes::shared().failuresIn(folder).empty()) << "gone once a write worked";
    }
    // From here the home belongs to the ordinary user, and mode 0555 then makes the folder
    // unwritable even to its owner.
    ASSERT_EQ(handToOrdinaryUser(home.path()), "");
    chmodAt(folder, 0555);
    const auto said = runAsOrdinaryUser([&] {
        const fs::path file = folder / "accounts.json";
        // A new file in a read-only folder is expected to be recorded with the folder, not
        // accounts.json, as its subject.
        WriteOutcomes::shared().report(file, Files::writeAtomic(file, "[]"));
        const auto failures = WriteOutcomes::shared().failuresIn(folder);
        // Only this short string comes back from the ordinary user's run; it reads "none" when the
        // count is not exactly one.
        return failures.size() == 1 ? failures[0].subject.string() + " " + failures[0].reason : "none";
    });
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, folder.string() + " is not writable");
}
