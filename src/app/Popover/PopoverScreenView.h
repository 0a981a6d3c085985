#pragma once

#include "core/Models/SettingsModels.h"
#include "core/Presenters/ProviderConnectListPresenter.h"

#include <QWidget>

#include <vector>

namespace lumetra {

// What the first-run and settings screens follow of the state while they show.
struct PopoverScreenInputs {
    AppSettings settings;
    // The connection list's rows for codex, claude and grok.
    std::vector<ProviderConnectRow> connections;
};

// A screen that stands in for the dashboard; the popover feeds it each published change.
class PopoverScreenView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setInputs(const PopoverScreenInputs& inputs) = 0;
};

} // namespace lumetra
