#include "app/Tray/StatusBarController.h"

#include "app/Kit/Theme.h"
#include "app/Platform/GlobalHotKey.h"
#include "app/Tray/PopoverWindow.h"
#include "app/Tray/TrayHost.h"
#include "app/Tray/TrayIconPainter.h"
#include "app/Tray/TrayWaiter.h"
#include "core/App/ActivityMonitor.h"
#include "core/App/AppState.h"
#include "core/Presenters/MenuBarTitleBuilder.h"
#include "core/Utilities/AppLogger.h"
#include "core/Utilities/TimeFormatting.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <cmath>

namespace lumetra {

namespace SP = StatusItemPresenter;

namespace {

constexpr int kTickMs = 60'000;

SP::Rect spRect(const QRect& rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

QRect qRect(const SP::Rect& rect) {
    return QRect(int(std::lround(rect.x)), int(std::lround(rect.y)), int(std::lround(rect.width)),
                 int(std::lround(rect.height)));
}

// The usable area of the screen under the cursor.
QRect availableArea(QPoint cursor) {
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

StatusBarController::StatusBarController(AppState& state, Environment environment, QObject* parent)
    : QObject(parent), m_state(state), m_environment(std::move(environment)),
      m_completion(state.loop(), SP::kCheckMarkDuration, [this] { redraw(); }),
      m_glyph(SP::glyphStyle(std::nullopt, m_environment.appearance.colourScheme)) {
    m_clock.start();
    for (std::size_t i = 0; i < SP::kHostIconSizes.size(); ++i)
        m_painters.push_back(std::make_unique<TrayIconPainter>());
    m_popover = std::make_unique<PopoverWindow>(m_environment.makePopoverRoot, m_environment.quit,
                                                m_environment.translucentPopover);
    m_menu = std::make_unique<QMenu>();
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusBarController::rebuildMenu);

    m_observer = m_state.addObserver([this] { scheduleRedraw(); });
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &StatusBarController::redraw);
    m_tick.start();
    m_frames.setInterval(int(std::lround(SP::kFrameInterval.count() * 1000)));
    connect(&m_frames, &QTimer::timeout, this, &StatusBarController::sendFrame);

    if (m_environment.globalHotKey) {
        m_hotKey = std::make_unique<GlobalHotKey>();
        connect(m_hotKey.get(), &GlobalHotKey::activated, this, &StatusBarController::toggle);
    }

    redraw();
    rebuildMenu();
    if (m_environment.trayAvailable && m_environment.trayAvailable()) {
        attachTray();
    } else {
        AppLogger::shared().info("No system tray yet; waiting for one");
        m_waiter = std::make_unique<TrayWaiter>(m_environment.trayAvailable
                                                    ? m_environment.trayAvailable
                                                    : std::function<bool()>([] { return false; }));
        connect(m_waiter.get(), &TrayWaiter::appeared, this, [this] {
            AppLogger::shared().info("System tray appeared");
            attachTray();
            m_waiter.release()->deleteLater();
        });
    }
}

StatusBarController::~StatusBarController() {
    m_state.removeObserver(m_observer);
}

bool StatusBarController::hotKeyRegistered() const {
    return m_hotKey && m_hotKey->registered();
}

void StatusBarController::attachTray() {
    m_tray = m_environment.makeTray();
    if (!m_tray)
        return;
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &TrayHost::clicked, this, &StatusBarController::trayClicked);
    m_sentImages.clear();
    // The tray manager's colours are there once its tray is.
    const auto trayColours =
        m_environment.trayColours ? m_environment.trayColours() : std::optional<SP::TrayColours>();
    m_glyph = SP::glyphStyle(trayColours, m_environment.appearance.colourScheme);
    redraw();
    m_tray->setToolTip(m_toolTip);
    m_tray->show();
}

void StatusBarController::trayClicked() {
    if (m_popover->isOpen()) {
        m_popover->close();
        return;
    }
    // The click that just closed the popover as an outside click.
    const qint64 since = m_popover->sinceOutsideClick();
    if (since >= 0 && since < qint64(SP::kReopenGuard.count() * 1000))
        return;
    showUI();
}

void StatusBarController::toggle() {
    if (m_popover->isOpen())
        m_popover->close();
    else
        showUI();
}

void StatusBarController::showUI() {
    const Date now = m_state.loop().now();
    m_state.refreshResetCreditsIfStale(Seconds(600), now);
    const QPoint cursor = QCursor::pos();
    const SP::Rect available = spRect(availableArea(cursor));
    const double height = Theme::popoverHeight();
    std::optional<SP::Rect> icon;
    if (m_tray)
        if (auto geometry = m_tray->geometry())
            icon = spRect(*geometry);
    const SP::Rect frame =
        m_tray ? SP::popoverFrame(icon, {double(cursor.x()), double(cursor.y())}, available, height)
               : SP::floatingPanelFrame(available, height);
    m_popover->open(qRect(frame));
    QTimer::singleShot(0, this, [this] {
        m_state.refresh();
        redraw();
    });
}

void StatusBarController::applyActivityState(const AgentActivity& activity) {
    m_completion.apply(activity, m_state.settings().activityOrbEnabled);
    redraw();
}

void StatusBarController::followActivity(ActivityMonitor& monitor) {
    // The tray item goes before the monitor, which may still publish while it stops.
    monitor.addChangeListener([self = QPointer<StatusBarController>(this)](const AgentActivity& activity) {
        if (self)
            self->applyActivityState(activity);
    });
    applyActivityState(monitor.activity());
}

void StatusBarController::scheduleRedraw() {
    if (std::exchange(m_redrawPending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_redrawPending = false;
        redraw();
    });
}

void StatusBarController::redraw() {
    const AppSettings& settings = m_state.settings();
    const std::optional<AntigravityUsage> antigravity = m_state.antigravityReading().usage;
    const MenuBarTitleBuilder::State titleState{settings, m_state.forecasts(), antigravity,
                                                m_state.loop().now()};
    const auto presentation = MenuBarTitleBuilder::presentation(titleState);
    const ForecastStatus status = MenuBarTitleBuilder::status(titleState);
    const AgentActivity& activity = m_completion.activity();
    const bool claudeWorking = activity.claudeState == ToolActivity::working;
    const bool codexWorking = activity.codexState == ToolActivity::working;

    if (!settings.activityOrbEnabled)
        m_completion.cancel();

    SP::IconInputs inputs;
    inputs.mode = settings.menuBarDisplayMode;
    inputs.status = status;
    inputs.title = presentation.title;
    inputs.checkMarkPending = m_completion.pending();
    inputs.reduceMotion = m_environment.appearance.reduceMotion;
    inputs.glyph = m_glyph;
    std::set<DisplayProvider> described;
    if (showsProviderMarks(settings.menuBarDisplayMode)) {
        inputs.readings =
            MenuBarTitleBuilder::quotaReadings(MenuBarTitleBuilder::entries(titleState), settings);
        inputs.workingMarks = MenuBarTitleBuilder::workingProviderMarks(
            inputs.readings, claudeWorking, codexWorking, settings.activityOrbEnabled);
        described = inputs.workingMarks;
    } else {
        inputs.leading = SP::leadingActivity(settings, status, activity.claudeState, activity.codexState);
        described.insert(inputs.leading.begin(), inputs.leading.end());
    }

    m_title = SP::titleLine(presentation.title, status);
    const auto lines = SP::agentLines(described, activity.claudeActive, activity.codexActive);
    const QString toolTip =
        QString::fromStdString(SP::tooltip(presentation.title, presentation.providerKey, status, lines));
    if (toolTip != m_toolTip) {
        m_toolTip = toolTip;
        if (m_tray)
            m_tray->setToolTip(m_toolTip);
    }

    m_inputs = inputs;
    m_icon = SP::icon(inputs);
    sendFrame();
    if (m_icon.animates() && m_tray) {
        if (!m_frames.isActive())
            m_frames.start();
    } else {
        m_frames.stop();
    }
}

void StatusBarController::sendFrame() {
    if (!m_tray)
        return;
    // One image per size a host may ask for, each fitted to its size rather than scaled from another.
    std::vector<SP::TrayIcon> icons;
    for (const double side : SP::kHostIconSizes)
        icons.push_back(SP::icon(m_inputs, {side, side}, &TrayIconPainter::measure));
    // A still icon that has not changed is not painted again: redraws come with every state change.
    if (icons == m_sentIcons && !m_icon.animates() && !m_sentImages.empty())
        return;
    std::vector<QImage> images;
    for (std::size_t i = 0; i < icons.size(); ++i)
        images.push_back(m_painters[i]->render(icons[i], steadyNow()));
    m_sentIcons = std::move(icons);
    if (images == m_sentImages)
        return;
    m_sentImages = std::move(images);
    m_tray->setIcon(m_sentImages);
    ++m_framesSent;
}

Seconds StatusBarController::steadyNow() const {
    return Seconds(double(m_clock.nsecsElapsed()) / 1e9);
}

void StatusBarController::rebuildMenu() {
    using Action = SP::MenuItem::Action;
    m_menu->clear();
    const Date now = m_state.loop().now();
    const std::string zone =
        m_environment.timeZone.empty() ? TimeFormatting::hostTimeZone() : m_environment.timeZone;
    const auto items = SP::contextMenu(m_title, m_state.settings().notificationsSnoozedUntil, now, zone);
    const std::function<void(QMenu*, const std::vector<SP::MenuItem>&)> fill =
        [this, &fill](QMenu* menu, const std::vector<SP::MenuItem>& list) {
            for (const auto& item : list) {
                if (item.action == Action::separator) {
                    menu->addSeparator();
                    continue;
                }
                const QString text = QString::fromStdString(item.text);
                if (!item.submenu.empty()) {
                    fill(menu->addMenu(text), item.submenu);
                    continue;
                }
                QAction* action = menu->addAction(text);
                action->setEnabled(item.enabled);
                switch (item.action) {
                case Action::open:
                    connect(action, &QAction::triggered, this, &StatusBarController::showUI);
                    break;
                case Action::refresh:
                    connect(action, &QAction::triggered, this, [this] {
                        m_state.refreshAntigravityUsage(true);
                        m_state.refresh();
                        m_state.refreshResetCreditsIfStale(Seconds(0), m_state.loop().now());
                    });
                    break;
                case Action::snooze:
                    connect(action, &QAction::triggered, this, [this, duration = *item.duration] {
                        const Date until = addSeconds(m_state.loop().now(), duration.count());
                        m_state.updateSettings(
                            [until](AppSettings& s) { s.notificationsSnoozedUntil = until; });
                    });
                    break;
                case Action::resume:
                    connect(action, &QAction::triggered, this, [this] {
                        m_state.updateSettings([](AppSettings& s) { s.notificationsSnoozedUntil.reset(); });
                    });
                    break;
                case Action::quit:
                    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
                    connect(action, &QAction::triggered, this, [this] {
                        if (m_environment.quit)
                            m_environment.quit();
                    });
                    break;
                case Action::none:
                case Action::separator:
                    break;
                }
            }
        };
    fill(m_menu.get(), items);
}

} // namespace lumetra
