/*
 * Hosts the popover's content on a glass background, with a data-folder notice fixed at the top
 * and one screen below it. That screen is swapped between onboarding, settings and the main
 * dashboard. Which screen shows is decided by PopoverRootPresenter from the onboarding flag and
 * m_showSettings. setInputs stores each new snapshot, updates the notice, and then either builds
 * the next screen (fading it in when the presenter asks) or re-feeds the current one. Settings and
 * onboarding screens come from the Screens factories, while the main screen is built here from a
 * header, a scrolling dashboard and a footer.
 */
#include "app/Popover/PopoverView.h"

#include "app/Kit/DividerLine.h"
#include "app/Kit/FadeAnimator.h"
#include "app/Kit/GlassBackground.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/TextButton.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Popover/DataFolderNoticeView.h"
#include "app/Popover/HeaderView.h"
#include "app/Popover/OnboardingScreen.h"
#include "app/Settings/SettingsScreen.h"
#include "core/Presenters/DashboardPresenter.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace lumetra {

// The default factories create the real settings and onboarding screens around the popover's
// actions.
PopoverView::Screens PopoverView::Screens::standard() {
    return {
        .settings = [](const Actions& actions, BoundAction<void()> onBack) -> PopoverScreenView* {
            return new SettingsScreen(actions.settings, std::move(onBack));
        },
        .onboarding = [](const Actions& actions, BoundAction<void()> onDismiss) -> PopoverScreenView* {
            // Onboarding gets only the actions it needs: demo, the bridge install from the
            // settings actions, the connection refresh, and the given dismiss.
            return new OnboardingScreen({.enableDemo = actions.enableDemo,
                                         .installClaudeBridge = actions.settings.installClaudeBridge,
                                         .refreshConnections = actions.refreshConnections,
                                         .dismiss = std::move(onDismiss)});
        },
    };
}

PopoverView::PopoverView(Inputs inputs, Actions actions, DashboardSlots factories, Screens screens,
                         bool showSettings, GlassBackgroundModel background, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_actions(std::move(actions)),
      m_slots(std::move(factories)), m_screens(std::move(screens)), m_showSettings(showSettings),
      m_background(new GlassBackground(background, this)) {
    // The popover has a fixed size; its height is rounded to the nearest whole pixel.
    setFixedSize(int(Theme::kPopoverWidth), int(std::lround(Theme::popoverHeight())));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_background);
    m_screenLayout = new QVBoxLayout(m_background);
    m_screenLayout->setContentsMargins(0, 0, 0, 0);
    m_screenLayout->setSpacing(0);
    // The notice stays put while the screens below it change.
    m_noticeBox = new QWidget(m_background);
    auto* noticeLayout = new QVBoxLayout(m_noticeBox);
    const int padding = int(Theme::kScreenPadding);
    noticeLayout->setContentsMargins(padding, padding, padding, 0);
    m_dataFolderNotice = new DataFolderNoticeView(m_noticeBox);
    noticeLayout->addWidget(m_dataFolderNotice);
    m_screenLayout->addWidget(m_noticeBox);
    // The notice is fed before any screen exists, so it reflects the first inputs at once.
    feedNotice();
    KeyboardFocus::manage(this);
    // The first screen is shown without a fade or a focus move, because nothing is being replaced.
    showScreen(PopoverRootPresenter::screen(m_inputs.dashboard.settings.hasOnboarded, m_showSettings));
}

void PopoverView::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    feedNotice();
    const auto next = PopoverRootPresenter::screen(m_inputs.dashboard.settings.hasOnboarded, m_showSettings);
    // Worked out before showScreen changes m_screen. The constructor's first screen never fades,
    // because there was no earlier screen.
    const bool fade = m_screenWidget && PopoverRootPresenter::fades(m_screen, next);
    if (next != m_screen || !m_screenWidget) {
        showScreen(next);
        if (fade)
            fadeIn(m_screenWidget);
    } else if (m_screen == PopoverScreen::main)
        feedMainScreen();
    else
        feedScreenView();
}

void PopoverView::setShowSettings(bool show) {
    // Only a change of screen rebuilds anything; the new flag is otherwise kept for the next
    // setInputs.
    m_showSettings = show;
    const auto next = PopoverRootPresenter::screen(m_inputs.dashboard.settings.hasOnboarded, m_showSettings);
    if (next != m_screen)
        showScreen(next);
}

void PopoverView::showScreen(PopoverScreen screen) {
    const bool replacing = m_screenWidget != nullptr;
    const PopoverScreen before = m_screen;
    // deleteLater, because this can run from a click handler inside the old screen (Back, Done),
    // which is still executing.
    if (m_screenWidget)
        m_screenWidget->deleteLater();
    // Clearing every pointer into the old screen keeps feedMainScreen and the focus code away from
    // widgets that are about to be deleted.
    m_screenWidget = nullptr;
    m_screenView = nullptr;
    m_header = nullptr;
    m_dashboard = nullptr;
    m_scroll = nullptr;
    m_footer = nullptr;
    m_screen = screen;
    // Entering onboarding or settings asks for a connections refresh so their lists are current.
    if (screen != PopoverScreen::main)
        m_actions.refreshConnections();

    switch (screen) {
    case PopoverScreen::onboarding:
        m_screenWidget = m_screenView =
            m_screens.onboarding(m_actions, [this] { m_actions.completeOnboarding(); });
        break;
    case PopoverScreen::settings:
        m_screenWidget = m_screenView = m_screens.settings(m_actions, [this] { setShowSettings(false); });
        if (m_screenView)
            m_screenView->setDashboardSlots(m_slots);
        break;
    case PopoverScreen::main:
        m_screenWidget = makeMainScreen();
        break;
    }
    // A factory that returns null is replaced by an empty placeholder, so the layout, feeding and
    // fade always have a widget to work with.
    if (!m_screenWidget)
        m_screenWidget = new QWidget;
    m_screenWidget->setParent(m_background);
    m_screenLayout->addWidget(m_screenWidget);
    m_screenWidget->show();
    if (screen == PopoverScreen::main)
        feedMainScreen();
    else
        feedScreenView();
    // The focus goes where the next step is: back from settings to the button that opened them, else to
    // the new screen's first control.
    if (replacing) {
        // m_header is set only when the new screen is main, so this moves focus to the new
        // header's Settings button after Back.
        if (before == PopoverScreen::settings && m_header)
            m_header->settingsButton()->setFocus(Qt::OtherFocusReason);
        else
            KeyboardFocus::focusFirst(m_screenWidget);
    }
}

// Escape with a modifier held, or on another screen, is passed on unchanged.
void PopoverView::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the settings as Back does; elsewhere it goes on to the window (the popover closes).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        m_screen == PopoverScreen::settings) {
        setShowSettings(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverView::feedScreenView() {
    // Onboarding and settings receive the same full set of inputs; each screen uses what it needs.
    if (m_screenView)
        m_screenView->setInputs({.settings = m_inputs.dashboard.settings,
                                 .connections = m_inputs.connections,
                                 .codexFound = m_inputs.codexFound,
                                 .activityHookError = m_inputs.activityHookError,
                                 .forecasts = m_inputs.forecasts,
                                 .antigravity = m_inputs.antigravity,
                                 .now = m_inputs.now,
                                 .dashboard = DashboardPresenter::plan(m_inputs.dashboard),
                                 .enabledProviders = m_inputs.enabledProviders,
                                 .providerHealth = m_inputs.providerHealth,
                                 .lastRefresh = m_inputs.footer.lastRefresh,
                                 .timeZone = m_inputs.footer.timeZone,
                                 .loginItemEnabled = m_inputs.loginItemEnabled});
}

void PopoverView::feedNotice() {
    // With no problem and no write failures there is no notice, and the whole box, padding
    // included, is hidden.
    const auto notice = DataFolderNoticePresenter::notice(m_inputs.dataFolderProblem, m_inputs.writeFailures);
    m_dataFolderNotice->setNotice(notice);
    m_noticeBox->setVisible(notice.has_value());
}

void PopoverView::fadeIn(QWidget* screen) {
    // The screen owns the effect, which starts fully transparent so the first frame is blank.
    auto* effect = new QGraphicsOpacityEffect(screen);
    effect->setOpacity(0);
    screen->setGraphicsEffect(effect);
    // The animator is parented to the screen, so it is destroyed with the screen if the screen
    // goes away mid-fade.
    auto* fade = new FadeAnimator(0, Seconds(PopoverRootPresenter::kOnboardingFadeDuration),
                                  QEasingCurve::InOutQuad, screen);
    connect(fade, &FadeAnimator::valueChanged, effect, &QGraphicsOpacityEffect::setOpacity);
    // Without the effect the screen paints directly again once it is fully shown.
    connect(fade, &FadeAnimator::finished, screen, [screen, fade] {
        // Clearing the effect deletes it.
        screen->setGraphicsEffect(nullptr);
        fade->deleteLater();
    });
    fade->animateTo(1.0);
}

QWidget* PopoverView::makeMainScreen() {
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int padding = int(Theme::kScreenPadding);

    auto* headerBox = new QWidget(screen);
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(padding, padding, padding, padding);
    // The gear opens settings through setShowSettings, while refresh calls the state action
    // directly.
    m_header = new HeaderView([this] { setShowSettings(true); }, m_actions.refresh, HeaderView::appMark(),
                              headerBox);
    headerLayout->addWidget(m_header);
    column->addWidget(headerBox);
    column->addWidget(new DividerLine(screen));

    m_scroll = new GlassScroll(screen);
    m_scroll->setAccessibleName(QString::fromUtf8(DashboardPresenter::kViewName));
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(padding, padding, padding, padding);
    // The dashboard's empty states can turn demo mode on or install the Claude bridge themselves.
    m_dashboard = new DashboardContent(
        m_slots,
        {.enableDemo = m_actions.enableDemo, .installClaudeBridge = m_actions.settings.installClaudeBridge},
        padded);
    paddedLayout->addWidget(m_dashboard);
    // The stretch keeps a short dashboard pinned to the top of the scroll area.
    paddedLayout->addStretch(1);
    m_scroll->setContent(padded);
    column->addWidget(m_scroll, 1);

    m_footer = new PopoverFooter({.quit = m_actions.quit,
                                  .checkForUpdates = m_actions.checkForUpdates,
                                  .install = m_actions.installUpdate},
                                 screen);
    column->addWidget(m_footer);
    return screen;
}

void PopoverView::feedMainScreen() {
    // Only valid while the main screen is shown, because the pointers are cleared when it is
    // replaced.
    m_dashboard->setPlan(DashboardPresenter::plan(m_inputs.dashboard), m_inputs.codexFound);
    // The footer ignores a model equal to its last one, so repeated feeds are cheap.
    m_footer->setModel(PopoverRootPresenter::footer(m_inputs.footer));
}

} // namespace lumetra
