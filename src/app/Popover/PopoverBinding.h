#pragma once

#include "app/Popover/PopoverView.h"
#include "core/App/AppState.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace lumetra {

class StateSignals;

// Feeds one popover from the application state and the update driver (which it has the state signals
// follow): each of the signals' changes is one `setInputs`. It also makes the popover's actions from the
// state's operations. It must not outlive the signals, the state or the driver.
class PopoverBinding final : public QObject {
    Q_OBJECT
public:
    struct Context {
        // "--capture" among the process arguments.
        bool capture = false;
        // The zone the footer's times are given in.
        std::string timeZone;
    };

    PopoverBinding(StateSignals& stateSignals, PopoverUpdateDriver& driver, Updater& updater, Context context,
                   QObject* parent = nullptr);
    ~PopoverBinding() override;

    // What the popover shows now.
    PopoverView::Inputs inputs() const;
    // The state's operations behind the popover's buttons; `quit` is the application's quit path.
    PopoverView::Actions actions(BoundAction<void()> quit);

    // Starts feeding `view`; a view closed and deleted is dropped.
    void bind(PopoverView* view);

private:
    SettingsActions settingsActions();
    void update();

    AppState& m_state;
    PopoverUpdateDriver& m_driver;
    Updater& m_updater;
    Context m_context;
    QPointer<PopoverView> m_view;
};

} // namespace lumetra
