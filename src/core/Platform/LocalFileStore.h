#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumetra::LocalFileStore {

// The data folder: "Lumetra" in the application-support folder. Computed on every call; creates nothing.
std::filesystem::path baseDirectory();
// Creates the folder, "logs", "activity" and an empty "snapshots.ndjson" where missing. Never fails;
// an existing journal is never touched.
void ensureDirectories();

// Why the data folder cannot hold Lumetra's files.
struct FolderProblem {
    std::filesystem::path folder;
    std::string reason; // "is a file, not a folder", "is not writable", …
    // The folder takes no new file and no replacement, but the journal and its lock are there and we may
    // write them: readings are still appended, though nothing else is kept.
    bool journalTakesAppends = false;
    // "The data folder <folder> <reason>." — one line for standard error, the log and the console modes.
    std::string line() const;
    bool operator==(const FolderProblem&) const = default;
};

// Whether the data folder can be used as it is now: it exists (or was just made), is a folder, and we
// may create and replace files in it. Creates what is missing first, as ensureDirectories does; never
// changes anything that exists. None when the folder can be used.
std::optional<FolderProblem> checkUsable();
// The same for a data folder at `base`, with its "logs", "activity" and journal.
std::optional<FolderProblem> checkUsable(const std::filesystem::path& base);

} // namespace lumetra::LocalFileStore
