/*
 * Turns a failure to read the data folder, the snapshot journal or another program's file into the
 * single line that a console mode prints before it exits with 1. readJournal checks the folder
 * first, then reads the journal block by block and lets journalProblem explain any outcome other
 * than read.
 */
#include "core/SelfTest/ConsoleInput.h"

#include "core/Platform/Files.h"
#include "core/Platform/LocalFileStore.h"

#include <unistd.h>

namespace lumetra::SelfTest::ConsoleInput {

std::optional<std::string> dataFolderProblem() {
    // A usable folder gives none; otherwise the problem is rendered with its line().
    if (auto problem = LocalFileStore::checkUsable())
        return problem->line();
    return std::nullopt;
}

Journal readJournal() {
    if (auto problem = dataFolderProblem())
        return {{}, std::move(problem)};
    SnapshotStore store(LocalFileStore::baseDirectory() / "snapshots.ndjson");
    std::vector<UsageSnapshot> records;
    // Blocks are appended in the order the store delivers them; nothing is sorted here.
    const auto outcome = store.forEachBlock([&](const std::vector<UsageSnapshot>& block) {
        records.insert(records.end(), block.begin(), block.end());
    });
    // On any problem the records gathered so far are dropped, and an empty list is returned with
    // the reason.
    if (auto problem = journalProblem(store, outcome))
        return {{}, std::move(problem)};
    return {SnapshotList(std::move(records)), std::nullopt};
}

std::optional<std::string> journalProblem(const SnapshotStore& store, SnapshotStore::ReadOutcome outcome) {
    const std::string journal = "The snapshot journal at " + store.url().string();
    switch (outcome) {
    case SnapshotStore::ReadOutcome::read:
        return std::nullopt;
    case SnapshotStore::ReadOutcome::busy:
        return journal + " is busy: another process held its lock for 10 s. Nothing was read; try again.";
    case SnapshotStore::ReadOutcome::failed:
        // Mostly a data folder we may not write in: that says more than the lock file's error.
        if (auto folder = dataFolderProblem())
            return folder;
        return journal + " could not be locked for reading (" + store.readFailure() + "). Nothing was read.";
    case SnapshotStore::ReadOutcome::unreadable:
        return unreadableFile("snapshot journal", store.url(), store.readFailure());
    }
    // Reached only for an outcome value outside the four named cases.
    return std::nullopt;
}

std::optional<std::string> unreadableIfThere(std::string_view what, const std::filesystem::path& file) {
    Files::OpenedFile opened = Files::openRegular(file);
    // The descriptor is closed at once, since only the open status matters here.
    if (opened.fd >= 0)
        ::close(opened.fd);
    // Any status other than error, a missing file included, returns none.
    if (opened.status != Files::ReadStatus::error)
        return std::nullopt;
    return unreadableFile(what, file, opened.reason);
}

std::string unreadableFile(std::string_view what, const std::filesystem::path& file,
                           std::string_view reason) {
    return "The " + std::string(what) + " at " + file.string() + " could not be read (" +
           std::string(reason) + "). Nothing was reported.";
}

} // namespace lumetra::SelfTest::ConsoleInput
