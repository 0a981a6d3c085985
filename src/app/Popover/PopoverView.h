#pragma once

#include "app/Dashboard/DashboardContent.h"
#include "app/Dashboard/DashboardSlots.h"
#include "app/Kit/BoundAction.h"
#include "app/Popover/PopoverFooter.h"
#include "app/Settings/PopoverScreenView.h"
#include "app/Settings/SettingsActions.h"
#include "core/Platform/LocalFileStore.h"
#include "core/Platform/WriteOutcomes.h"
#include "core/Presenters/DashboardPresenter.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/PopoverRootPresenter.h"
#include "core/Providers/Claude/ClaudeBridgeStatus.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace lumetra {

class DataFolderNoticeView;
class GlassBackground;
class GlassScroll;
class HeaderView;

// The root of everything the popover shows: the first-run screen until onboarding is done, the settings
// screen while asked for, otherwise the header, the scrolling dashboard and the footer. Hosts feed it the
// published state with `setInputs`; it rebuilds only what a change touches.
class PopoverView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        DashboardInputs dashboard;
        PopoverFooterInputs footer;
        // The Codex command-line tool is on the search path, as the state last found.
        bool codexFound = false;
        // The first-run and settings screens' connection list.
        std::vector<ProviderConnectRow> connections;
        // The failure sentence of the last activity-hook change.
        std::optional<std::string> activityHookError;
        // What the tray's status item is drawn from, for the settings' menu-bar preview.
        MenuBarTitleBuilder::Forecasts forecasts;
        std::optional<AntigravityUsage> antigravity;
        // The settings screen's: the login item as it is now.
        bool loginItemEnabled = false;
        Date now{};
        // The settings screen's diagnostics: the enabled providers in their order and their health.
        std::vector<Provider> enabledProviders;
        std::map<Provider, ProviderHealth> providerHealth;
        // Why the data folder cannot be used, and the writes in it that failed; every screen says so
        // while they stand.
        std::optional<LocalFileStore::FolderProblem> dataFolderProblem;
        std::vector<WriteOutcomes::Failure> writeFailures;
    };

    // Every one must be given: the popover has no control that does nothing.
    struct Actions {
        // Forces an Antigravity read, starts a refresh and forces a Codex reset-credit read.
        BoundAction<void()> refresh;
        BoundAction<void()> quit;
        BoundAction<void()> enableDemo;
        BoundAction<void()> completeOnboarding;
        // The first-run and settings screens list the connections: probed again each time one shows.
        BoundAction<void()> refreshConnections;
        BoundAction<void()> checkForUpdates;
        BoundAction<void()> installUpdate;
        // The settings screen's; the first-run screen installs the Claude bridge with its action too.
        SettingsActions settings;
    };

    // The two screens that stand in for the dashboard; each gets the popover's actions and the action that
    // leaves it.
    struct Screens {
        BoundAction<PopoverScreenView*(const Actions&, BoundAction<void()> onBack)> settings;
        BoundAction<PopoverScreenView*(const Actions&, BoundAction<void()> onDismiss)> onboarding;

        // The settings screen and the first-run screen.
        static Screens standard();
    };

    PopoverView(Inputs inputs, Actions actions, DashboardSlots factories, Screens screens, bool showSettings,
                GlassBackgroundModel background, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    void setShowSettings(bool show);

    PopoverScreen screen() const { return m_screen; }
    QWidget* screenWidget() const { return m_screenWidget; }
    // Present only on the main screen.
    HeaderView* header() const { return m_header; }
    DashboardContent* dashboard() const { return m_dashboard; }
    GlassScroll* scroll() const { return m_scroll; }
    PopoverFooter* footer() const { return m_footer; }
    // Above whichever screen shows; hidden while the data folder can be used.
    DataFolderNoticeView* dataFolderNotice() const { return m_dataFolderNotice; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showScreen(PopoverScreen screen);
    QWidget* makeMainScreen();
    void fadeIn(QWidget* screen);
    void feedMainScreen();
    void feedScreenView();
    void feedNotice();

    Inputs m_inputs;
    Actions m_actions;
    DashboardSlots m_slots;
    Screens m_screens;
    bool m_showSettings;
    GlassBackground* m_background;
    QVBoxLayout* m_screenLayout;
    QWidget* m_noticeBox;
    DataFolderNoticeView* m_dataFolderNotice;
    PopoverScreen m_screen = PopoverScreen::main;
    QWidget* m_screenWidget = nullptr;
    // The first-run or settings screen while one shows.
    PopoverScreenView* m_screenView = nullptr;
    HeaderView* m_header = nullptr;
    DashboardContent* m_dashboard = nullptr;
    GlassScroll* m_scroll = nullptr;
    PopoverFooter* m_footer = nullptr;
};

} // namespace lumetra
