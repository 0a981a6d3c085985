#pragma once

#include "app/Popover/PopoverView.h"
#include "core/App/AppState.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace lumetra {

// Feeds one popover from the application state and the update driver: a burst of published changes
// becomes one `setInputs` on the next turn of the event loop. It also makes the popover's actions from
// the state's operations. It must not outlive the state or the driver.
class PopoverBinding final : public QObject {
    Q_OBJECT
public:
    struct Context {
        // "--capture" among the process arguments.
        bool capture = false;
        // Empty: the host's zone.
        std::string timeZone;
    };

    PopoverBinding(AppState& state, PopoverUpdateDriver& driver, Updater& updater, Context context,
                   QObject* parent = nullptr);
    ~PopoverBinding() override;

    // What the popover shows now.
    PopoverView::Inputs inputs() const;
    // The state's operations behind the popover's buttons; `quit` is the application's quit path.
    PopoverView::Actions actions(std::function<void()> quit);

    // Starts feeding `view`; a view closed and deleted is dropped.
    void bind(PopoverView* view);

private:
    void scheduleUpdate();
    void update();

    AppState& m_state;
    PopoverUpdateDriver& m_driver;
    Updater& m_updater;
    Context m_context;
    AppState::ObserverId m_observer;
    QPointer<PopoverView> m_view;
    bool m_pending = false;
};

} // namespace lumetra
