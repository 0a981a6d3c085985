#pragma once

#include "core/Platform/LocalFileStore.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// The notice every screen of the popover shows while the data folder cannot be used or a file in it
// could not be written: which folder or file, why, and what is not being kept.
struct DataFolderNotice {
    // Shown, read by screen readers and written to standard error, as one.
    std::string text;
    std::string symbol = "exclamationmark.triangle.fill";
    RgbaColour symbolColour = Palette::watchFill;
    RgbaColour textColour = Palette::textPrimary;
    // A warm wash over the popover's dark base, and its edge.
    RgbaColour fill = Palette::watchFill.withAlpha(0.14);
    RgbaColour border = Palette::watchFill.withAlpha(0.5);

    bool operator==(const DataFolderNotice&) const = default;
};

// What the notice is made from: the folder as last looked at, and the writes in it that failed and have
// not worked since (WriteOutcomes::failuresIn).
struct DataFolderHealth {
    std::optional<LocalFileStore::FolderProblem> folder;
    std::vector<WriteOutcomes::Failure> failures;
    bool operator==(const DataFolderHealth&) const = default;
};

namespace DataFolderNoticePresenter {

inline constexpr const char* kNothingKept =
    "Nothing will be kept: settings changes and quota readings are not saved.";
// A folder that takes no new file, whose journal still takes appends.
inline constexpr const char* kOnlyReadingsKept =
    "Settings changes, remembered accounts and forecast records are not saved; quota readings still are.";

// None while the folder can be used and every write in it works. A folder problem comes first; then the
// failed file that matters most (the journal, the settings, the remembered accounts, …) with its reason,
// the names of the others, and what is not being kept. The export is left out: its failure is told
// where it was asked for, and nothing else depends on it.
std::optional<DataFolderNotice> notice(const std::optional<LocalFileStore::FolderProblem>& problem,
                                       const std::vector<WriteOutcomes::Failure>& failures = {});
std::optional<DataFolderNotice> notice(const DataFolderHealth& health);

// One failed write on its own, for the log and standard error: "<file> belongs to another user.
// Settings changes are not saved."
std::string failureLine(const WriteOutcomes::Failure& failure);

// The lines for standard error when the state publishes `now` after `reported` was last written: the
// folder's problem once when it appears (or changes), and each failed file the notice names once when
// its failure appears (or changes); nothing while they stand or once they are gone.
std::vector<std::string> linesToReport(const DataFolderHealth& reported, const DataFolderHealth& now);

} // namespace DataFolderNoticePresenter

} // namespace lumetra
