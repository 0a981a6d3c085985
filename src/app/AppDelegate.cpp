/*
 * Starts the tray application and holds everything it needs while running. Launch first tries to
 * hand the open request to a running copy, then builds the state's dependencies, the state and its
 * signals. After that it opens either a preview window or the tray status bar. Popover roots are
 * built on demand over one shared binding and card set. Every quit path goes through a settings
 * flush, so unsaved settings either ask the user or are logged.
 */
#include "app/AppDelegate.h"

#include "app/AlertDialog.h"
#include "app/Dashboard/DashboardCards.h"
#include "app/Kit/Accessibility.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ViewLoop.h"
#include "app/Platform/CompositorDetection.h"
#include "app/Platform/DBusNotificationSink.h"
#include "app/Platform/DesktopAppearance.h"
#include "app/Platform/DesktopAppearanceWatcher.h"
#include "app/Platform/FileReveal.h"
#include "app/Platform/StateSignals.h"
#include "app/Platform/TrayColoursWatcher.h"
#include "app/Platform/X11TrayColours.h"
#include "app/Popover/PopoverBinding.h"
#include "app/Popover/PopoverView.h"
#include "app/PreviewWindow.h"
#include "app/Tray/StatusBarController.h"
#include "app/Tray/SystemTrayHost.h"
#include "core/App/ActivityMonitor.h"
#include "core/App/AppState.h"
#include "core/App/GuideDownloadAttribution.h"
#include "core/App/NotificationManager.h"
#include "core/App/NotificationSeams.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"
#include "core/Forecasting/UsageHistory.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/Paths.h"
#include "core/Platform/SerialQueue.h"
#include "core/Platform/TimedNotificationCenter.h"
#include "core/Presenters/AppAlert.h"
#include "core/Presenters/DataFolderNoticePresenter.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Storage/CopilotQuotaStateStore.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/TimeFormatting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <utility>

namespace lumetra {

// What the application state takes from outside, made once at launch. The state owns the history and
// the store from then on; the queues must outlive it, so the delegate keeps them.
struct AppDelegate::StateDependencies {
    // Held here only until createState moves them into the delegate's own members; the two task
    // queues below go to the state's options instead.
    std::unique_ptr<SerialQueue> computeQueue;
    std::unique_ptr<SerialQueue> utilityQueue;
    std::shared_ptr<TaskQueue> journalQueue;
    std::shared_ptr<TaskQueue> settingsQueue;
    std::shared_ptr<UsageHistory> usageHistory;
    std::optional<GuideDownloadAttribution> downloadAttribution;
    std::shared_ptr<CopilotQuotaStateStore> quotaStateStore;
};

// The launch options are parsed from the stored argument list. The time zone is read once and
// shared by the popover binding, the cards and the status bar.
AppDelegate::AppDelegate(std::vector<std::string> arguments, QString socketPath)
    : m_arguments(std::move(arguments)), m_options(LaunchOptions::fromArguments(m_arguments)),
      m_instance(std::move(socketPath)), m_timeZone(TimeFormatting::hostTimeZone()) {
    // Set before any popover view is built, so every root gets the configured height.
    Theme::setPopoverHeight(m_options.popoverHeight);
    Accessibility::install();
    // Every view animates and waits on the application's loop.
    ViewLoop::install(&m_loop);
    // A later launch whose hand-over reaches this copy's socket ends up in reopen.
    connect(&m_instance, &SingleInstance::openRequested, this, &AppDelegate::reopen);
}

AppDelegate::~AppDelegate() {
    // Clears the loop that the constructor installed, so no view is left pointing at this
    // delegate's loop once it is gone.
    ViewLoop::install(nullptr);
}

AppDelegate::Launch AppDelegate::launch() {
    // The preview mode skips the single-instance socket altogether, so several previews can run
    // side by side.
    if (!m_options.preview) {
        QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
        if (token.isEmpty())
            token = qgetenv("DESKTOP_STARTUP_ID");
        // The activation token, or the older startup id when there is none, goes to the running
        // copy. When that copy accepts, this launch builds nothing and reports that it handed
        // over.
        if (m_instance.handOver(token))
            return Launch::handedOver;
        // Without the socket this copy still works; only later launches cannot find it.
        if (!m_instance.listen())
            AppLogger::shared().warn("Single-instance socket unavailable: " +
                                     m_instance.errorString().toStdString());
    }
    // The state is built in both modes; only what shows it differs.
    createState(makeStateDependencies());
    if (m_options.preview) {
        openPreviewWindow();
    } else {
        createStatusBar();
        // First run takes priority. The activity-consent prompt is considered only once onboarding
        // is done.
        if (!m_state->settings().hasOnboarded) {
            // After launch returns: the popover opens on the first-run screen.
            m_loop.post([this] { emit showUIRequested(); });
        } else if (m_state->activityConsentNeeded()) {
            // After launch returns, so that the tray item is up before the alert asks about it.
            m_loop.post([this] {
                // The task runs later on the loop, so it checks that the state still exists before
                // taking a reference to it.
                if (!m_state)
                    return;
                AppState& state = *m_state;
                // The callbacks capture the state by reference, and they run synchronously inside
                // the modal prompt.
                promptActivityConsent([&state] { state.setActivityOrbEnabled(true); },
                                      [&state] { state.declineActivityOrb(); });
            });
        }
    }
    AppLogger::shared().info("Launch finished");
    return Launch::running;
}

// Each call makes a fresh set of queues, a history and a quota store. It is meant to be called
// once per launch, because the queues' names identify the threads.
AppDelegate::StateDependencies AppDelegate::makeStateDependencies() {
    StateDependencies made;
    made.computeQueue = std::make_unique<SerialQueue>("lumetra.forecast");
    made.utilityQueue = std::make_unique<SerialQueue>("lumetra.utility");
    // The stores keep these: their file and lock waits never reach the loop's thread.
    made.journalQueue = std::make_shared<SerialQueue>("lumetra.snapshots");
    made.settingsQueue = std::make_shared<SerialQueue>("lumetra.settings");
    UsageHistory::Options history;
    history.mainLoop = &m_loop;
    made.usageHistory =
        std::make_shared<UsageHistory>(LocalFileStore::baseDirectory(), Paths::home(), std::move(history));
    made.downloadAttribution = GuideDownloadAttribution::installed();
    made.quotaStateStore = std::make_shared<CopilotQuotaStateStore>(CopilotQuotaStateStore::defaultURL());
    return made;
}

void AppDelegate::createState(StateDependencies dependencies) {
    // The queues are moved into members before the state is constructed with references to them,
    // so they stay alive for as long as the state does.
    m_computeQueue = std::move(dependencies.computeQueue);
    m_utilityQueue = std::move(dependencies.utilityQueue);
    AppState::Options options;
    options.startServices = true;
    options.arguments = m_arguments;
    options.journalQueue = std::move(dependencies.journalQueue);
    options.settingsQueue = std::move(dependencies.settingsQueue);
    options.usageHistory = std::move(dependencies.usageHistory);
    options.downloadAttribution = std::move(dependencies.downloadAttribution);
    options.quotaStateStore = std::move(dependencies.quotaStateStore);
    // The notification service and the activity monitor's finished callback, plugged in before the
    // state starts so that its launch can ask for notification permission and every applied refresh
    // reaches the service.
    m_notificationSink = std::make_unique<DBusNotificationSink>();
    m_notificationCenter = std::make_unique<TimedNotificationCenter>(m_loop, *m_notificationSink);
    m_notifications = std::make_unique<NotificationManager>(*m_notificationCenter, m_loop);
    m_activityMonitor = std::make_unique<ActivityMonitor>(LocalFileStore::baseDirectory() / "activity",
                                                          Paths::home(), m_loop);
    NotificationSeams::plug(options.seams, *m_notifications, *m_activityMonitor);
    m_fileReveal = std::make_unique<FileReveal>();
    // The lambda holds a raw pointer to the delegate-owned reveal helper, which stays valid while
    // the delegate lives.
    options.seams.revealFile = [reveal = m_fileReveal.get()](const std::filesystem::path& file,
                                                             std::function<void(bool)> done) {
        reveal->reveal(file, std::move(done));
    };
    options.notifications = m_notifications.get();
    m_state = std::make_unique<AppState>(m_loop, *m_computeQueue, *m_utilityQueue, std::move(options));
    // This returns whether pending settings reached the disk. It is empty until the state exists,
    // and shouldTerminate and endSession treat an empty value as nothing to flush.
    m_flushSettings = [state = m_state.get()] { return state->settingsStore().flushPending(); };

    m_signals = std::make_unique<StateSignals>(*m_state);
    // Activity changes from the monitor reach the views through the same signals as state changes.
    m_signals->follow(*m_activityMonitor);
    m_state->findCodex();
    // One line when the state first publishes, so start-up time can be read from the log.
    connect(m_signals.get(), &StateSignals::changed, this, [this] {
        // std::exchange returns the old flag. The first change sees false and logs once; every
        // later change sees true.
        if (!std::exchange(m_published, true))
            AppLogger::shared().info("First state published");
        // Each published change checks the data folder's health again.
        reportDataFolderProblem();
    });
    // The log may be what cannot be written: the terminal hears of it at start.
    reportDataFolderProblem();
}

void AppDelegate::reportDataFolderProblem() {
    // Takes a snapshot of the current problem and write failures. The presenter gets both this and
    // what was last reported, and decides which lines to print.
    DataFolderHealth now{m_state->dataFolderProblem(), m_state->writeFailures()};
    for (const auto& line : DataFolderNoticePresenter::linesToReport(m_reportedDataFolder, now)) {
        std::fputs(("Lumetra: " + line + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    // Remembered after printing, so the next check compares against what the terminal has already
    // seen.
    m_reportedDataFolder = std::move(now);
}

void AppDelegate::openPreviewWindow() {
    std::optional<PreviewWindowLayout::Rect> firstScreen;
    // Without any screen, the layout gets no area and chooses a position on its own.
    if (auto screens = QGuiApplication::screens(); !screens.isEmpty()) {
        QRect area = screens.front()->geometry();
        firstScreen = PreviewWindowLayout::Rect{double(area.x()), double(area.y()), double(area.width()),
                                                double(area.height())};
    }
    auto layout = PreviewWindowLayout::make(m_options, firstScreen);
    m_previewWindow =
        std::make_unique<PreviewWindow>(layout, makePopoverRoot(), [this] { return requestQuit(); });
    m_previewWindow->present();
}

QWidget* AppDelegate::makePopoverRoot() {
    // The updater, driver, binding and cards are made on the first call only. Every later root
    // shares them.
    if (!m_popoverBinding) {
        m_updater = std::make_unique<Updater>();
        m_updateDriver = std::make_unique<PopoverUpdateDriver>(m_loop);
        m_popoverBinding = std::make_unique<PopoverBinding>(
            *m_signals, *m_updateDriver, *m_updater, PopoverBinding::Context{m_options.capture, m_timeZone});
        m_dashboardCards = std::make_unique<DashboardCards>(
            *m_signals, DashboardCards::Context{m_timeZone, DesktopAppearance::read().reduceMotion, {}});
    }
    // Each call builds a new root and hands it to the caller as a raw pointer. The binding is then
    // pointed at that root.
    auto* root = new PopoverView(
        m_popoverBinding->inputs(), m_popoverBinding->actions([this] { requestQuit(); }),
        m_dashboardCards->factories(), PopoverView::Screens::standard(), m_options.startSettings,
        GlassSurfacePresenter::background(m_options.capture, m_options.captureDesktop,
                                          CompositorDetection::compositorRunning()));
    m_popoverBinding->bind(root);
    return root;
}

void AppDelegate::createStatusBar() {
    m_appearanceWatcher = std::make_unique<DesktopAppearanceWatcher>();
    // The colours watcher exists only on the X11 platform. The connection below is made only when
    // it was created.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        m_trayColoursWatcher = std::make_unique<TrayColoursWatcher>();
    StatusBarController::Environment environment{
        .trayAvailable = [] { return SystemTrayHost::available(); },
        .makeTray = []() -> std::unique_ptr<TrayHost> { return std::make_unique<SystemTrayHost>(); },
        .makePopoverRoot = [this] { return makePopoverRoot(); },
        .quit = [this] { requestQuit(); },
        .appearance = m_appearanceWatcher->appearance(),
        .trayColours = [] { return X11TrayColours::read(); },
        .notify = [this](const std::string& title,
                         const std::string& body) { m_notificationSink->deliver(title, body); },
        .translucentPopover = CompositorDetection::compositorRunning(),
        .timeZone = m_timeZone,
    };
    // The appearance is read once for the initial environment; from then on, the watcher's changes
    // are pushed in through setAppearance.
    m_statusBar = std::make_unique<StatusBarController>(*m_signals, std::move(environment));
    connect(m_appearanceWatcher.get(), &DesktopAppearanceWatcher::changed, m_statusBar.get(),
            [this] { m_statusBar->setAppearance(m_appearanceWatcher->appearance()); });
    if (m_trayColoursWatcher)
        connect(m_trayColoursWatcher.get(), &TrayColoursWatcher::changed, m_statusBar.get(),
                [this] { m_statusBar->setTrayColours(m_trayColoursWatcher->colours()); });
    // Both the first-run post in launch and reopen reach the status bar through this signal.
    connect(this, &AppDelegate::showUIRequested, m_statusBar.get(), &StatusBarController::showUI);
}

PreviewWindow* AppDelegate::previewWindow() const {
    return m_previewWindow.get();
}

// The token is ignored here.
void AppDelegate::reopen(const QByteArray&) {
    AppLogger::shared().info("Open request from another launch");
    // The preview window has nothing to reopen.
    if (!m_options.preview)
        emit showUIRequested();
}

void AppDelegate::promptActivityConsent(const std::function<void()>& enable,
                                        const std::function<void()>& decline) {
    // Only the first button enables the feature. Any other button, or a dismissal (-1), counts as
    // declining.
    if (AlertDialog::run(AppAlert::activityConsent()) == 0)
        enable();
    else
        decline();
}

bool AppDelegate::shouldTerminate() {
    // Quitting goes ahead when there is nothing to flush or the flush succeeded.
    if (!m_flushSettings || m_flushSettings())
        return true;
    // When the flush failed, only button 1 of the settings-not-saved alert allows quitting. Button
    // 0 or a dismissal keeps the application running.
    return AlertDialog::run(AppAlert::settingsNotSaved()) == 1;
}

// The session is ending, so there is no prompt: a failed flush is only logged, and the application
// quits anyway.
void AppDelegate::endSession() {
    if (m_flushSettings && !m_flushSettings())
        AppLogger::shared().warn("Settings could not be written before the session ended");
    QCoreApplication::quit();
}

bool AppDelegate::requestQuit() {
    // A refused quit returns false and leaves the application running.
    if (!shouldTerminate())
        return false;
    QCoreApplication::quit();
    return true;
}

} // namespace lumetra
