/*
 * Renders provider summary cards from hand-built forecasts and checks their labels, usage bars,
 * header mark and header text contrast. forecast and input build a ProviderSummaryInput at the
 * harness's fixed instant. place presents that input, sizes the card for a 340-wide column on a
 * stage that is shown off screen, and settles it. The pixel helpers then read the rendered image
 * in stage coordinates.
 */
#include "app/Dashboard/ProviderReadingLabel.h"
#include "app/Dashboard/ProviderSummaryCard.h"
#include "app/Kit/ProviderCardMark.h"
#include "app/Kit/StatusPill.h"
#include "app/Kit/Theme.h"
#include "app/Kit/UsageBar.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/ProviderSummaryPresenter.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Passed with each image name to the render harness, so this file's images are grouped together.
const QString kGroup = "summary";
// The column width each card is laid out at; the stage adds 10 on each side.
constexpr int kCardWidth = 340;

class RenderProviderSummary : public ::testing::Test {
protected:
    void SetUp() override { RH::pinFonts(); }
};

// Gives a time this many seconds after the harness's fixed instant, for resets and expiry dates.
Date later(double seconds) {
    return addSeconds(RH::fixedNow(), seconds);
}

// The burn rate is fixed at 2 %/h. resetAt and timeUntilReset come from the same resetIn, so they
// always agree.
ForecastResult forecast(Provider provider, WindowKind kind, double used, double projected,
                        ForecastStatus status, double resetIn) {
    ForecastResult f;
    f.provider = provider;
    f.windowKind = kind;
    f.currentUsedPercent = used;
    f.projectedUsedAtReset = projected;
    f.burnRatePercentPerHour = 2;
    f.status = status;
    f.resetAt = later(resetIn);
    f.timeUntilReset = Seconds(resetIn);
    return f;
}

// Forecasts are keyed by window kind, so a second forecast of the same kind replaces the first.
// The defaults are live freshness, UTC and the en_GB locale; the date texts the tests expect, such
// as "7 Mar", follow from them.
ProviderSummaryInput input(Provider provider, std::vector<ForecastResult> forecasts) {
    ProviderSummaryInput in;
    in.provider = provider;
    for (auto& f : forecasts)
        in.forecasts[f.windowKind] = std::move(f);
    in.freshness = "live";
    in.now = RH::fixedNow();
    in.timeZone = "UTC";
    in.locale = "en_GB";
    return in;
}

// The stage owns the card through Qt parenting, so the card pointer is valid only while the stage
// lives.
struct Rendered {
    std::unique_ptr<QWidget> stage;
    ProviderSummaryCard* card;
};

// The stage starts 10 high and is resized once the card's height is known.
Rendered place(const ProviderSummaryInput& in) {
    auto stage = RH::makeStage({kCardWidth + 20, 10});
    auto* card = new ProviderSummaryCard(ProviderSummaryPresenter::present(in), true, stage.get());
    // As tall as the card needs at its width, as a dashboard column lays it out.
    // Cards without wrapping lines have no height for width: then their preferred height.
    const int height = std::max(card->heightForWidth(kCardWidth), card->sizeHint().height());
    card->setGeometry(10, 10, kCardWidth, height);
    stage->resize(kCardWidth + 20, height + 20);
    // The stage is shown so Qt polishes and lays it out, but it never appears on screen.
    stage->setAttribute(Qt::WA_DontShowOnScreen);
    stage->show();
    // Settled after show, once the card has its final geometry.
    card->settle();
    return {std::move(stage), card};
}

// The bar's pixel at a share of its width, in the stage's coordinates.
QPointF barPoint(const QWidget& stage, const UsageBar& bar, double share) {
    const QPoint origin = bar.mapTo(&stage, QPoint(0, 0));
    return {origin.x() + share * bar.width(), origin.y() + bar.height() / 2.0};
}

// A bar filled to `used`: its fill differs from the empty track, which looks the same everywhere past
// `beyond`.
void expectFilled(const QImage& image, const QWidget& stage, const UsageBar& bar, double used,
                  double beyond) {
    // The fill is sampled at used / 200 of the width (42 gives 0.21) and the track at 0.97. The
    // point at (beyond + 100) / 200 (71 gives 0.855) must match the track within 4, and the fill
    // must differ from the track by more than 60 summed over the channels.
    const QColor fill = RH::pixel(image, barPoint(stage, bar, used / 200));
    const QColor track = RH::pixel(image, barPoint(stage, bar, 0.97));
    EXPECT_TRUE(RH::pixelNear(image, barPoint(stage, bar, (beyond + 100) / 200), track, 4));
    EXPECT_GT(std::abs(fill.red() - track.red()) + std::abs(fill.green() - track.green()) +
                  std::abs(fill.blue() - track.blue()),
              60);
}

// An exact match over every QLabel in the card, whether visible or not.
bool hasLabel(const QWidget& root, const QString& text) {
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

// The header's mark: the cards' one mark widget, 14 square, with strokes that stand out from the card and,
// where the provider's tint is a colour, strokes in that tint.
void expectMark(const QImage& image, const QWidget& stage, const ProviderSummaryCard& card,
                DisplayProvider provider, bool tinted) {
    const auto* mark = card.findChild<ProviderCardMark*>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(14, 14));
    const QPoint origin = mark->mapTo(&stage, QPoint(0, 0));
    // The card's own colour, read 2 left of the mark at its vertical middle (7 of 14).
    const QColor cardColour = RH::pixel(image, QPointF(origin.x() - 2, origin.y() + 7));
    const QColor tint = Theme::quotaTint(provider);
    int drawn = 0;
    int inTint = 0;
    // 28 × 28 half-pixel samples. A sample counts as drawn when its summed channel difference from
    // the card is over 60, and as in tint when it is within 40 of the provider's tint.
    for (double y = 0; y < 14; y += 0.5)
        for (double x = 0; x < 14; x += 0.5) {
            const QPointF at(origin.x() + x, origin.y() + y);
            const QColor c = RH::pixel(image, at);
            if (std::abs(c.red() - cardColour.red()) + std::abs(c.green() - cardColour.green()) +
                    std::abs(c.blue() - cardColour.blue()) >
                60)
                ++drawn;
            if (RH::pixelNear(image, at, tint, 40))
                ++inTint;
        }
    EXPECT_GT(drawn, 6) << "no mark in the header";
    // The tint check is skipped for providers whose tint is not a colour.
    if (tinted) {
        EXPECT_GT(inTint, 10) << "the mark is not in the provider's tint";
    }
}

} // namespace

TEST_F(RenderProviderSummary, CodexWithBankedResets) {
    auto in = input(Provider::codex,
                    {forecast(Provider::codex, WindowKind::fiveHour, 42, 71, ForecastStatus::watch, 2 * 3600),
                     forecast(Provider::codex, WindowKind::weekly, 18, 35, ForecastStatus::safe, 4 * 86400)});
    // Two banked resets that expire 3 and 10 days after the fixed instant, which the expiry label
    // must list.
    in.resetCredits = CodexResetCredits{2, {later(3 * 86400), later(10 * 86400)}};
    auto [stage, card] = place(in);
    const auto bars = card->findChildren<UsageBar*>();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_TRUE(hasLabel(*card, "Resets banked: 2 · expires 7 Mar, 14 Mar"));
    EXPECT_TRUE(hasLabel(*card, "Approx. 71% used at reset"));
    RH::renderAndCheck(*stage, kGroup, "codex_banked_resets", [&](const QImage& image) {
        // Each bar is checked against its window's used and projected values: 42 and 71, then 18
        // and 35.
        expectFilled(image, *stage, *bars[0], 42, 71);
        expectFilled(image, *stage, *bars[1], 18, 35);
        expectMark(image, *stage, *card, DisplayProvider::codex, true);
    });
}

TEST_F(RenderProviderSummary, ClaudeWithModelWeeklyRow) {
    auto in = input(
        Provider::claude,
        {forecast(Provider::claude, WindowKind::fiveHour, 64, 92, ForecastStatus::risky, 3 * 3600),
         forecast(Provider::claude, WindowKind::sevenDay, 37, 58, ForecastStatus::safe, 5 * 86400),
         forecast(Provider::claude, WindowKind::weekly, 71, 112, ForecastStatus::limitLikely, 5 * 86400)});
    // Only the weekly forecast runs out before its reset, 3 days in.
    in.forecasts[WindowKind::weekly].runOutAt = later(3 * 86400);
    UsageSnapshot sonnet;
    sonnet.provider = Provider::claude;
    sonnet.windowKind = WindowKind::weekly;
    sonnet.limitName = "Sonnet";
    // The weekly snapshot carries the limit name that the model row shows.
    in.latestSnapshots[WindowKind::weekly] = sonnet;
    in.claudePooledAccount = true;
    in.claudePersonalTierLabel = "Max 5x";
    in.showRemaining = true;
    auto [stage, card] = place(in);
    const auto bars = card->findChildren<UsageBar*>();
    ASSERT_EQ(bars.size(), 3);
    EXPECT_TRUE(hasLabel(*card, "Sonnet"));
    EXPECT_TRUE(hasLabel(*card, "29%")); // 71 % used, shown as what is left
    // Three rows of small text that stands out strongly from the card: its antialiasing differs a little
    // more between the two scales.
    RH::renderAndCheck(
        *stage, kGroup, "claude_model_weekly",
        [&](const QImage& image) {
            // With showRemaining, the bars are checked at what is left: 100 − 64 = 36 for the
            // first bar and 100 − 71 = 29 for the third.
            expectFilled(image, *stage, *bars[0], 36, 36);
            expectFilled(image, *stage, *bars[2], 29, 29);
        },
        3.0);
}

TEST_F(RenderProviderSummary, CopilotMonthlyOnly) {
    auto in =
        input(Provider::copilot,
              {forecast(Provider::copilot, WindowKind::monthly, 40, 55, ForecastStatus::safe, 12 * 86400)});
    // An older freshness text replaces the default "live".
    in.freshness = "as of 12m ago";
    auto [stage, card] = place(in);
    const auto bars = card->findChildren<UsageBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_TRUE(hasLabel(*card, "Monthly"));
    // Copilot has no brand mark: its fallback symbol stands in the same place as the others' marks.
    RH::renderAndCheck(*stage, kGroup, "copilot_monthly", [&](const QImage& image) {
        expectFilled(image, *stage, *bars[0], 40, 55);
        expectMark(image, *stage, *card, DisplayProvider::copilot, false);
    });
}

// The header's pill and freshness line stand on the card's glass where its gloss is strongest; every
// status colour and both freshness colours stand out from it by the body-text ratio.
TEST_F(RenderProviderSummary, HeaderTextsReadOnTheGlass) {
    // Five statuses, each paired with a live or an older freshness text, so every pill colour and
    // both freshness colours are drawn.
    const std::vector<std::pair<ForecastStatus, std::string>> cases = {
        {ForecastStatus::noData, "as of 12m ago"}, {ForecastStatus::safe, "live"},
        {ForecastStatus::watch, "live"},           {ForecastStatus::risky, "as of 3h ago"},
        {ForecastStatus::limited, "live"},
    };
    for (const auto& [status, freshness] : cases) {
        // Builds one card per status with the same five-hour forecast, changing only the status
        // and the freshness text.
        SCOPED_TRACE(rawString(status) + ", " + freshness);
        auto in = input(Provider::claude,
                        {forecast(Provider::claude, WindowKind::fiveHour, 64, 92, status, 3 * 3600)});
        in.freshness = freshness;
        auto [stage, card] = place(in);
        const auto* pill = card->findChild<StatusPill*>();
        const auto* reading = card->findChild<ProviderReadingLabel*>();
        ASSERT_NE(pill, nullptr);
        ASSERT_NE(reading, nullptr);
        const auto box = [&](const QWidget* widget) {
            return QRectF(widget->mapTo(stage.get(), QPoint(0, 0)), QSizeF(widget->size()));
        };
        RH::renderAndCheck(
            *stage, kGroup, QString::fromStdString("header_" + rawString(status)), [&](const QImage& image) {
                const QRectF wash = box(pill);
                // The pill's text area is the pill inset by its padding. Its ground is read 3 in
                // from the pill's left edge at half its height.
                const QRectF text =
                    wash.adjusted(Theme::kPillHorizontalPadding, Theme::kPillVerticalPadding,
                                  -Theme::kPillHorizontalPadding, -Theme::kPillVerticalPadding);
                EXPECT_GE(RH::textContrast(image, text, wash.topLeft() + QPointF(3, wash.height() / 2)), 4.5)
                    << pill->model().text;
                const QRectF line = box(reading);
                // The freshness line's ground is read 4 past its right edge at its vertical
                // centre.
                EXPECT_GE(RH::textContrast(image, line, QPointF(line.right() + 4, line.center().y())), 4.5)
                    << reading->accessibleName().toStdString();
            });
    }
}
