#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/ProviderConnectListPresenter.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// What the first-run and settings screens follow of the state while they show.
struct PopoverScreenInputs {
    AppSettings settings;
    // The connection list's rows for codex, claude and grok.
    std::vector<ProviderConnectRow> connections;
    // The Codex command-line tool is on the search path, as the state last found.
    bool codexFound = false;
    // The failure sentence of the last activity-hook change.
    std::optional<std::string> activityHookError;
};

// A screen that stands in for the dashboard; the popover feeds it each published change.
class PopoverScreenView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setInputs(const PopoverScreenInputs& inputs) = 0;
};

} // namespace lumetra
