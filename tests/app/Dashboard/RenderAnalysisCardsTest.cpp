/*
 * Renders the dashboard's analysis cards (scenarios, recommendations, extra usage, trends and
 * daily usage) and checks both their pixels and what a screen reader reads. Each test asks a
 * presenter for a model, builds the card from it and places it on a stage with `stageFor`. It then
 * calls `renderAndCheck` under the "analysis" group with a lambda of pixel checks, and afterwards
 * inspects the widget tree. `history()` is the shared input for the trends and daily usage cards.
 * The fixture pins the harness fonts before every test, so they are set before any card is built
 * or measured.
 */
#include "app/Dashboard/DailyUsageCard.h"
#include "app/Dashboard/ExtraUsageCard.h"
#include "app/Dashboard/RecommendationsCard.h"
#include "app/Dashboard/ScenarioCard.h"
#include "app/Dashboard/TrendsCard.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/RoundedBar.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Every `renderAndCheck` call in this file passes this as its image group.
const QString kGroup = QStringLiteral("analysis");
constexpr int kCardWidth = 320;
constexpr int kMargin = 10;
// Cards of small text laid out to their lines: little empty room, so the antialiasing of the text weighs
// more in the difference between the two scales.
constexpr double kDenseText = 3.0;

class RenderAnalysisCards : public ::testing::Test {
protected:
    void SetUp() override { RH::pinFonts(); }
};

// Fixes the card's width and takes its height from `heightForWidth` when the card supports it,
// else from its size hint. The stage is the card plus `kMargin` on every side: a 320-wide card
// gets a stage 340 wide and its height plus 20 tall. Reparenting hands the card to the stage, so
// the raw `new` in each test is freed with the returned stage.
std::unique_ptr<QWidget> stageFor(QWidget* card, int width = kCardWidth) {
    card->setFixedWidth(width);
    // Lays the card out at its fixed width before its height is asked for.
    card->adjustSize();
    const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    auto stage = RH::makeStage({width + 2 * kMargin, height + 2 * kMargin});
    card->setParent(stage.get());
    card->setGeometry(kMargin, kMargin, width, height);
    return stage;
}

// Whether some pixel lies within `tolerance` of `colour` in every channel.
bool shows(const QImage& image, QColor colour, int tolerance = 12) {
    // Scans row by row and stops at the first match; an empty image gives false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance &&
                std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// The names of the widgets a screen reader reads as one, in tree order.
QStringList readNames(QWidget* root) {
    QStringList names;
    // `findChildren` walks all descendants, not only direct children. Widgets with no accessible
    // interface or an empty name are skipped, and repeated names are kept.
    for (auto* child : root->findChildren<QWidget*>())
        if (auto* node = QAccessible::queryAccessibleInterface(child);
            node && !node->text(QAccessible::Name).isEmpty())
            names << node->text(QAccessible::Name);
    return names;
}

// Three providers appear on the dashboard but only Codex and Claude have history, so Antigravity
// has no figures; the trends test expects "No local history" for it.
HistoryCardsInput history() {
    HistoryCardsInput input;
    input.dashboardProviders = {DisplayProvider::codex, DisplayProvider::claude,
                                DisplayProvider::antigravity};
    input.historyProviders = {Provider::codex, Provider::claude};
    // The third day is zero for both providers, and the fourth is each provider's busiest:
    // 2,100,000 for Codex, and Claude's lone token.
    const std::int64_t codexDays[] = {820'000, 1'400'000, 0, 2'100'000, 640'000, 1'900'000, 1'200'000};
    const std::int64_t claudeDays[] = {0, 0, 0, 1, 0, 0, 0};
    HistoryCardsInput::ProviderFigures codex, claude;
    for (int i = 0; i < 7; ++i) {
        // A one-digit day suffix only holds for i + 1 up to 9; seven days stay within it.
        const std::string day = "2025-03-0" + std::to_string(i + 1);
        codex.days.push_back({day, codexDays[i]});
        claude.days.push_back({day, claudeDays[i]});
    }
    codex.averageDailyTokens = 1'343'000;
    codex.spendThisWeek = "$42.10";
    codex.trend =
        HistoryLabels::weekTrend(std::vector<std::int64_t>{5'000'000, 6'100'000, 7'200'000, 8'060'000});
    claude.averageDailyTokens = 1;
    claude.spendThisWeek = "$0.00";
    claude.trend = HistoryLabels::weekTrend(std::vector<std::int64_t>{0, 0, 0, 1});
    input.figures = {{Provider::codex, codex}, {Provider::claude, claude}};
    input.showSpendTracking = true;
    input.spendToday = "$6.20";
    input.spendLast30Days = "$181.40";
    input.peakWindow = "14:00\u201318:00";
    return input;
}

} // namespace

TEST_F(RenderAnalysisCards, Scenarios) {
    ForecastResult baseline;
    // The baseline projects 80 used at a reset 48 hours after the harness's fixed time.
    baseline.windowKind = WindowKind::sevenDay;
    baseline.projectedUsedAtReset = 80;
    baseline.resetAt = addSeconds(RH::fixedNow(), 48 * 3600);
    auto scenario = [](std::string title, double projected, std::string evidence) {
        ScenarioResult result;
        result.title = std::move(title);
        result.projectedUsedAtReset = projected;
        result.evidenceLabel = std::move(evidence);
        return result;
    };
    // 82.5 leaves 17.5, read as "18% left at reset", and is 2.5 above the baseline, the "2.5 pts
    // less left". The expected tile name starts "Extra-high effort", not with this title.
    ScenarioResult high = scenario("Effort high", 82.5, "Based on 6 days");
    high.effortTier = "xhigh";
    // Projecting exactly 100 is the case checked in the watch colour as "At limit at reset".
    ScenarioResult fast = scenario("Fast Mode on", 100, "Based on 6 days");
    ScenarioResult runs = scenario("Fast Mode, high effort", 140, "Based on 2 days");
    // Running out 40 hours from now, before the 48-hour reset, gives the run-out timing checked in
    // the risky colour.
    runs.runOutAt = addSeconds(RH::fixedNow(), 40 * 3600);
    const auto model =
        ScenarioCardPresenter::present({baseline, {high, fast, runs}, true, RH::fixedNow(), "UTC"});
    ASSERT_TRUE(model);
    auto* card = new ScenarioCard(*model);
    auto stage = stageFor(card, 400);
    // The first tile, found by what a screen reader reads of it.
    QWidget* tile = nullptr;
    for (auto* child : card->findChildren<QWidget*>())
        if (child->accessibleName().startsWith(QStringLiteral("Extra-high effort")))
            tile = child;
    ASSERT_NE(tile, nullptr);
    // Renders once so the layout is in place before the tile's position on the stage is read.
    RH::render(*stage, 1);
    const QRectF area(QPointF(tile->mapTo(stage.get(), QPoint())), QSizeF(tile->size()));
    // The kit's glass surface, untinted: the material and its white wash, the gloss over the upper half
    // and the thin white edge inside the shape.
    const QColor body =
        RH::over(RgbaColour::white(1, 0.07), RH::over(Palette::regularMaterial, RH::backdrop()));
    RH::renderAndCheck(
        *stage, kGroup, QStringLiteral("scenarios"),
        [&](const QImage& image) {
            EXPECT_TRUE(shows(image, qColour(Palette::safeText), 40)) << "Within limit";
            EXPECT_TRUE(shows(image, qColour(Palette::watchText), 40)) << "At limit at reset";
            EXPECT_TRUE(shows(image, qColour(Palette::riskyText), 40)) << "the run-out timing";
            EXPECT_TRUE(RH::pixelNear(image, {area.right() - 8, area.bottom() - 4}, body, 4)) << "lower half";
            // The gloss fades linearly from 0.12 at the top to nothing at mid-height. In a tile 90
            // tall, 4.5 down gives 0.12 × (1 − 4.5 / 45) = 0.108.
            const double down = 4.5;
            EXPECT_TRUE(RH::pixelNear(
                image, {area.right() - 12, area.top() + 4},
                RH::over(RgbaColour::white(1, 0.12 * (1 - down / (area.height() / 2))), body), 4))
                << "the gloss near the top";
            // The white inner edge makes the tile's left column at mid-height at least 15 redder
            // than the plain body.
            EXPECT_GT(RH::pixel(image, {area.left(), area.center().y()}).red(), body.red() + 15)
                << "the edge";
            // Corners of radius 10: the corner pixel is outside the shape.
            EXPECT_TRUE(RH::pixelNear(image, {area.left() + 0.5, area.top() + 0.5}, RH::backdrop(), 6));
        },
        kDenseText);
    // The outcome, detail and evidence texts are as tall as their lines, so the tile's spacing of 4 shows
    // as 4.
    EXPECT_GT(RH::expectWrappedTextsFit(card), 0);
    const auto names = readNames(card);
    EXPECT_TRUE(names.contains(QStringLiteral(
        "Extra-high effort, Within limit, 18% left at reset \u00B7 2.5 pts less left, Based on 6 days")))
        << names.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(RenderAnalysisCards, Recommendations) {
    // The two risky entries share their advice, and the test expects one read name joining both
    // providers; the third entry has no provider and no detail.
    const auto model = RecommendationsCardPresenter::present(
        {{Provider::codex, ForecastStatus::risky, "Codex runs out", "Ease off until the reset"},
         {Provider::claude, ForecastStatus::risky, "Claude runs out", "Ease off until the reset"},
         {std::nullopt,
          ForecastStatus::watch,
          "Spread heavy work across the week so no window runs dry.",
          {}}},
        {Provider::codex, Provider::claude}, "en_GB");
    ASSERT_TRUE(model);
    auto* card = new RecommendationsCard(*model);
    auto stage = stageFor(card);
    RH::renderAndCheck(
        *stage, kGroup, QStringLiteral("recommendations"),
        [&](const QImage& image) { EXPECT_TRUE(shows(image, qColour(Palette::textPrimary).toRgb(), 60)); },
        kDenseText);
    // One-line advice is one line tall: the entries' spacing of 7 is not widened by empty lines.
    EXPECT_GT(RH::expectWrappedTextsFit(card), 0);
    EXPECT_TRUE(readNames(card).contains(QStringLiteral("Codex and Claude Code, Ease off until the reset")));
}

TEST_F(RenderAnalysisCards, ExtraUsageInTheWatchColour) {
    // 40 of a limit of 50 is 80%, drawn in the watch colour; the limited colour must not appear at
    // all.
    const auto model = ExtraUsageCardPresenter::present(ClaudeExtraUsage{true, 40, std::nullopt, "GBP"}, 50);
    ASSERT_TRUE(model);
    auto* card = new ExtraUsageCard(*model, true);
    auto stage = stageFor(card);
    RH::renderAndCheck(*stage, kGroup, QStringLiteral("extra_usage_watch"), [&](const QImage& image) {
        EXPECT_TRUE(shows(image, qColour(Palette::watchText), 20)) << "40 of 50 in the watch colour";
        EXPECT_FALSE(shows(image, qColour(Palette::limitedText), 10));
    });
}

TEST_F(RenderAnalysisCards, ExtraUsageNoteIsAsTallAsItsLines) {
    // With a limit of 0 the model carries a note, asserted before rendering; the note is then the
    // only wrapped text checked.
    const auto model = ExtraUsageCardPresenter::present(ClaudeExtraUsage{true, 12.5, std::nullopt, "USD"}, 0);
    ASSERT_TRUE(model);
    ASSERT_FALSE(model->note.empty());
    auto* card = new ExtraUsageCard(*model, true);
    auto stage = stageFor(card);
    RH::renderAndCheck(*stage, kGroup, QStringLiteral("extra_usage_note"), [&](const QImage& image) {
        EXPECT_TRUE(shows(image, qColour(Palette::textPrimary).toRgb(), 60));
    });
    EXPECT_EQ(RH::expectWrappedTextsFit(card), 1) << "the note";
}

TEST_F(RenderAnalysisCards, Trends) {
    const auto model = TrendsCardPresenter::present(history());
    ASSERT_TRUE(model);
    auto* card = new TrendsCard(*model);
    auto stage = stageFor(card);
    RH::renderAndCheck(*stage, kGroup, QStringLiteral("trends"), [&](const QImage& image) {
        EXPECT_TRUE(shows(image, qColour(Palette::accent), 20)) << "this week's bar";
        EXPECT_TRUE(shows(image, qColour(Palette::watchText), 40)) << "+12% in the watch colour";
    });
    const auto names = readNames(card);
    EXPECT_TRUE(names.contains(QStringLiteral("Codex, 8.1M this week, +12%")) ||
                names.contains(QStringLiteral("Codex, 8M this week, +12%")))
        << names.join(QStringLiteral(" | ")).toStdString();
    // Antigravity is on the dashboard but not among the history providers.
    EXPECT_TRUE(names.contains(QStringLiteral("Google Antigravity, No local history")));
}

TEST_F(RenderAnalysisCards, DailyUsage) {
    const auto model = DailyUsageCardPresenter::present(history());
    ASSERT_TRUE(model);
    auto* card = new DailyUsageCard(*model);
    auto stage = stageFor(card);
    RH::renderAndCheck(*stage, kGroup, QStringLiteral("daily_usage"), [&](const QImage& image) {
        EXPECT_TRUE(shows(image, qColour(Palette::accent), 20)) << "today's bars";
    });
    RH::expectWrappedTextsFit(card);
    const auto names = readNames(card);
    // The count is read as "1 tokens", with no singular form.
    EXPECT_TRUE(names.contains(QStringLiteral("2025-03-04: 1 tokens")))
        << names.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("2025-03-03: no usage")));
    // Claude's one token is drawn at full height, like Codex's busiest day.
    std::vector<double> heights;
    for (auto* bar : card->findChildren<RoundedBar*>())
        heights.push_back(bar->barHeight());
    // Seven days for each of the two history providers, Codex's seven found first. Index 3 is
    // Codex's busiest day and index 10 is Claude's fourth day, each scaled to its own provider's
    // peak.
    ASSERT_EQ(heights.size(), 14u);
    EXPECT_EQ(heights[3], 36);
    EXPECT_EQ(heights[10], 36);
}
