#include "app/Dashboard/DashboardCards.h"
#include "app/Dashboard/AgentsCard.h"
#include "app/Dashboard/AntigravityUsageCard.h"
#include "app/Dashboard/CardSlot.h"
#include "app/Dashboard/DailyUsageCard.h"
#include "app/Dashboard/ForecastCard.h"
#include "app/Dashboard/OtherAccountsCard.h"
#include "app/Dashboard/ProviderSummaryCard.h"
#include "app/Dashboard/RecommendationsCard.h"
#include "app/Dashboard/ScenarioCard.h"
#include "app/Dashboard/TrendsCard.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/ProviderActivityMark.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/Theme.h"
#include "app/Kit/UsageBar.h"
#include "app/Platform/StateSignals.h"
#include "app/Popover/PopoverBinding.h"
#include "app/Popover/PopoverFooter.h"
#include "app/support/RenderHarness.h"
#include "core/App/ActivityMonitor.h"
#include "core/App/AnalysisCardsState.h"
#include "core/App/PopoverUpdateDriver.h"
#include "core/App/Updater.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Storage/SnapshotStore.h"
#include "support/AppStateHarness.h"
#include "support/Readings.h"
#include "support/UsageLogLines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <algorithm>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

const QString kGroup = "dashboard";

// The popover over a real application state, fed by the binding and the real cards, at the render
// harness's fixed instant in UTC. Activity and the tide's clock are the test's to set.
class LiveDashboard : public ::testing::Test {
protected:
    void SetUp() override {
        RH::pinFonts();
        Theme::setPopoverHeight(900);
        harness.loop.advance(Seconds(secondsBetween(harness.loop.now(), RH::fixedNow())));
    }
    void TearDown() override {
        popover.reset();
        Theme::setPopoverHeight(Palette::kDefaultPopoverHeight);
    }

    // `demo`: the demo readings; otherwise nothing is read. `change` adjusts the settings first.
    void open(bool demo, const std::function<void(AppSettings&)>& change = {}) {
        AppState& made =
            harness.make(true, demo ? std::vector<std::string>{"--demo"} : std::vector<std::string>{});
        made.updateSettings([&](AppSettings& s) {
            s.hasOnboarded = true;
            s.activityOrbEnabled = true;
            if (change)
                change(s);
        });
        harness.settle();
        state = &made;
        driver = std::make_unique<PopoverUpdateDriver>(harness.loop);
        stateSignals = std::make_unique<StateSignals>(made);
        binding = std::make_unique<PopoverBinding>(*stateSignals, *driver, updater,
                                                   PopoverBinding::Context{false, "UTC"});
        cards = std::make_unique<DashboardCards>(
            *stateSignals, DashboardCards::Context{"UTC", false, [this] { return tide; }});
        popover = std::make_unique<PopoverView>(binding->inputs(), binding->actions([] {}),
                                                cards->factories(), PopoverView::Screens::standard(), false,
                                                GlassSurfacePresenter::background(true, false, false));
        binding->bind(popover.get());
        popover->setAttribute(Qt::WA_DontShowOnScreen);
        popover->show();
        QApplication::processEvents();
    }

    template <typename T> std::vector<T*> shown() const {
        std::vector<T*> found;
        for (T* card : popover->dashboard()->findChildren<T*>())
            if (card->isVisibleTo(popover.get()))
                found.push_back(card);
        return found;
    }

    // The dashboard's cards top to bottom, by their first text.
    QStringList cardTitles() const {
        std::vector<Card*> cards = shown<Card>();
        std::sort(cards.begin(), cards.end(), [&](Card* a, Card* b) {
            return a->mapTo(popover.get(), QPoint()).y() < b->mapTo(popover.get(), QPoint()).y();
        });
        QStringList titles;
        for (Card* card : cards)
            for (QLabel* label : card->findChildren<QLabel*>())
                if (!label->text().isEmpty()) {
                    titles << label->text();
                    break;
                }
        return titles;
    }

    // The advice card's first text, when the state has advice for the dashboard.
    QStringList advice() const {
        const auto model = recommendationsCardModel(*state);
        if (!model)
            return {};
        const auto& first = model->entries.front();
        return {QString::fromStdString(first.providers.empty() ? first.text : first.providers)};
    }

    // Bars at their values and the forecast chart fully drawn, as the popover stands once its
    // animations have run.
    void settleBars() const {
        for (ProviderSummaryCard* card : shown<ProviderSummaryCard>())
            card->settle();
        for (ForecastCard* card : shown<ForecastCard>())
            card->settle();
    }

    lumetra::testing::AppStateHarness harness;
    AppState* state = nullptr;
    Updater updater;
    std::unique_ptr<PopoverUpdateDriver> driver;
    std::unique_ptr<StateSignals> stateSignals;
    std::unique_ptr<PopoverBinding> binding;
    AgentActivity activity;
    Seconds tide{100};
    std::unique_ptr<DashboardCards> cards;
    std::unique_ptr<PopoverView> popover;
};

QRectF geometryIn(const QWidget* widget, const QWidget* root) {
    return QRectF(widget->mapTo(root, QPoint(0, 0)), QSizeF(widget->size()));
}

// The smallest per-channel distance between `colour` and any pixel of the logical rectangle.
int closestIn(const QImage& image, const QRectF& logical, QColor colour) {
    int best = 255;
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5) {
            const QColor p = RH::pixel(image, {x, y});
            best = std::min(best,
                            std::max({std::abs(p.red() - colour.red()), std::abs(p.green() - colour.green()),
                                      std::abs(p.blue() - colour.blue())}));
        }
    return best;
}

int distance(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

TEST_F(LiveDashboard, DemoPopoverShowsTheRealCardsInOrder) {
    open(true);
    ASSERT_EQ(popover->screen(), PopoverScreen::main);
    const bool remembered = !state->otherAccounts().empty();
    QStringList expected{"Agents", "Codex", "Claude Code"};
    if (remembered)
        expected << "Remembered accounts";
    // The forecast section follows, on the most urgent window.
    expected << "Claude Code 5-hour range";
    // Then the what-ifs of the same window and the advice.
    EXPECT_EQ(shown<ScenarioCard>().size(), 1u);
    expected << advice();
    EXPECT_FALSE(advice().isEmpty()) << "demo mode has advice";
    EXPECT_EQ(cardTitles(), expected);
    EXPECT_EQ(shown<OtherAccountsCard>().size(), remembered ? 1u : 0u)
        << "the section shows exactly when the state remembers an account";
    EXPECT_EQ(popover->footer()->model()->status->text, "Demo data");

    const auto summaries = shown<ProviderSummaryCard>();
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0]->model().header.reading->label.text, "demo · live");
    AgentsCard* agents = shown<AgentsCard>().at(0);
    ASSERT_EQ(agents->activityMarks().size(), 2u);
    EXPECT_TRUE(agents->activityMarks()[0]->isAnimating()) << "demo Codex: 3 running";

    settleBars();
    tide = Seconds(101.7); // part-way through the tide's sweep
    RH::renderAndCheck(*popover, kGroup, "popover_demo_cards", [&](const QImage& image) {
        const QRectF agentsArea = geometryIn(agents, popover.get());
        EXPECT_EQ(agentsArea.top(), geometryIn(popover->scroll(), popover.get()).top() + 14)
            << "the agents card leads the dashboard";
        EXPECT_LT(closestIn(image, agentsArea, qColour(Palette::safeText)), 40) << "Claude's Finished";
        // Each quota card's first bar: the used share filled, the rest the bare track.
        for (ProviderSummaryCard* card : summaries) {
            const UsageBar* bar = card->findChild<UsageBar*>();
            ASSERT_NE(bar, nullptr);
            const QRectF area = geometryIn(bar, popover.get());
            const double used = card->model().elements.front().row->barUsed / 100;
            ASSERT_GT(used, 0.1);
            ASSERT_LT(used, 0.9);
            const QColor filled =
                RH::pixel(image, {area.left() + area.width() * used / 2, area.center().y()});
            const QColor track = RH::pixel(image, {area.right() - 3, area.center().y()});
            EXPECT_GT(distance(filled, track), 40) << card->model().header.name;
        }
        EXPECT_GT(distance(RH::pixel(image, {230, geometryIn(summaries[1], popover.get()).top() - 5}),
                           RH::pixel(image, {230, geometryIn(summaries[1], popover.get()).top() + 5})),
                  3)
            << "the Claude card's surface stands out from the popover between the cards";
    });
}

TEST_F(LiveDashboard, CardsFollowTheStateInPlaceAndKeepTheScrollPosition) {
    Theme::setPopoverHeight(300);
    open(true);
    const auto before = shown<ProviderSummaryCard>();
    ASSERT_EQ(before.size(), 2u);
    AgentsCard* agents = shown<AgentsCard>().at(0);
    GlassScroll* scroll = popover->scroll();
    scroll->setOffset(120);
    ASSERT_EQ(scroll->offset(), 120) << "the content is taller than the popover";

    settleBars();
    const double wasShown = before[0]->findChild<UsageBar*>()->shown();
    const auto widgets = before[0]->findChildren<QWidget*>();

    // A setting the cards show publishes; the same cards take the new wording on the next turn.
    state->updateSettings([](AppSettings& s) { s.showRemaining = !s.showRemaining; });
    QApplication::processEvents();
    EXPECT_EQ(shown<ProviderSummaryCard>(), before);
    EXPECT_EQ(shown<AgentsCard>().at(0), agents);
    const auto& row = *before[0]->model().elements.front().row;
    EXPECT_EQ(row.word, state->settings().showRemaining ? "left" : "used");
    EXPECT_EQ(scroll->offset(), 120);
    // The card keeps every widget, so a screen reader keeps its place: the row's node is renamed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(before[0]->findChildren<QWidget*>(), widgets);
    const QString rowName = QString::fromStdString(row.label + ", " + row.percent + " " + row.word);
    EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(), [&](QWidget* widget) {
        return widget->accessibleName().startsWith(rowName);
    })) << rowName.toStdString();
    // The bar moves from where it stood towards the new share instead of growing from empty again.
    UsageBar* bar = before[0]->findChild<UsageBar*>();
    ASSERT_NE(std::abs(row.barUsed - wasShown), 0.0);
    EXPECT_GE(bar->shown(), std::min(wasShown, row.barUsed) - 1);
    EXPECT_LE(bar->shown(), std::max(wasShown, row.barUsed) + 1);
    bar->settle();
    EXPECT_EQ(bar->shown(), row.barUsed);
}

TEST_F(LiveDashboard, APlanChangeKeepsTheCardsThatStay) {
    open(true);
    const auto both = shown<ProviderSummaryCard>();
    ASSERT_EQ(both.size(), 2u);
    AgentsCard* agents = shown<AgentsCard>().at(0);
    QPointer<ProviderSummaryCard> claude = both[1];

    state->updateSettings([](AppSettings& s) { s.hiddenDashboardProviders = {DisplayProvider::claude}; });
    QApplication::processEvents();
    EXPECT_EQ(shown<ProviderSummaryCard>(), std::vector{both[0]});
    EXPECT_EQ(shown<AgentsCard>().at(0), agents);
    EXPECT_TRUE(claude.isNull()) << "a card that left the plan is gone";

    // Claude's forecasts come back with the refresh the change starts.
    state->updateSettings([](AppSettings& s) { s.hiddenDashboardProviders.clear(); });
    harness.settle();
    QApplication::processEvents();
    const auto again = shown<ProviderSummaryCard>();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], both[0]);
    // The refresh also publishes demo mode's remembered account, whose card follows Claude's.
    EXPECT_EQ(cardTitles(), (QStringList{"Agents", "Codex", "Claude Code", "Remembered accounts",
                                         "Claude Code 5-hour range"} +
                             advice()))
        << "in plan order again";
}

TEST_F(LiveDashboard, ActivityChangesUpdateTheAgentsCardInPlace) {
    open(false, [](AppSettings& s) {
        s.enabledProviders = {Provider::codex, Provider::claude, Provider::grok};
    });
    // Nothing read: the agents card stands above the empty state.
    AgentsCard* agents = shown<AgentsCard>().at(0);
    ASSERT_NE(popover->dashboard()->emptyState(), nullptr);
    ASSERT_EQ(agents->activityMarks().size(), 2u);
    ProviderActivityMark* claude = agents->activityMarks()[1];
    EXPECT_FALSE(claude->isAnimating());

    activity = {.claudeState = ToolActivity::working, .claudeActive = 1};
    stateSignals->setActivity(activity);
    stateSignals->setActivity(activity); // a burst is one update
    QApplication::processEvents();
    ASSERT_EQ(shown<AgentsCard>().at(0), agents);
    EXPECT_EQ(agents->activityMarks()[1], claude) << "the mark and its tide stay";
    EXPECT_TRUE(claude->isAnimating());
    EXPECT_EQ(agents->model().rows[1].status, "Running");
    EXPECT_EQ(agents->model().rows[2].status, "Quota only");

    activity.claudeActive = 3;
    stateSignals->setActivity(activity);
    QApplication::processEvents();
    EXPECT_EQ(agents->activityMarks()[1], claude);
    EXPECT_EQ(agents->model().rows[1].status, "3 running");
    EXPECT_TRUE(claude->isAnimating());

    // Codex's help, made before the card was placed (its text has not changed since), opens above the
    // popover beside its row.
    auto* help = agents->findChildren<QuickHelp*>().at(0);
    ASSERT_EQ(help->parent(), agents->activityMarks()[0]->parentWidget());
    help->showNow();
    ASSERT_EQ(help->bubble()->parentWidget(), popover.get());
    const QRectF codexRow = geometryIn(agents->activityMarks()[0]->parentWidget(), popover.get());
    const QRectF bubble = geometryIn(help->bubble(), popover.get());
    EXPECT_NEAR(bubble.center().y(), codexRow.center().y(), 1);
    EXPECT_GT(bubble.left(), codexRow.left());
    help->hoverChanged(false);

    RH::renderAndCheck(*popover, kGroup, "popover_claude_working", [&](const QImage& image) {
        // The Grok mark's blue-grey comes within 40 of the light green.
        EXPECT_GT(closestIn(image, geometryIn(agents, popover.get()), qColour(Palette::safeText)), 25)
            << "nothing finished";
    });

    // Switching the card off in the settings takes it away with the plan.
    state->updateSettings([](AppSettings& s) { s.showAgentsInApp = false; });
    QApplication::processEvents();
    EXPECT_TRUE(shown<AgentsCard>().empty());
}

TEST_F(LiveDashboard, FollowsTheMonitorBesideItsEarlierListener) {
    open(false);
    ActivityMonitor monitor(harness.home.path() / "activity", harness.home.path(), harness.loop);
    int earlier = 0;
    auto listening = monitor.addChangeListener([&](const AgentActivity&) { ++earlier; });
    auto followedSignals = std::make_unique<StateSignals>(*state);
    followedSignals->follow(monitor);
    auto followed =
        std::make_unique<DashboardCards>(*followedSignals, DashboardCards::Context{"UTC", false, {}});
    int updates = 0;
    QObject::connect(followed.get(), &DashboardCards::changed, [&] { ++updates; });

    // Claude at work: a fresh "working" record when the monitor starts.
    harness.home.write("activity/claude.json", R"({"state":"working","ts":)" +
                                                   std::to_string(toUnixSeconds(harness.loop.now())) + "}");
    monitor.start();
    ASSERT_EQ(monitor.claudeState(), ToolActivity::working);
    QApplication::processEvents();
    EXPECT_EQ(earlier, 1);
    EXPECT_EQ(updates, 1);

    followed.reset();
    followedSignals.reset();
    monitor.stop(); // back to idle: the listener before still hears it; the cards are gone
    EXPECT_EQ(earlier, 2);
}

TEST_F(LiveDashboard, AntigravityTakesItsProviderSlot) {
    open(false, [](AppSettings& s) {
        s.showAntigravityUsage = true;
        s.activityOrbEnabled = false;
    });
    const auto antigravity = shown<AntigravityUsageCard>();
    ASSERT_EQ(antigravity.size(), 1u);
    QStringList texts;
    for (auto* label : antigravity[0]->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Google Antigravity"));
    EXPECT_TRUE(texts.contains("Checking quota…")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(shown<ProviderSummaryCard>().empty()) << "nothing read for Codex or Claude";

    // An unchanged reading keeps the card; a publish that changes nothing it shows does not remake it.
    state->updateSettings([](AppSettings& s) { s.forecastBasis = ForecastBasis::last6h; });
    QApplication::processEvents();
    EXPECT_EQ(shown<AntigravityUsageCard>(), antigravity);
}

TEST(CardSlot, TakesNoRoomWhileEmptyAndSwapsCardsInOneTurn) {
    RH::pinFonts();
    auto stage = RH::makeStage({200, 200});
    QWidget* shownCard = nullptr;
    int made = 0;
    auto* slot = new CardSlot([&](QWidget* current) -> QWidget* {
        if (!shownCard)
            return nullptr;
        return current && current->property("made").toInt() == made ? current : shownCard;
    });
    EXPECT_TRUE(slot->isHidden());
    slot->setParent(stage.get());
    stage->show();
    EXPECT_FALSE(slot->isVisible()) << "an empty slot stays hidden once placed";

    shownCard = new QLabel("one");
    shownCard->setProperty("made", ++made);
    slot->refresh();
    EXPECT_TRUE(slot->isVisible());
    EXPECT_EQ(slot->card(), shownCard);
    QPointer<QWidget> first = shownCard;

    shownCard = new QLabel("two");
    shownCard->setProperty("made", ++made);
    slot->refresh();
    EXPECT_EQ(slot->card(), shownCard);
    EXPECT_TRUE(shownCard->isVisible());
    EXPECT_FALSE(first->isVisible()) << "the old card leaves in the same turn";
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    shownCard = nullptr;
    slot->refresh();
    EXPECT_FALSE(slot->isVisible());
    EXPECT_EQ(slot->card(), nullptr);
}

TEST_F(LiveDashboard, WholeDemoDashboardWithLocalHistoryShowsEverySectionInOrder) {
    // Claude Code transcripts over the last 14 days, heavier this week; none two days ago.
    harness.home.write(".claude/projects/p/s.jsonl", lumetra::testing::claudeTwoWeeks(harness.loop.now()));
    Theme::setPopoverHeight(2600); // tall enough for every section
    open(true);
    // Demo mode scans nothing on its own; the scan here stands in for the one a real launch makes.
    // (The harness's own settling scans no provider, so it comes first.)
    harness.settle();
    state->usageHistory()->refreshSync({Provider::claude});
    state->refresh();
    while (harness.compute.pending()) {
        harness.compute.runAll();
        harness.loop.runPending();
    }
    QApplication::processEvents();

    const auto daily = shown<DailyUsageCard>();
    ASSERT_EQ(daily.size(), 1u) << "the Claude history shows the daily-usage card";
    const DailyUsageRow* claude = nullptr;
    for (const auto& row : daily[0]->model().rows)
        if (row.name == "Claude Code" && !row.noHistory)
            claude = &row;
    ASSERT_NE(claude, nullptr);
    ASSERT_EQ(claude->columns.size(), 7u);
    // Demo mode draws its fixed series; today's column is the last, in the full accent.
    EXPECT_EQ(claude->columns.back().barColour, Palette::accent);
    EXPECT_EQ(claude->average.rfind("avg ", 0), 0u);
    EXPECT_EQ(shown<TrendsCard>().size(), 1u);

    // The sections top to bottom in the dashboard's order.
    std::vector<QWidget*> order{shown<ForecastCard>().at(0), shown<ScenarioCard>().at(0),
                                shown<RecommendationsCard>().at(0), shown<TrendsCard>().at(0), daily[0]};
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(geometryIn(order[i - 1], popover.get()).top(), geometryIn(order[i], popover.get()).top())
            << i;
    settleBars();
    RH::expectWrappedTextsFit(popover->dashboard());
    RH::renderAndCheck(*popover, kGroup, "popover_demo_whole_history", [&](const QImage& image) {
        EXPECT_LT(closestIn(image, geometryIn(daily[0], popover.get()), qColour(Palette::accent)), 20)
            << "today's bar";
    });
}

TEST_F(LiveDashboard, WholeDemoDashboard) {
    Theme::setPopoverHeight(2200);
    open(true);
    EXPECT_TRUE(shown<DailyUsageCard>().empty()) << "no local history: no daily-usage card";
    EXPECT_TRUE(shown<TrendsCard>().empty());
    settleBars();
    RH::expectWrappedTextsFit(popover->dashboard());
    RH::renderAndCheck(*popover, kGroup, "popover_demo_whole", [&](const QImage& image) {
        EXPECT_LT(closestIn(image, geometryIn(shown<ScenarioCard>().at(0), popover.get()),
                            qColour(Palette::safeText)),
                  40);
    });
}

// A live Claude Code home: two weeks of transcripts and two days of seven-day readings in the journal, no
// demo data. Its cards lay out to their texts as the demo's do.
TEST_F(LiveDashboard, LiveClaudeHistoryDashboard) {
    const Date now = harness.loop.now();
    harness.home.write(".claude/projects/p/s.jsonl", lumetra::testing::claudeTwoWeeks(now));
    SnapshotStore((harness.home.dataFolder() / "snapshots.ndjson").string())
        .append(lumetra::testing::claudeWeekReadings(now));
    Theme::setPopoverHeight(2200);
    open(false, [](AppSettings& s) { s.enabledProviders = {Provider::claude}; });
    state->usageHistory()->refreshSync({Provider::claude});
    state->refresh();
    harness.settleIdle();
    QApplication::processEvents();

    ASSERT_EQ(shown<ForecastCard>().size(), 1u) << cardTitles().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown<DailyUsageCard>().size(), 1u);
    settleBars();
    RH::expectWrappedTextsFit(popover->dashboard());
    RH::renderAndCheck(*popover, kGroup, "popover_live_claude_history", [&](const QImage& image) {
        EXPECT_LT(closestIn(image, geometryIn(shown<DailyUsageCard>().at(0), popover.get()),
                            qColour(Palette::accent)),
                  20)
            << "today's bar";
    });
}
