#pragma once

#include "core/Storage/SnapshotStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What a console mode prints, as its one line, when the input it reports on could not be read; it then
// ends with status 1. A report over input it never saw would pass for a report of nothing.
namespace lumetra::SelfTest::ConsoleInput {

// The data folder cannot hold our files: its path and why. The log cannot tell the user then, since it
// lives in that folder.
std::optional<std::string> dataFolderProblem();

// Every decodable record of the data folder's journal, waiting out another process's lock as a one-off
// reader does; or, when it was not read, why: the data folder's problem or the journalProblem line.
struct Journal {
    SnapshotList records;
    std::optional<std::string> problem;
};
Journal readJournal();

// The journal was not read: busy, not lockable or unreadable. None when `outcome` is `read`.
std::optional<std::string> journalProblem(const SnapshotStore& store, SnapshotStore::ReadOutcome outcome);

// Another program's file that the mode reads is there but cannot be read: the unreadableFile line.
// None when it can be read, or is missing (which the mode reports in its own words).
std::optional<std::string> unreadableIfThere(std::string_view what, const std::filesystem::path& file);

// A file is there but could not be read: "The <what> at <file> could not be read (<reason>).
// Nothing was reported."
std::string unreadableFile(std::string_view what, const std::filesystem::path& file, std::string_view reason);

} // namespace lumetra::SelfTest::ConsoleInput
