#pragma once

#include "core/Platform/LocalFileStore.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/RgbaColour.h"

#include <optional>
#include <string>

namespace lumetra {

// The notice every screen of the popover shows while the data folder cannot be used: what is wrong with
// which folder, and that nothing will be kept.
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

namespace DataFolderNoticePresenter {

inline constexpr const char* kNothingKept =
    "Nothing will be kept: settings changes and quota readings are not saved.";

// None while the folder can be used.
std::optional<DataFolderNotice> notice(const std::optional<LocalFileStore::FolderProblem>& problem);

// The line for standard error when the state publishes `now` after `reported` was last written: a
// problem once when it appears (or changes), nothing while it stands or once it is gone.
std::optional<std::string> lineToReport(const std::optional<LocalFileStore::FolderProblem>& reported,
                                        const std::optional<LocalFileStore::FolderProblem>& now);

} // namespace DataFolderNoticePresenter

} // namespace lumetra
