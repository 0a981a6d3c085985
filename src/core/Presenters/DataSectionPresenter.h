#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/SettingsScreenPresenter.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lumetra {

// What the Data card shows. In demo mode it is the switch and its caption alone: nothing to export or
// reset, and the failure lines wait, unchanged, until demo mode ends.
struct DataSectionModel {
    bool demoMode = false;
    // Outside demo mode: the export and the "Advanced" group.
    bool showsHistoryControls = false;
    bool showsExportFailure = false;
    bool showsResetFailure = false;
    // After an export that worked: where the file is, and whether the file manager could show it; none
    // until the file manager has answered or the wait for it is over, so that the line is read out once,
    // whole. `exportedPath` is the whole path, what "Copy path" copies.
    std::optional<std::string> exported;
    std::string exportedPath;
    std::string retention;

    friend bool operator==(const DataSectionModel&, const DataSectionModel&) = default;
};

namespace DataSectionPresenter {

inline constexpr const char* kDemoMode = "Demo mode";
inline constexpr const char* kDemoCaption =
    "Shows sample data so you can explore the app without your own usage.";
inline constexpr const char* kExport = "Export CSV";
inline constexpr const char* kExportFailed =
    "Couldn\u2019t export a CSV. Check that the local data folder is writable and try again.";
inline constexpr const char* kCopyPath = "Copy path";
inline constexpr const char* kAdvanced = "Advanced";
inline constexpr const char* kReset = "Reset history";
inline constexpr const char* kResetFailed =
    "Couldn\u2019t clear history. Check that the local data folder is writable and try again.";

// "Readings older than 30 days are automatically removed."
std::string retention(int days);
// "Exported to ~/.local/share/Lumetra/lumetra-export.csv.", with "Couldn’t show it in a file manager."
// after it when the file manager could not; a file under `home` is named from "~".
std::string exported(const std::filesystem::path& file, const std::filesystem::path& home, bool revealFailed);
DataSectionModel model(const AppSettings& settings, const SettingsScreenFlags& flags,
                       const std::filesystem::path& home);

} // namespace DataSectionPresenter

} // namespace lumetra
