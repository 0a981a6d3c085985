/*
 * Builds the Data card's model from the settings and the settings screen's flags. Demo mode hides
 * the history controls and both failure lines without clearing the flags. The export line waits
 * until the file manager's answer is in, so it is built whole.
 */
#include "core/Presenters/DataSectionPresenter.h"

#include "core/Platform/Paths.h"

namespace lumetra::DataSectionPresenter {

std::string retention(int days) {
    return "Readings older than " + std::to_string(days) + " days are automatically removed.";
}

std::string exported(const std::filesystem::path& file, const std::filesystem::path& home,
                     bool revealFailed) {
    std::string line = "Exported to " + Paths::forDisplay(file, home) + ".";
    // The curly apostrophe is written as an escape, so the line reads the same whatever the source
    // encoding.
    if (revealFailed)
        line += " Couldn\u2019t show it in a file manager.";
    return line;
}

DataSectionModel model(const AppSettings& settings, const SettingsScreenFlags& flags,
                       const std::filesystem::path& home) {
    const bool live = !settings.demoMode;
    DataSectionModel model{.demoMode = settings.demoMode,
                           .showsHistoryControls = live,
                           .showsExportFailure = live && flags.historyExportFailed(),
                           .showsResetFailure = live && flags.historyResetFailed(),
                           .exported = std::nullopt,
                           .exportedPath = {},
                           .retention = retention(settings.retentionDays)};
    // The line appears only after the reveal wait is over, so a screen reader reads it once, with
    // the reveal result already in it.
    if (live && flags.exportedFile() && !flags.exportAwaitingReveal()) {
        model.exported = exported(*flags.exportedFile(), home, flags.exportRevealFailed());
        model.exportedPath = flags.exportedFile()->string();
    }
    return model;
}

} // namespace lumetra::DataSectionPresenter
