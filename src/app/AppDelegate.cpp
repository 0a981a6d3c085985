#include "AppDelegate.h"

#include "AlertDialog.h"
#include "Forecasting/UsageHistory.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"
#include "Presenters/AppAlert.h"
#include "PreviewWindow.h"
#include "Storage/CopilotQuotaStateStore.h"
#include "Storage/LocalFileStore.h"
#include "Utilities/AppLogger.h"
#include "Views/Theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace lumetra {

// What the application state takes from outside. Made once at launch and handed to the state, which
// owns them from then on.
struct AppDelegate::StateDependencies {
    std::shared_ptr<SerialQueue> computeQueue;
    std::shared_ptr<UsageHistory> usageHistory;
    std::unique_ptr<CopilotQuotaStateStore> quotaStateStore;
};

AppDelegate::AppDelegate(LaunchOptions options, QString socketPath)
    : m_options(options), m_instance(std::move(socketPath)) {
    Theme::setPopoverHeight(m_options.popoverHeight);
    connect(&m_instance, &SingleInstance::openRequested, this, &AppDelegate::reopen);
}

AppDelegate::~AppDelegate() = default;

AppDelegate::Launch AppDelegate::launch() {
    if (!m_options.preview) {
        QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
        if (token.isEmpty())
            token = qgetenv("DESKTOP_STARTUP_ID");
        if (m_instance.handOver(token))
            return Launch::handedOver;
        // Without the socket this copy still works; only later launches cannot find it.
        if (!m_instance.listen())
            AppLogger::shared().warn("Single-instance socket unavailable: " +
                                     m_instance.errorString().toStdString());
    }
    createState(makeStateDependencies());
    if (m_options.preview)
        openPreviewWindow();
    AppLogger::shared().info("Launch finished");
    return Launch::running;
}

AppDelegate::StateDependencies AppDelegate::makeStateDependencies() {
    StateDependencies made;
    made.computeQueue = std::make_shared<SerialQueue>("lumetra.forecast");
    UsageHistory::Options history;
    history.mainLoop = &m_loop;
    made.usageHistory =
        std::make_shared<UsageHistory>(LocalFileStore::baseDirectory(), Paths::home(), std::move(history));
    made.quotaStateStore = std::make_unique<CopilotQuotaStateStore>(CopilotQuotaStateStore::defaultURL());
    return made;
}

void AppDelegate::createState(StateDependencies dependencies) {
    // The one place the application state is made: it takes these, starts its services on this run loop
    // and gives the quit path its settings flush. Until the state exists the launch keeps them.
    m_dependencies = std::make_unique<StateDependencies>(std::move(dependencies));
}

void AppDelegate::openPreviewWindow() {
    std::optional<PreviewWindowLayout::Rect> firstScreen;
    if (auto screens = QGuiApplication::screens(); !screens.isEmpty()) {
        QRect area = screens.front()->geometry();
        firstScreen = PreviewWindowLayout::Rect{double(area.x()), double(area.y()), double(area.width()),
                                                double(area.height())};
    }
    auto layout = PreviewWindowLayout::make(m_options, firstScreen);
    m_previewWindow = std::make_unique<PreviewWindow>(layout, new QWidget, [this] { return requestQuit(); });
    m_previewWindow->present();
}

PreviewWindow* AppDelegate::previewWindow() const {
    return m_previewWindow.get();
}

void AppDelegate::reopen(const QByteArray&) {
    AppLogger::shared().info("Open request from another launch");
    // The preview window has nothing to reopen.
    if (!m_options.preview)
        emit showUIRequested();
}

void AppDelegate::promptActivityConsent(const std::function<void()>& enable,
                                        const std::function<void()>& decline) {
    if (AlertDialog::run(AppAlert::activityConsent()) == 0)
        enable();
    else
        decline();
}

bool AppDelegate::shouldTerminate() {
    if (!m_flushSettings || m_flushSettings())
        return true;
    return AlertDialog::run(AppAlert::settingsNotSaved()) == 1;
}

bool AppDelegate::requestQuit() {
    if (!shouldTerminate())
        return false;
    QCoreApplication::quit();
    return true;
}

} // namespace lumetra
