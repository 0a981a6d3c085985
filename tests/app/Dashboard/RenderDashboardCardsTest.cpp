/*
 * Renders the agents, Antigravity and other-accounts cards and checks their pixels under the
 * "cards" group. Each test builds a model with a presenter, places the card with `stageFor` and
 * runs pixel checks inside `renderAndCheck`. `closestTo` turns each colour check into a distance:
 * below a threshold means the colour is drawn, above it means it is absent. The agents card reads
 * time through a lambda over a local `now`, so a test moves its clock by assigning `now` after the
 * card is built.
 */
#include "app/Dashboard/AgentsCard.h"
#include "app/Dashboard/AntigravityUsageCard.h"
#include "app/Dashboard/OtherAccountsCard.h"
#include "app/Kit/DepletionBar.h"
#include "app/Kit/ProviderActivityMark.h"
#include "app/Kit/QtColour.h"
#include "app/support/RenderHarness.h"
#include "core/App/RememberedAccountTracking.h"
#include "core/Presenters/AgentsCardPresenter.h"
#include "core/Presenters/AntigravityCardPresenter.h"
#include "core/Presenters/OtherAccountsCardPresenter.h"
#include "core/Presenters/Palette.h"
#include "support/Contrast.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace lumetra;
using namespace std::chrono_literals;
namespace RH = lumetra::RenderHarness;

namespace {

const QString kGroup = "cards";
constexpr int kCardWidth = 300;
constexpr int kMargin = 10;
// The header's height in logical pixels; the Antigravity test crops it off after scaling by the
// image's device pixel ratio.
constexpr double kHeaderBottom = 55;

class RenderDashboardCards : public ::testing::Test {
protected:
    void SetUp() override { RH::pinFonts(); }
};

// Places the card on a stage fitted to its height.
std::unique_ptr<QWidget> stageFor(QWidget* card) {
    card->setFixedWidth(kCardWidth);
    // There is no `adjustSize` step here: the height comes straight from `heightForWidth`, or from
    // the size hint.
    const int height =
        card->hasHeightForWidth() ? card->heightForWidth(kCardWidth) : card->sizeHint().height();
    auto stage = RH::makeStage({kCardWidth + 2 * kMargin, height + 2 * kMargin});
    card->setParent(stage.get());
    card->setGeometry(kMargin, kMargin, kCardWidth, height);
    return stage;
}

// The smallest per-channel distance between `colour` and any pixel of the image: text or a symbol drawn in
// an opaque colour has at least one pixel close to it.
int closestTo(const QImage& image, QColor colour) {
    // 255 is the largest possible channel difference, so an empty image returns it.
    int best = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The pixel's distance is its worst channel, and the result is the best of those over
            // all pixels.
            best = std::min(best,
                            std::max({std::abs(p.red() - colour.red()), std::abs(p.green() - colour.green()),
                                      std::abs(p.blue() - colour.blue())}));
        }
    return best;
}

AppSettings agentSettings() {
    AppSettings settings;
    settings.activityOrbEnabled = true;
    // Three providers are enabled, but the demo test asserts only two activity marks.
    settings.enabledProviders = {Provider::codex, Provider::claude, Provider::grok};
    return settings;
}

} // namespace

TEST_F(RenderDashboardCards, AgentsInDemoMode) {
    AppSettings settings = agentSettings();
    settings.demoMode = true;
    const auto model = AgentsCardPresenter::present(settings, {}, false);
    ASSERT_TRUE(model);
    Seconds now(100);
    // The lambda holds `now` by reference. `stage`, declared later, is destroyed first and takes
    // the card with it, so the clock never outlives `now`.
    auto* card = new AgentsCard(*model, [&] { return now; });
    auto stage = stageFor(card);
    // Part-way through the tide's sweep.
    now = Seconds(101.7);
    ASSERT_EQ(card->activityMarks().size(), 2u);
    EXPECT_TRUE(card->activityMarks()[0]->isAnimating());  // Codex, 3 running
    EXPECT_FALSE(card->activityMarks()[1]->isAnimating()); // Claude, finished
    RH::renderAndCheck(*stage, kGroup, "agents_demo", [&](const QImage& image) {
        EXPECT_LT(closestTo(image, qColour(Palette::safeText)), 40) << "Claude's Finished";
    });
}

TEST_F(RenderDashboardCards, AgentsWithOneClaudeWorking) {
    // Only Claude is working, with one active agent; Codex's mark stays still.
    const AgentActivity activity{.claudeState = ToolActivity::working, .claudeActive = 1};
    // Both motion settings are rendered. With reduced motion Claude's mark does not animate, and
    // each setting saves its own image.
    for (bool reduceMotion : {false, true}) {
        const auto model = AgentsCardPresenter::present(agentSettings(), activity, reduceMotion);
        ASSERT_TRUE(model);
        Seconds now(100);
        auto* card = new AgentsCard(*model, [&] { return now; });
        auto stage = stageFor(card);
        now = Seconds(101.7);
        EXPECT_FALSE(card->activityMarks()[0]->isAnimating());
        EXPECT_EQ(card->activityMarks()[1]->isAnimating(), !reduceMotion);
        RH::renderAndCheck(
            *stage, kGroup, reduceMotion ? "agents_claude_working_still" : "agents_claude_working",
            [&](const QImage& image) {
                // The Grok mark's blue-grey comes within 40 of the light green.
                EXPECT_GT(closestTo(image, qColour(Palette::safeText)), 25) << "nothing finished";
            });
    }
}

TEST_F(RenderDashboardCards, AntigravityStates) {
    const Date now = RH::fixedNow();
    const auto loading =
        AntigravityCardPresenter::present(AntigravityUsage::loading(), true, std::nullopt, now);
    const auto unavailable = AntigravityCardPresenter::present(
        AntigravityUsage::unavailable("Antigravity CLI not found. Install it to see your quota here."), true,
        std::string("5m ago"), now);
    using Bucket = AntigravityUsage::Bucket;
    const auto current = AntigravityCardPresenter::present(
        AntigravityUsage::current({
            {"Gemini Pro",
             {{Bucket::Window::fiveHour, 0, now + 2h}, {Bucket::Window::weekly, 0.425, now + 72h}}},
            {"Claude and GPT models",
             {{Bucket::Window::fiveHour, 0.8, now - 1h}, {Bucket::Window::weekly, 1, {}}}},
            {"Gemini Flash",
             {{Bucket::Window::fiveHour, 1, now - 1h}, {Bucket::Window::weekly, 1, now - 1h}}},
        }),
        true, std::string("live"), now);

    // Order matters: heights[0] is loading and heights[1] is unavailable in the comparison below.
    const std::pair<const char*, const AntigravityCardModel*> cases[] = {
        {"antigravity_loading", &loading},
        {"antigravity_unavailable", &unavailable},
        {"antigravity_current", &current}};
    std::vector<int> heights;
    for (const auto& [name, model] : cases) {
        auto* card = new AntigravityUsageCard(*model, true);
        auto stage = stageFor(card);
        // Sentences of small light text on the card: their antialiasing differs a little more between scales.
        RH::renderAndCheck(
            *stage, kGroup, name,
            [&](const QImage& image) {
                const int limit =
                    closestTo(image, qColour(AntigravityCardPresenter::kLimitReachedSymbolColour));
                // Below the header, whose mark has the bars' tint.
                const QImage content =
                    image.copy(0, int(kHeaderBottom * image.devicePixelRatio()), image.width(),
                               image.height() - int(kHeaderBottom * image.devicePixelRatio()));
                const int bar = closestTo(content, qColour(AntigravityCardPresenter::kBarColour));
                if (model == &current) {
                    EXPECT_LT(limit, 40) << "the limit warning";
                    EXPECT_LT(bar, 20) << "the bucket bars";
                } else {
                    // Neither the loading nor the unavailable state draws any bucket bar.
                    EXPECT_GT(bar, 20) << name;
                }
            },
            3.0);
        // Read after rendering, from the height `stageFor` set.
        heights.push_back(card->height());
    }
    // Both show the header and one sentence; the long message wraps onto more lines instead of being cut.
    EXPECT_GT(heights[1], heights[0]);
}

TEST_F(RenderDashboardCards, OtherAccountInDemoMode) {
    const Date now = RH::fixedNow();
    const auto model = OtherAccountsCardPresenter::present({RememberedAccountTracking::demoAccount(now)},
                                                           {DisplayProvider::claude}, now);
    ASSERT_TRUE(model);
    auto* card = new OtherAccountsCard(*model);
    auto stage = stageFor(card);
    // The five-hour window at 100 % and the seven-day window at 0 %.
    const auto bars = card->findChildren<DepletionBar*>();
    // The five-hour window comes first, then the seven-day window.
    ASSERT_EQ(bars.size(), 2);
    const auto onStage = [&](const QWidget* bar) {
        return QRectF(bar->mapTo(stage.get(), QPoint(0, 0)), QSizeF(bar->size()));
    };
    RH::renderAndCheck(*stage, kGroup, "other_account_demo", [&](const QImage& image) {
        const QRectF full = onStage(bars[0]), empty = onStage(bars[1]);
        // A used-up window is filled end to end with the deep red, which stands out from its card and from
        // an empty track; not with the pale pink of the limited text (#F7BDC2).
        const QPointF middle = full.center();
        // An `ASSERT` inside the lambda returns only from the lambda, skipping the checks after it
        // for this image.
        ASSERT_TRUE(RH::pixelNear(image, middle, qColour(Palette::limitedFill), 3));
        EXPECT_TRUE(RH::pixelNear(image, {full.right() - 6, middle.y()}, qColour(Palette::limitedFill), 3));
        const QColor fill = RH::pixel(image, middle);
        EXPECT_GT(fill.hsvSaturationF(), 0.5);
        EXPECT_GT(
            lumetra::testing::colourDifference(RH::colourOf(fill), RH::colourOf(QColor(0xF7, 0xBD, 0xC2))),
            30);
        // Three pixels above the bar, on the card itself.
        const QColor card = RH::pixel(image, {middle.x(), full.top() - 3});
        const QColor track = RH::pixel(image, empty.center());
        // The fill needs a contrast ratio of at least 3 against both the card and the empty track.
        EXPECT_GE(lumetra::testing::contrastRatio(RH::colourOf(fill), RH::colourOf(card)), 3.0);
        EXPECT_GE(lumetra::testing::contrastRatio(RH::colourOf(fill), RH::colourOf(track)), 3.0);
        // Its "100%" keeps the readable tint.
        EXPECT_LT(closestTo(image, qColour(Palette::limitedText)), 20) << "the 100% in the limited tint";
    });
}
