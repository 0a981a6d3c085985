#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/SettingsScreenPresenter.h"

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
inline constexpr const char* kAdvanced = "Advanced";
inline constexpr const char* kReset = "Reset history";
inline constexpr const char* kResetFailed =
    "Couldn\u2019t clear history. Check that the local data folder is writable and try again.";

// "Readings older than 30 days are automatically removed."
std::string retention(int days);
DataSectionModel model(const AppSettings& settings, const SettingsScreenFlags& flags);

} // namespace DataSectionPresenter

} // namespace lumetra
