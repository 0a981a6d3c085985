/*
 * Drives AppDelegate's quit and activity-consent alerts in-process and answers them automatically.
 * AlertAnswerer polls every 20 ms for the active modal QMessageBox, records its text and buttons,
 * then clicks the named button or leaves the alert by reject, an Escape press or a close event. An
 * answerer has to exist before the call that raises the alert, since its timer reaches the alert
 * only while that call is still waiting on it. The quit tests hand the delegate a settings-flush
 * hook backed by a SettingsStore whose target path can be made unwritable, so a false flush result
 * is what makes the alert appear.
 */
#include "app/AppDelegate.h"
#include "app/Kit/Theme.h"
#include "app/PreviewWindow.h"
#include "core/App/AppState.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Storage/SettingsStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <optional>

using namespace lumetra;
using lumetra::testing::TempHome;

namespace {

// What the answerer read off the alert, kept so a test can check the wording after the alert is
// gone.
struct SeenAlert {
    QString text, informativeText;
    QStringList buttons;
};

// How an alert is answered: a button's title, or one of these ways of leaving it without a button.
const QString kDismiss = QStringLiteral("<reject>");
// The angle-bracketed titles keep these sentinels from matching a real button, which would
// otherwise be clicked instead.
const QString kEscape = QStringLiteral("<escape>");
const QString kFrameClose = QStringLiteral("<frame close>");

// Answers the next modal alert by clicking `answer` (or leaving it the way `answer` names) and records
// it.
class AlertAnswerer {
public:
    // The poll starts at once, so it only finds alerts raised after construction; one found
    // earlier would already be gone by the time the next check runs.
    explicit AlertAnswerer(QString reply) : m_answer(std::move(reply)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start(20);
    }
    const std::optional<SeenAlert>& seen() const { return m_seen; }

private:
    void answer() {
        // Any other modal widget, or none at all, is skipped and the poll keeps running.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        SeenAlert seen{box->text(), box->informativeText(), {}};
        QAbstractButton* chosen = nullptr;
        for (auto* button : box->buttons()) {
            seen.buttons << button->text();
            if (button->text() == m_answer)
                chosen = button;
        }
        // Recorded before the answer is given, because clicking or closing may end the alert and
        // destroy the box.
        m_seen = seen;
        // Stopping here answers only the first alert; a second one would stay up until something
        // else closes it.
        m_poll.stop();
        if (chosen) {
            chosen->click();
        } else if (m_answer == kEscape) {
            // As a keyboard user presses it: to the focused control, from where it reaches the alert.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // With nothing focused the key goes to the box itself, which still handles Escape.
            QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
            QApplication::sendEvent(focused, &press);
        } else if (m_answer == kFrameClose) {
            // What the window manager's close button sends.
            QCloseEvent close;
            QApplication::sendEvent(box, &close);
        } else {
            box->reject();
        }
    }

    QString m_answer;
    QTimer m_poll;
    std::optional<SeenAlert> m_seen;
};

} // namespace

TEST(QuitPath, AFailedSettingsWriteAsksBeforeQuitting) {
    struct Case {
        const char* name;
        bool writable;
        QString answer; // a button's title, or how the alert is left without one
        bool alert, quits;
    };
    // For example, "keep open" makes the save fail, clicks Keep Open, and expects an alert and no
    // quit; only "written" expects no alert at all.
    const Case cases[] = {
        {"written", true, {}, false, true},
        {"keep open", false, QStringLiteral("Keep Open"), true, false},
        {"quit without saving", false, QStringLiteral("Quit Without Saving"), true, true},
        {"dismissed", false, kDismiss, true, false},
        // Leaving the alert any other way than by its quit button must keep the settings' last chance.
        {"escape", false, kEscape, true, false},
        {"frame close", false, kFrameClose, true, false},
    };
    for (const auto& c : cases) {
        TempHome home;
        // A regular file where the settings folder should be: the write fails even for root.
        auto blocker = home.write("blocked", "");
        ManualRunLoop loop;
        // The unwritable case puts settings.json under a path whose parent is the regular file, so
        // creating or writing it fails however permissive the account is.
        SettingsStore store(loop, c.writable ? home.path() / "settings.json" : blocker / "settings.json");
        // Queues a save so flushPending has pending work to write when the quit path asks for it.
        store.scheduleSave(AppSettings{});

        AppDelegate delegate({"lumetra"}, QString::fromStdString((home.path() / "socket").string()));
        // The hook's result decides the path: true quits quietly, false raises the alert.
        delegate.setSettingsFlush([&] { return store.flushPending(); });
        AlertAnswerer answerer(c.answer);
        EXPECT_EQ(delegate.shouldTerminate(), c.quits) << c.name;
        ASSERT_EQ(answerer.seen().has_value(), c.alert) << c.name;
        if (c.alert) {
            EXPECT_EQ(answerer.seen()->text, QStringLiteral("Couldn\u2019t save your settings")) << c.name;
            EXPECT_EQ(answerer.seen()->informativeText,
                      QStringLiteral(
                          "Keep Lumetra open, check that storage is available, then try quitting again."))
                << c.name;
            EXPECT_EQ(answerer.seen()->buttons.size(), 2) << c.name;
            EXPECT_TRUE(answerer.seen()->buttons.contains(QStringLiteral("Keep Open"))) << c.name;
            EXPECT_TRUE(answerer.seen()->buttons.contains(QStringLiteral("Quit Without Saving"))) << c.name;
        }
    }
}

// The delegate is never launched, so it has no state; the answerer is there only to catch an alert
// that must not come.
TEST(QuitPath, WithoutAnApplicationStateQuitsAtOnce) {
    TempHome home;
    AppDelegate delegate({"lumetra"}, QString::fromStdString((home.path() / "socket").string()));
    AlertAnswerer answerer(QStringLiteral("Keep Open"));
    EXPECT_TRUE(delegate.shouldTerminate());
    EXPECT_FALSE(answerer.seen());
}

TEST(QuitPath, ClosingThePreviewWindowQuitsOnlyWhenTheQuitPathAgrees) {
    TempHome home;
    // Every provider and site base is pointed at a local address so the launched preview makes no
    // outside requests.
    for (const char* host : {"LUMETRA_CLAUDE_API_BASE", "LUMETRA_CHATGPT_API_BASE", "LUMETRA_GITHUB_API_BASE",
                             "LUMETRA_GROK_API_BASE", "LUMETRA_SITE_BASE"})
        home.setEnv(host, "http://127.0.0.1:9");
    AppDelegate delegate({"lumetra", "--preview", "--capture-height", "1000"},
                         QString::fromStdString((home.path() / "socket").string()));
    // Read straight after construction, because the height argument is applied before launch.
    EXPECT_EQ(Theme::popoverHeight(), 1000) << "every popover screen takes the height given";
    ASSERT_EQ(delegate.launch(), AppDelegate::Launch::running);
    ASSERT_NE(delegate.state(), nullptr);
    auto* window = delegate.previewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lumetra (preview)"));
    // The plain preview keeps its frame, so a window-manager close reaches the quit path.
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), QSize(460, 1000));
    EXPECT_TRUE(window->isVisible());

    // Every flush now fails, so closing the window has to go through the alert.
    delegate.setSettingsFlush([] { return false; });
    AlertAnswerer answerer(QStringLiteral("Keep Open"));
    // close() returns false because the close event is refused once Keep Open is chosen.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(answerer.seen().has_value());
    EXPECT_TRUE(window->isVisible()) << "keeping the application open keeps its window";
    // The popover height is global, so it is set back to the standard height for the tests that
    // follow.
    Theme::setPopoverHeight(PopoverHeight::standard);
}

TEST(ActivityConsent, OnlyEnableTurnsTheHooksOn) {
    // Only the Enable button counts as consent; every other button, and every way of leaving
    // without one, counts as declining.
    for (auto [answer, enabled] : {std::pair{QStringLiteral("Enable"), true},
                                   {QStringLiteral("Not now"), false},
                                   {kDismiss, false},
                                   {kEscape, false},
                                   {kFrameClose, false}}) {
        AlertAnswerer answerer(answer);
        int enables = 0, declines = 0;
        // Exactly one of the two callbacks runs for each answer, which the counts below check.
        AppDelegate::promptActivityConsent([&] { ++enables; }, [&] { ++declines; });
        ASSERT_TRUE(answerer.seen().has_value());
        EXPECT_EQ(answerer.seen()->text, QStringLiteral("Show agent activity in the menu bar?"));
        EXPECT_TRUE(answerer.seen()->informativeText.contains(
            QStringLiteral("\n\nThis adds a small, removable hook")));
        EXPECT_EQ(answerer.seen()->buttons.size(), 2);
        EXPECT_EQ(enables, enabled ? 1 : 0) << answer.toStdString();
        EXPECT_EQ(declines, enabled ? 0 : 1) << answer.toStdString();
    }
}

TEST(ActivityConsent, AskedAtLaunchOnlyOnceOnboardedAndBeforeTheMonitorRuns) {
    struct Case {
        const char* name;
        bool onboarded;
        QString answer;
        bool asked, enabledAfter;
    };
    const Case cases[] = {
        {"first launch: the first-run screen instead", false, QStringLiteral("Enable"), false, true},
        {"enable", true, QStringLiteral("Enable"), true, true},
        {"not now", true, QStringLiteral("Not now"), true, false},
        {"escape", true, kEscape, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        AppSettings settings;
        settings.hasOnboarded = c.onboarded;
        settings.activityOrbEnabled = true;
        // Written under the temporary home, where the delegate's settings store looks, with the
        // orb already on so that declining visibly turns it off.
        home.write(".local/share/Lumetra/settings.json", *settings.encodeFile());
        AppDelegate delegate({"lumetra"}, QString::fromStdString((home.path() / "socket").string()));
        AlertAnswerer answerer(c.answer);
        ASSERT_EQ(delegate.launch(), AppDelegate::Launch::running);
        ASSERT_NE(delegate.state(), nullptr);
        // Still true here, because launch only posts the question and returns before asking it.
        EXPECT_TRUE(delegate.state()->activityConsentNeeded()) << "asked after launch returns";

        // The launch posts the question to the loop; a task posted after it runs once that one has (inside
        // the alert's own loop while it asks), so it tells whether the question came without waiting a time.
        bool drained = false, alertUp = false;
        // Runs after the posted question has been handled, so if the alert is up at that moment
        // the question was asked.
        delegate.state()->loop().post([&] {
            drained = true;
            alertUp = QApplication::activeModalWidget() != nullptr;
        });
        QElapsedTimer bound;
        bound.start();
        // Waits until the task has run and any alert it saw has been answered, giving up after 10
        // seconds; each turn processes events for at most 20 ms.
        while (!(drained && (!alertUp || answerer.seen())) && bound.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(drained);
        ASSERT_EQ(alertUp, c.asked);
        ASSERT_EQ(answerer.seen().has_value(), c.asked);
        if (!c.asked)
            continue;
        EXPECT_EQ(answerer.seen()->text, QStringLiteral("Show agent activity in the menu bar?"));
        // Any answer, declines included, marks the question as asked so that it is not raised
        // again.
        EXPECT_TRUE(delegate.state()->settings().activityHooksPrompted);
        EXPECT_EQ(delegate.state()->settings().activityOrbEnabled, c.enabledAfter);
        EXPECT_FALSE(delegate.state()->activityConsentNeeded());
    }
}
