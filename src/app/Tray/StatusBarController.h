#pragma once

#include "app/Kit/BoundAction.h"
#include "app/Platform/DesktopAppearance.h"
#include "core/Models/AgentActivity.h"
#include "core/Presenters/CompletionPreview.h"
#include "core/Presenters/StatusItemPresenter.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;

namespace lumetra {

class AppState;
class GlobalHotKey;
class StateSignals;
class PopoverWindow;
class TrayHost;
class TrayWaiter;

// Everything the application shows in the desktop's tray: the icon with its tooltip and menu, the
// popover it opens, and the global hot key. Keeps the icon in step with the application state and the
// agents' activity, as the shell's state signals report them. Without a tray it waits for one, and the
// popover still opens (as a panel at the top right) from the hot key or another launch. Main thread only.
class StatusBarController final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        BoundAction<bool()> trayAvailable;
        BoundAction<std::unique_ptr<TrayHost>()> makeTray;
        // A fresh popover root for one opening.
        BoundAction<QWidget*()> makePopoverRoot;
        // The application's quit path.
        BoundAction<void()> quit;
        DesktopAppearance appearance = {};
        // The colours the XEmbed tray manager publishes for its icons, read when the tray is there.
        BoundAction<std::optional<StatusItemPresenter::TrayColours>()> trayColours;
        // Shows a notification (title, body): how the user hears that there is no tray.
        BoundAction<void(const std::string&, const std::string&)> notify;
        // A compositor runs: the popover may be translucent.
        bool translucentPopover = false;
        bool globalHotKey = true;
        // The zone the menu's times are given in.
        std::string timeZone = {};
    };

    StatusBarController(StateSignals& stateSignals, Environment environment, QObject* parent = nullptr);
    ~StatusBarController() override;

    // Opens the popover (or the panel without a tray) and starts a refresh.
    void showUI();
    // What a left click and the hot key do: close the open popover, else open it.
    void toggle();
    // The agents' new activity.
    void applyActivityState(const AgentActivity& activity);
    // Title, icon and tooltip from the state now.
    void redraw();
    // The desktop's look changed while the application runs: its colour scheme or its wish for less
    // motion, or the colours the tray manager publishes (none: it publishes none). Redraws at once.
    void setAppearance(const DesktopAppearance& appearance);
    void setTrayColours(const std::optional<StatusItemPresenter::TrayColours>& colours);

    TrayHost* tray() const { return m_tray.get(); }
    PopoverWindow* popover() const { return m_popover.get(); }
    QMenu* menu() const { return m_menu.get(); }
    const StatusItemPresenter::TrayIcon& icon() const { return m_icon; }
    const QString& toolTip() const { return m_toolTip; }
    bool hotKeyRegistered() const;
    // Icon images handed to the tray so far.
    int framesSent() const { return m_framesSent; }

private:
    void attachTray();
    void noTrayYet();
    void restyleGlyph();
    void trayClicked();
    void toggleFromTray();
    void rebuildMenu();
    void sendFrame();
    Seconds steadyNow() const;

    AppState& m_state;
    Environment m_environment;
    std::unique_ptr<TrayHost> m_tray;
    std::unique_ptr<TrayWaiter> m_waiter;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<PopoverWindow> m_popover;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    // One per host size: a painter keeps its marks, and their tide its phase, only at one size.
    std::vector<std::unique_ptr<class TrayIconPainter>> m_painters;
    CompletionPreview m_completion;
    // On the state's loop, which also gives the clock the tide and the reopen guard run on.
    RunLoop::TimerId m_tick = 0;
    RunLoop::TimerId m_frames = 0;
    RunLoop::TimerId m_noTrayNotice = 0;
    Date m_started;
    // When the last tray click was handled.
    std::optional<Date> m_lastClick;

    std::optional<StatusItemPresenter::TrayColours> m_trayColours;
    StatusItemPresenter::GlyphStyle m_glyph;
    std::string m_title;
    StatusItemPresenter::IconInputs m_inputs;
    StatusItemPresenter::TrayIcon m_icon;
    QString m_toolTip;
    std::vector<StatusItemPresenter::TrayIcon> m_sentIcons;
    std::vector<QImage> m_sentImages;
    int m_framesSent = 0;
};

} // namespace lumetra
