#include "app/Dashboard/ProviderReadingLabel.h"
#include "app/Kit/Card.h"
#include "app/Kit/GlassBackground.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/GlassScrollThumb.h"
#include "app/Kit/GlassSelectionPill.h"
#include "app/Kit/HoverHighlight.h"
#include "app/Kit/PressableButton.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/StatusPill.h"
#include "app/Kit/Theme.h"
#include "app/Kit/UsageBar.h"
#include "app/Platform/CompositorDetection.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/GlassScrollActivity.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/StatusPillPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <vector>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

const QString kGroup = "viewkit";

class RenderViewKit : public ::testing::Test {
protected:
    void SetUp() override { RH::pinFonts(); }
};

// The smallest per-channel distance between `color` and any pixel of the logical rectangle: text drawn in
// a colour has at least one pixel close to it.
int closestTo(const QImage& image, const QRectF& logical, QColor color) {
    int best = 255;
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5) {
            const QColor p = RH::pixel(image, {x, y});
            best =
                std::min(best, std::max({std::abs(p.red() - color.red()), std::abs(p.green() - color.green()),
                                         std::abs(p.blue() - color.blue())}));
        }
    return best;
}

// A plain area in one colour, standing for content inside containers.
class Swatch final : public QWidget {
public:
    Swatch(QColor color, QWidget* parent = nullptr) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

} // namespace

TEST_F(RenderViewKit, StatusPillsAndReadingLabels) {
    auto stage = RH::makeStage({560, 70});
    std::vector<StatusPill*> pills;
    int x = 10;
    for (auto status :
         {ForecastStatus::noData, ForecastStatus::safe, ForecastStatus::watch, ForecastStatus::risky,
          ForecastStatus::limitLikely, ForecastStatus::limited, ForecastStatus::unknown}) {
        auto* pill = new StatusPill(StatusPillPresenter::pill(status), stage.get());
        pill->move(x, 10);
        pill->resize(pill->sizeHint());
        x += pill->width() + 6;
        pills.push_back(pill);
    }
    auto* live =
        new ProviderReadingLabel(StatusPillPresenter::readingLabel("live", "Claude API"), stage.get());
    live->setGeometry(QRect(QPoint(10, 40), live->sizeHint()));
    auto* aged =
        new ProviderReadingLabel(StatusPillPresenter::readingLabel("5m ago", "journal"), stage.get());
    aged->setGeometry(QRect(QPoint(200, 40), aged->sizeHint()));

    RH::renderAndCheck(*stage, kGroup, "status_pills", [&](const QImage& image) {
        for (auto* pill : pills) {
            SCOPED_TRACE(pill->model().text);
            const QRectF box = pill->geometry();
            // The wash, left of the text, and the word in the full colour.
            EXPECT_TRUE(RH::pixelNear(
                image, {box.left() + 3, box.center().y()},
                RH::over(pill->model().wash.withOpacity(Theme::kPillWashOpacity), RH::backdrop())));
            EXPECT_LT(closestTo(image, box, RH::over(pill->model().color, RH::backdrop())), 40);
        }
        EXPECT_LT(closestTo(image, live->geometry(), Theme::safeText()), 60);
        EXPECT_LT(closestTo(image, aged->geometry(), RH::over(Palette::textTertiary, RH::backdrop())), 30);
        EXPECT_GT(closestTo(image, aged->geometry(), Theme::safeText()), 60);
    });
}

TEST_F(RenderViewKit, UsageBars) {
    auto stage = RH::makeStage({240, 130});
    const RgbaColour tint = Palette::safeText;
    struct Row {
        UsageBar::Values values;
        int y;
    };
    const Row rows[] = {
        {{130, std::nullopt, std::nullopt, tint, 8, true}, 10}, // full
        {{-5, std::nullopt, std::nullopt, tint, 8, true}, 30},  // empty track
        {{60, 50.0, std::nullopt, tint, 8, true}, 50},          // fill to 50, glass to 60
        {{40, 40.3, std::nullopt, tint, 8, true}, 70},          // tick only
        {{50, std::nullopt, 30.0, tint, 8, true}, 90},          // capsule with ideal marker
        {{70, std::nullopt, std::nullopt, Palette::quotaTint(DisplayProvider::claude), 9, false}, 110},
    };
    std::vector<std::pair<UsageBar*, double>> bars;
    for (const auto& row : rows) {
        auto* bar = new UsageBar(row.values, false, stage.get());
        bar->setGeometry(20, row.y, 200, int(row.values.height));
        bars.emplace_back(bar, std::clamp(row.values.used, 0.0, 100.0));
    }
    stage->setAttribute(Qt::WA_DontShowOnScreen);
    stage->show();
    for (auto [bar, target] : bars) {
        // A new bar starts empty and grows; the spring runs on the real clock, so a stalled machine may
        // already have moved it part of the way.
        EXPECT_LT(bar->shown(), std::max(1.0, 0.9 * target));
        bar->settle();
    }

    const QColor track = RH::over(RgbaColour::white(1, 0.08), RH::backdrop());
    // Colour of a capsule fill at the bar's middle row: the vertical gradient from 0.94 to 0.68.
    const QColor capsuleMiddle = RH::over(tint.withOpacity(0.94 + (0.68 - 0.94) * 4.5 / 8), track);
    RH::renderAndCheck(*stage, kGroup, "usage_bars", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {210, 14}, capsuleMiddle, 4)); // 130 % fills to the end
        EXPECT_TRUE(RH::pixelNear(image, {120, 34}, track));            // -5 % leaves the track alone

        // Rectangle fill to 50 %, glass segment from 50 to 60 %, tick on 50 %.
        const QColor fill = RH::pixel(image, {60, 54});
        EXPECT_GT(fill.green(), 170);
        const QColor segment = RH::pixel(image, {133, 55});
        EXPECT_GT(segment.green(), track.green() + 10);
        EXPECT_LT(segment.green(), fill.green() - 60);
        EXPECT_TRUE(RH::pixelNear(image, {150, 54}, track, 4));
        EXPECT_GT(RH::pixel(image, {120, 54}).red(), 170); // the white tick

        // 40.3 % projection: a tick at 100.6, then the bare track.
        EXPECT_GT(RH::pixel(image, {100.6, 74}).red(), 150);
        EXPECT_TRUE(RH::pixelNear(image, {110, 74}, track, 4));

        // Ideal-pace marker: its leading edge at 30 % (x 80), white at 0.45 over the fill.
        EXPECT_TRUE(RH::pixelNear(image, {80, 94}, RH::over(RgbaColour::white(1, 0.45), capsuleMiddle), 5));
        EXPECT_TRUE(RH::pixelNear(image, {70, 94}, capsuleMiddle, 4));
    });
}

TEST_F(RenderViewKit, CardSurface) {
    auto stage = RH::makeStage({300, 140});
    auto* card = new Card(12, stage.get());
    card->setGeometry(10, 10, 280, 120);
    card->contentLayout()->addWidget(new StatusPill(StatusPillPresenter::pill(ForecastStatus::watch)));
    card->contentLayout()->addWidget(
        new ProviderReadingLabel(StatusPillPresenter::readingLabel("live", "Claude API")));
    card->contentLayout()->addStretch();

    const QColor body =
        RH::over(RgbaColour::white(1, 0.07), RH::over(Palette::regularMaterial, RH::backdrop()));
    RH::renderAndCheck(*stage, kGroup, "card", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {5, 70}, RH::backdrop())); // outside
        EXPECT_TRUE(RH::pixelNear(image, {150, 110}, body));        // lower half: no gloss
        // Upper half: the gloss, strongest at the top edge.
        EXPECT_TRUE(
            RH::pixelNear(image, {150, 16}, RH::over(RgbaColour::white(1, 0.12 * (1 - 6.5 / 60)), body), 4));
        // The thin white edge inside the shape.
        EXPECT_GT(RH::pixel(image, {10, 70}).red(), body.red() + 15);
        // The content sits inside the padding.
        EXPECT_LT(closestTo(image, {22, 22, 80, 20}, RH::over(Palette::watchText, body)), 40);
    });
}

TEST_F(RenderViewKit, HoverHighlightAndSelectionPill) {
    auto stage = RH::makeStage({240, 60});
    auto* idle = new QWidget(stage.get());
    idle->setGeometry(10, 10, 40, 30);
    auto* hovered = new QWidget(stage.get());
    hovered->setGeometry(60, 10, 40, 30);
    HoverHighlight::install(idle, 6);
    HoverHighlight::install(hovered, 6)->setHovering(true, false);
    auto* pill = new GlassSelectionPill(8, Palette::accent, stage.get());
    pill->setGeometry(QRect(120, 10, 100, 40));

    const QColor shadowed = RH::over(Palette::accent.withOpacity(0.12), RH::backdrop());
    RH::renderAndCheck(*stage, kGroup, "hover_and_selection", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {30, 25}, RH::backdrop()));
        EXPECT_TRUE(RH::pixelNear(image, {80, 25}, RH::over(RgbaColour::white(1, 0.12), RH::backdrop())));
        EXPECT_TRUE(RH::pixelNear(image, {61, 11}, RH::backdrop())); // rounded corner left clear
        // Lower half of the pill: the tint wash over its own faint shadow, no gloss.
        EXPECT_TRUE(
            RH::pixelNear(image, {170, 38}, RH::over(Palette::accent.withOpacity(0.24), shadowed), 4));
        // Upper half: the white gloss.
        EXPECT_GT(RH::pixel(image, {170, 17}).red(), RH::pixel(image, {170, 38}).red() + 20);
    });
}

TEST_F(RenderViewKit, QuickHelpBubble) {
    auto stage = RH::makeStage({260, 90});
    auto* target = new QWidget(stage.get());
    target->setGeometry(40, 35, 30, 20);
    QuickHelp help(target, "Reset the history", 12);
    help.showNow();
    const QRect bubble = help.bubble()->geometry();
    const double margin = Theme::kHelpShadowRadius * 2;
    const QRectF plate = QRectF(bubble).adjusted(margin, margin, -margin, -margin);
    EXPECT_DOUBLE_EQ(plate.left(), 40 + 12);
    EXPECT_NEAR(plate.center().y(), 45, 1);

    RH::renderAndCheck(*stage, kGroup, "quick_help", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {plate.left() + 3, plate.center().y()},
                                  RH::over(Theme::kHelpMaterial, RH::backdrop()), 4));
        EXPECT_LT(closestTo(image, plate, RH::over(Palette::textPrimary, RH::backdrop())), 50);
        // The shadow falls below the plate.
        const auto sum = [](QColor c) { return c.red() + c.green() + c.blue(); };
        EXPECT_LT(sum(RH::pixel(image, {plate.center().x(), plate.bottom() + 2})), sum(RH::backdrop()) - 8);
    });
}

TEST_F(RenderViewKit, PressableButtonShrinksWhilePressed) {
    auto stage = RH::makeStage({80, 80});
    auto* button = new PressableButton(0.9, stage.get());
    button->setGeometry(10, 10, 60, 60);
    button->setLabelPainter(
        [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, Theme::accent()); });
    const QColor accent = Theme::accent();

    RH::renderAndCheck(*stage, kGroup, "press_released", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {12, 40}, accent));
    });
    button->setDown(true);
    emit button->pressed();
    EXPECT_GT(button->scale(), 0.99); // at the press: starts where it stood and springs from there
    RH::advance(Seconds(0.016));
    EXPECT_LT(button->scale(), 1) << "one frame later it is on its way";
    EXPECT_GT(button->scale(), 0.9);
    button->settle();
    EXPECT_DOUBLE_EQ(button->scale(), 0.9);
    RH::renderAndCheck(*stage, kGroup, "press_pressed", [&](const QImage& image) {
        // 60 px scaled by 0.9 about the centre leaves 3 px clear on each side.
        EXPECT_TRUE(RH::pixelNear(image, {12, 40}, RH::backdrop()));
        EXPECT_TRUE(RH::pixelNear(image, {14, 40}, accent));
    });
    button->setDown(false);
    emit button->released();
    button->settle();
    EXPECT_DOUBLE_EQ(button->scale(), 1);
}

TEST_F(RenderViewKit, GlassScrollThumbAndUnfilledBackground) {
    auto stage = RH::makeStage({200, 200});
    auto* scroll = new GlassScroll(stage.get());
    scroll->setGeometry(0, 0, 200, 200);
    auto* content = new QWidget;
    content->setMinimumHeight(600);
    auto* strip = new Swatch(Theme::riskyText(), content);
    strip->setGeometry(0, 300, 100, 20);
    scroll->setContent(content);
    stage->setAttribute(Qt::WA_DontShowOnScreen);
    stage->show();
    QApplication::processEvents();
    scroll->setOffset(200);
    EXPECT_TRUE(scroll->activity().active());
    scroll->thumb()->settle();

    // Viewport 200 of 600: thumb 66.7 high, half way along 200 - 66.7 - 6 of travel, 3 from the right.
    const double top = 3 + 0.5 * (200 - 200.0 / 3 - 6);
    const QColor thumbBody =
        RH::over(RgbaColour::white(1, 0.07), RH::over(Palette::regularMaterial, RH::backdrop()));
    RH::renderAndCheck(*stage, kGroup, "glass_scroll", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {150, 20}, RH::backdrop())); // content and viewport are not filled
        EXPECT_TRUE(RH::pixelNear(image, {50, 110}, Theme::riskyText())); // content moved up by 200
        EXPECT_TRUE(RH::pixelNear(image, {193.5, top + 50}, thumbBody, 6));
        EXPECT_TRUE(RH::pixelNear(image, {193.5, top - 6}, RH::backdrop(), 4));
        EXPECT_TRUE(RH::pixelNear(image, {187, top + 50}, RH::backdrop(), 4)); // 7 wide, not hovered
        EXPECT_TRUE(RH::pixelNear(image, {195, 190}, RH::backdrop(), 4));      // no system scroll bar
    });
}

TEST_F(RenderViewKit, CaptureBackgroundGradient) {
    const auto model =
        GlassSurfacePresenter::background(true, false, CompositorDetection::compositorRunning());
    EXPECT_FALSE(model.translucent);
    EXPECT_FALSE(CompositorDetection::compositorRunning()); // the offscreen platform composites nothing
    GlassBackground background(model);
    background.resize(100, 200);
    RH::renderAndCheck(background, kGroup, "capture_background", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {50, 0}, qColour(Palette::backgroundTop), 2));
        EXPECT_TRUE(RH::pixelNear(image, {50, 199}, qColour(Palette::backgroundBottom), 2));
        EXPECT_EQ(RH::pixel(image, {50, 100}).alpha(), 255);
    });
}

TEST_F(RenderViewKit, SmallButtonPlateBorderAndTitle) {
    auto stage = RH::makeStage({140, 50});
    auto* button = new SmallButton(QStringLiteral("Export CSV"), stage.get());
    const QSize size = button->sizeHint();
    button->setGeometry(QRect(QPoint(10, 10), size));
    // The title's width plus 10 pt either side; its line height plus 5 pt above and below.
    EXPECT_EQ(size.height(), QFontMetrics(button->font()).height() + 10);
    EXPECT_GT(size.width(), 20 + QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("Export")));

    const QColor plate = RH::over(RgbaColour::white(1, 0.06), RH::backdrop());
    const QRectF inside(12, 12, size.width() - 4, size.height() - 4);
    RH::renderAndCheck(*stage, kGroup, "small_button", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, {13, 10 + size.height() / 2.0}, plate));
        EXPECT_TRUE(
            RH::pixelNear(image, {10.5 + size.width() / 2.0, 10.5}, RH::over(Palette::stroke, plate), 6));
        EXPECT_TRUE(RH::pixelNear(image, {5, 5}, RH::backdrop()));
        EXPECT_LT(closestTo(image, inside, RH::over(Palette::textPrimary, plate)), 50);
    });
}
