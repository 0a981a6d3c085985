/*
 * Drives the tray item: the icon, tooltip and context menu, and opening the popover from the tray
 * or hot key. redraw turns app state, agent activity, the completion mark and the glyph style into
 * a presenter item. It then sends icon frames and starts or stops the animation timer. The tray
 * may not exist at start. In that case a waiter attaches it later, and a delayed notification
 * tells the user if it never comes. Tray clicks are debounced and checked against a click that
 * closed the popover, so one click never closes and reopens it.
 */
#include "app/Tray/StatusBarController.h"

#include "app/Kit/Theme.h"
#include "app/Platform/GlobalHotKey.h"
#include "app/Platform/StateSignals.h"
#include "app/Tray/PopoverWindow.h"
#include "app/Tray/TrayHost.h"
#include "app/Tray/TrayIconPainter.h"
#include "app/Tray/TrayWaiter.h"
#include "core/App/AppState.h"
#include "core/App/SettingsEdits.h"
#include "core/Presenters/TrayPresence.h"
#include "core/Utilities/AppLogger.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace lumetra {

namespace SP = StatusItemPresenter;

namespace {

// Redraws once a minute, because the item is built with the current time and can change without a
// state change.
constexpr Seconds kTick(60);

SP::Rect spRect(const QRect& rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

QRect qRect(const SP::Rect& rect) {
    // Each edge is rounded to the nearest pixel, e.g. 10.5 becomes 11.
    return QRect(int(std::lround(rect.x)), int(std::lround(rect.y)), int(std::lround(rect.width)),
                 int(std::lround(rect.height)));
}

// The screen under the cursor: its usable area, its top left and its scale.
SP::WorkArea workArea(QPoint cursor) {
    // Falls back to the primary screen, and if there is no screen at all, to a fixed area with
    // scale 1.
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {{0, 0, 1280, 800}, {}, 1};
    const QPoint origin = screen->geometry().topLeft();
    // The usable area leaves out the desktop's panels, while the origin is the full screen's top
    // left.
    return {spRect(screen->availableGeometry()),
            {double(origin.x()), double(origin.y())},
            screen->devicePixelRatio()};
}

} // namespace

StatusBarController::StatusBarController(StateSignals& stateSignals, Environment environment, QObject* parent)
    : QObject(parent), m_state(stateSignals.state()), m_environment(std::move(environment)),
      m_completion(m_state.loop(), SP::kCheckMarkDuration, [this] { redraw(); }),
      m_glyph(SP::glyphStyle(std::nullopt, m_environment.appearance.colourScheme)) {
    // The origin of steadyNow, the clock that icon animations are rendered against.
    m_started = m_state.loop().now();
    // One painter per host icon size. sendFrame pairs painter i with size i.
    for (std::size_t i = 0; i < SP::kHostIconSizes.size(); ++i)
        m_painters.push_back(std::make_unique<TrayIconPainter>());
    m_popover = std::make_unique<PopoverWindow>(m_environment.makePopoverRoot, m_environment.quit,
                                                m_environment.translucentPopover, m_state.loop());
    m_menu = std::make_unique<QMenu>();
    // The menu is rebuilt each time it is about to show, so snooze times and the title line are
    // current.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusBarController::rebuildMenu);

    // The agents may already be at work when the tray item is made.
    m_completion.apply(stateSignals.activity(), m_state.settings().activityOrbEnabled);
    connect(&stateSignals, &StateSignals::changed, this, &StatusBarController::redraw);
    connect(&stateSignals, &StateSignals::activityChanged, this, &StatusBarController::applyActivityState);
    // The repeating redraw; its id is kept so the destructor can cancel it.
    m_tick = m_state.loop().scheduleRepeating(kTick, [this] { redraw(); });

    if (m_environment.globalHotKey) {
        m_hotKey = std::make_unique<GlobalHotKey>();
        connect(m_hotKey.get(), &GlobalHotKey::activated, this, &StatusBarController::toggle);
    }

    // Icon inputs, tooltip and menu exist before any tray is attached, so attachTray can hand them
    // over at once.
    redraw();
    rebuildMenu();
    if (m_environment.trayAvailable()) {
        attachTray();
    } else {
        noTrayYet();
    }
}

StatusBarController::~StatusBarController() {
    // Each scheduled callback captures this, so all three are cancelled before it goes.
    m_state.loop().cancel(m_tick);
    m_state.loop().cancel(m_frames);
    m_state.loop().cancel(m_noTrayNotice);
}

void StatusBarController::noTrayYet() {
    AppLogger::shared().info("No system tray yet; waiting for one");
    m_waiter = std::make_unique<TrayWaiter>(m_state.loop(), m_environment.trayAvailable);
    // When the tray appears, the notice is cancelled and the tray attached. The waiter is released
    // and deleted later because this runs inside its own signal.
    connect(m_waiter.get(), &TrayWaiter::appeared, this, [this] {
        AppLogger::shared().info("System tray appeared");
        // std::exchange passes the old id to cancel and leaves 0 in the member.
        m_state.loop().cancel(std::exchange(m_noTrayNotice, 0));
        attachTray();
        m_waiter.release()->deleteLater();
    });
    // Without a tray nothing shows that the application runs: say so once, and how to open it.
    m_noTrayNotice = m_state.loop().schedule(TrayPresence::kNoTrayNoticeDelay, [this] {
        // The timer has fired, so its id no longer needs cancelling.
        m_noTrayNotice = 0;
        if (m_tray)
            return;
        AppLogger::shared().info("Still no system tray; telling the user in a notification");
        // The notice's text depends on whether the hot key is registered.
        const auto notice = TrayPresence::noTrayNotice(hotKeyRegistered());
        m_environment.notify(notice.title, notice.body);
    });
}

void StatusBarController::setAppearance(const DesktopAppearance& appearance) {
    // Equal appearances change nothing, which avoids a restyle and redraw.
    if (appearance == m_environment.appearance)
        return;
    m_environment.appearance = appearance;
    restyleGlyph();
}

void StatusBarController::setTrayColours(const std::optional<SP::TrayColours>& colours) {
    if (colours == m_trayColours)
        return;
    m_trayColours = colours;
    restyleGlyph();
}

void StatusBarController::restyleGlyph() {
    m_glyph = SP::glyphStyle(m_trayColours, m_environment.appearance.colourScheme);
    redraw();
}

bool StatusBarController::hotKeyRegistered() const {
    return m_hotKey && m_hotKey->registered();
}

void StatusBarController::attachTray() {
    // makeTray may give null. m_tray then stays empty, sendFrame sends nothing, and showUI uses
    // the floating panel frame.
    m_tray = m_environment.makeTray();
    if (!m_tray)
        return;
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &TrayHost::clicked, this, &StatusBarController::trayClicked);
    // A tray that starts or restarts while the popover is open makes Qt close it (at first launch the
    // first-run popover would be gone before the user saw it): open it again once the icon is back.
    connect(m_tray.get(), &TrayHost::trayChanging, this, [this] {
        // Nothing to restore when the popover was closed. The reopen is queued for the next loop
        // turn and skipped if the popover is already open by then.
        if (!m_popover->isOpen())
            return;
        AppLogger::shared().info("The tray changed while the popover was open; opening it again");
        QTimer::singleShot(0, this, [this] {
            if (!m_popover->isOpen())
                showUI();
        });
    });
    // Cleared so the first sendFrame to this new tray is not skipped as unchanged.
    m_sentImages.clear();
    // The tray manager's colours are there once its tray is.
    m_trayColours = m_environment.trayColours();
    restyleGlyph();
    m_tray->setToolTip(m_toolTip);
    // Showing the icon's window closes an open popup (the panel opened before the tray was there).
    const bool popoverWasOpen = m_popover->isOpen();
    m_tray->show();
    // If showing the icon closed a popover that was open, it is opened again.
    if (popoverWasOpen && !m_popover->isOpen())
        showUI();
}

void StatusBarController::trayClicked() {
    // A clock set back since then makes no click a repeat.
    const auto since =
        m_lastClick ? Seconds(secondsBetween(*m_lastClick, m_state.loop().now())) : Seconds(-1);
    if (since >= Seconds(0) && since < SP::kRepeatedClick) {
        AppLogger::shared().info("Tray click: the host told the last click again, which counts once");
        return;
    }
    toggleFromTray();
    // Timed from the end: opening builds the popover, and a repeat sent at once waits behind that.
    m_lastClick = m_state.loop().now();
}

void StatusBarController::toggleFromTray() {
    if (m_popover->isOpen()) {
        AppLogger::shared().info("Tray click: closing the popover");
        m_popover->close();
        return;
    }
    // The press outside that just closed the popover arrives as this click, and is not allowed to
    // open it again.
    if (m_popover->closingPressPending()) {
        AppLogger::shared().info("Tray click: it closed the popover, which stays closed");
        return;
    }
    AppLogger::shared().info("Tray click: opening the popover");
    showUI();
}

void StatusBarController::toggle() {
    // The hot key toggles directly, with no repeat or closing-press checks.
    if (m_popover->isOpen())
        m_popover->close();
    else
        showUI();
}

void StatusBarController::showUI() {
    m_state.popoverOpened(m_state.loop().now());
    const QPoint cursor = QCursor::pos();
    const SP::WorkArea screen = workArea(cursor);
    const double height = Theme::popoverHeight();
    std::optional<SP::Rect> icon;
    // An icon position is used only when the host reports one. Otherwise popoverFrame works from
    // the cursor.
    if (m_tray)
        if (auto geometry = m_tray->geometry())
            icon = spRect(*geometry);
    const SP::Rect frame =
        m_tray ? SP::popoverFrame(icon, {double(cursor.x()), double(cursor.y())}, screen, height)
               : SP::floatingPanelFrame(screen, height);
    m_popover->open(qRect(frame));
    QTimer::singleShot(0, this, &StatusBarController::redraw);
}

void StatusBarController::applyActivityState(const AgentActivity& activity) {
    m_completion.apply(activity, m_state.settings().activityOrbEnabled);
    redraw();
}

void StatusBarController::redraw() {
    const AppSettings& settings = m_state.settings();
    // Turning the orb off drops any pending completion mark.
    if (!settings.activityOrbEnabled)
        m_completion.cancel();
    const std::optional<AntigravityUsage> antigravity = m_state.antigravityReading().usage;
    const SP::Item item = SP::item({{settings, m_state.forecasts(), antigravity, m_state.loop().now()},
                                    m_completion.activity(),
                                    m_completion.pending(),
                                    m_environment.appearance.reduceMotion,
                                    m_glyph});
    // Kept for rebuildMenu, which shows it as the menu's title line.
    m_title = item.titleLine;
    const QString toolTip = QString::fromStdString(item.tooltip);
    // The tooltip goes to the tray only when it changes.
    if (toolTip != m_toolTip) {
        m_toolTip = toolTip;
        if (m_tray)
            m_tray->setToolTip(m_toolTip);
    }

    m_inputs = item.icon;
    m_icon = SP::icon(item.icon);
    sendFrame();
    // The frame timer runs only while the icon animates and a tray exists. It is started once and
    // not restarted while running.
    if (!m_icon.animates() || !m_tray)
        m_state.loop().cancel(std::exchange(m_frames, 0));
    else if (!m_frames)
        m_frames = m_state.loop().scheduleRepeating(SP::kFrameInterval, [this] { sendFrame(); });
}

void StatusBarController::sendFrame() {
    if (!m_tray)
        return;
    // One image per size a host may ask for, each fitted to its size rather than scaled from another.
    std::vector<SP::TrayIcon> icons;
    // Each size is measured through the painter's measure function, not scaled from another size.
    for (const double side : SP::kHostIconSizes)
        icons.push_back(SP::icon(m_inputs, {side, side}, &TrayIconPainter::measure));
    // A still icon that has not changed is not painted again: redraws come with every state change.
    if (icons == m_sentIcons && !m_icon.animates() && !m_sentImages.empty())
        return;
    std::vector<QImage> images;
    for (std::size_t i = 0; i < icons.size(); ++i)
        images.push_back(m_painters[i]->render(icons[i], steadyNow()));
    m_sentIcons = std::move(icons);
    // An animated frame can render the same pixels as the last one, and those are not sent again.
    if (images == m_sentImages)
        return;
    m_sentImages = std::move(images);
    m_tray->setIcon(m_sentImages);
    ++m_framesSent;
}

Seconds StatusBarController::steadyNow() const {
    // Seconds on the loop clock since construction.
    return Seconds(secondsBetween(m_started, m_state.loop().now()));
}

void StatusBarController::rebuildMenu() {
    using Action = SP::MenuItem::Action;
    m_menu->clear();
    const auto items = SP::contextMenu(m_title, m_state.settings().notificationsSnoozedUntil,
                                       m_state.loop().now(), m_environment.timeZone);
    // std::function lets the lambda call itself for submenus, which a plain lambda cannot name.
    const std::function<void(QMenu*, const std::vector<SP::MenuItem>&)> fill =
        [this, &fill](QMenu* menu, const std::vector<SP::MenuItem>& list) {
            for (const auto& item : list) {
                if (item.action == Action::separator) {
                    menu->addSeparator();
                    continue;
                }
                const QString text = QString::fromStdString(item.text);
                if (!item.submenu.empty()) {
                    // A submenu entry adds a nested menu filled from its own list, and takes no
                    // action of its own.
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
                    connect(action, &QAction::triggered, this, [this] { m_state.refreshNow(); });
                    break;
                case Action::snooze:
                    connect(action, &QAction::triggered, this,
                            [this, duration = *item.duration] { m_state.snooze(duration); });
                    break;
                case Action::resume:
                    connect(action, &QAction::triggered, this,
                            [this] { m_state.updateSettings(SettingsEdits::clearSnooze()); });
                    break;
                case Action::quit:
                    // The shortcut is attached to the Quit action.
                    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
                    connect(action, &QAction::triggered, this, [this] { m_environment.quit(); });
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
