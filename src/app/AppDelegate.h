#pragma once

#include "app/Platform/QtRunLoop.h"
#include "app/Platform/SingleInstance.h"
#include "core/Presenters/DataFolderNoticePresenter.h"
#include "core/Presenters/LaunchOptions.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

class ActivityMonitor;
class AppState;
class DBusNotificationSink;
class DesktopAppearanceWatcher;
class TrayColoursWatcher;
class NotificationManager;
class TimedNotificationCenter;
class CopilotQuotaStateStore;
class DashboardCards;
class FileReveal;
class PopoverBinding;
class PopoverUpdateDriver;
class PreviewWindow;
class StateSignals;
class StatusBarController;
class Updater;
class SerialQueue;
class UsageHistory;

// The application around the state: enforces one running copy, builds what the state needs from
// outside, starts it, shows the tray item or the preview window, and owns the quit path.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    enum class Launch {
        running,    // the event loop should run
        handedOver, // another copy took the open request: exit with 0
    };

    // `arguments` are the process's, argv[0] included.
    explicit AppDelegate(std::vector<std::string> arguments,
                         QString socketPath = SingleInstance::defaultSocketPath());
    ~AppDelegate() override;

    Launch launch();
    // Another launch asked this copy to open.
    void reopen(const QByteArray& activationToken);
    // Writes pending settings; when that fails, asks whether to quit anyway. True: quit now.
    bool shouldTerminate();
    // Quits the event loop when shouldTerminate() agrees. True when it does.
    bool requestQuit();
    // Writes pending settings (a failure is logged) and quits the event loop, asking nothing: the session
    // is ending.
    void endSession();

    // Asks whether to show agent activity: "Enable" runs `enable`, any other answer `decline`.
    static void promptActivityConsent(const std::function<void()>& enable,
                                      const std::function<void()>& decline);

    PreviewWindow* previewWindow() const;
    // The tray item; absent in preview mode.
    StatusBarController* statusBar() const { return m_statusBar.get(); }
    // The application state, from launch on.
    AppState* state() const { return m_state.get(); }
    // The quit path's settings flush (true when written or nothing was pending). Launch points it at the
    // state's settings store; absent before.
    void setSettingsFlush(std::function<bool()> flush) { m_flushSettings = std::move(flush); }

signals:
    // The tray item opens its popover (and refreshes) on this.
    void showUIRequested();

private:
    struct StateDependencies;
    StateDependencies makeStateDependencies();
    void createState(StateDependencies dependencies);
    void openPreviewWindow();
    void createStatusBar();
    // A fresh popover root fed by the state.
    QWidget* makePopoverRoot();
    // Writes the data folder's problem, and each file in it that could not be written, to standard error
    // once as it appears.
    void reportDataFolderProblem();

    std::vector<std::string> m_arguments;
    LaunchOptions m_options;
    SingleInstance m_instance;
    QtRunLoop m_loop;
    // Declared before the state, which uses them until it is gone.
    std::unique_ptr<SerialQueue> m_computeQueue;
    std::unique_ptr<SerialQueue> m_utilityQueue;
    std::unique_ptr<DBusNotificationSink> m_notificationSink;
    std::unique_ptr<TimedNotificationCenter> m_notificationCenter;
    std::unique_ptr<NotificationManager> m_notifications;
    std::unique_ptr<ActivityMonitor> m_activityMonitor;
    std::unique_ptr<FileReveal> m_fileReveal;
    std::unique_ptr<AppState> m_state;
    // The host's zone, looked up once at launch.
    std::string m_timeZone;
    // The shell's one observer of the state, the monitor and the update driver.
    std::unique_ptr<StateSignals> m_signals;
    bool m_published = false;
    DataFolderHealth m_reportedDataFolder;
    std::function<bool()> m_flushSettings;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<PopoverUpdateDriver> m_updateDriver;
    std::unique_ptr<PopoverBinding> m_popoverBinding;
    std::unique_ptr<DashboardCards> m_dashboardCards;
    std::unique_ptr<PreviewWindow> m_previewWindow;
    // Keep the tray item in step with the desktop's look while the application runs.
    std::unique_ptr<DesktopAppearanceWatcher> m_appearanceWatcher;
    std::unique_ptr<TrayColoursWatcher> m_trayColoursWatcher;
    std::unique_ptr<StatusBarController> m_statusBar;
};

} // namespace lumetra
