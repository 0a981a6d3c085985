#include "core/Presenters/DataSectionPresenter.h"

namespace lumetra::DataSectionPresenter {

std::string retention(int days) {
    return "Readings older than " + std::to_string(days) + " days are automatically removed.";
}

DataSectionModel model(const AppSettings& settings, const SettingsScreenFlags& flags) {
    const bool live = !settings.demoMode;
    return {.demoMode = settings.demoMode,
            .showsHistoryControls = live,
            .showsExportFailure = live && flags.historyExportFailed(),
            .showsResetFailure = live && flags.historyResetFailed(),
            .retention = retention(settings.retentionDays)};
}

} // namespace lumetra::DataSectionPresenter
