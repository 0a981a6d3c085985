#include "app/Kit/MenuBarLogoTide.h"
#include "app/Kit/MenuBarMarks.h"
#include "app/Kit/Symbols.h"
#include "app/Platform/DesktopAppearance.h"
#include "app/Tray/MenuBarMarkTitle.h"
#include "core/Presenters/LogoTideAnimation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cstdlib>
#include <functional>

using namespace lumetra;
using P = DisplayProvider;
namespace MP = lumetra::MenuBarMarksPresenter;

namespace {

const QColor kLightPanel(236, 236, 236);
const QColor kDarkPanel(30, 30, 32);

QString renderPath(const QString& name) {
    const QString folder = QStringLiteral(LUMETRA_RENDER_DIR "/menubar");
    QDir().mkpath(folder);
    return folder + "/" + name + ".png";
}

void save(const QImage& image, const QString& name) {
    ASSERT_TRUE(image.save(renderPath(name))) << name.toStdString();
}

// The image laid on a panel of the given colour, with a margin, as the tray would show it.
QImage onPanel(const QImage& image, const QColor& panel, int margin = 4) {
    const qreal ratio = image.devicePixelRatio();
    QImage result(image.width() + static_cast<int>(2 * margin * ratio),
                  image.height() + static_cast<int>(2 * margin * ratio), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(ratio);
    result.fill(panel);
    QPainter painter(&result);
    painter.drawImage(QPointF(margin, margin), image);
    return result;
}

// Pixels (device pixels) inside `rect` (logical) of `image` for which `test` holds.
int countPixels(const QImage& image, const QRectF& rect, const std::function<bool(QColor)>& test) {
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (test(image.pixelColor(x, y)))
                ++count;
    return count;
}

bool near(const QColor& colour, const QColor& expected, int tolerance = 12) {
    return std::abs(colour.red() - expected.red()) <= tolerance &&
           std::abs(colour.green() - expected.green()) <= tolerance &&
           std::abs(colour.blue() - expected.blue()) <= tolerance;
}

std::function<bool(QColor)> opaqueNear(const QColor& expected, int tolerance = 12) {
    return [=](QColor c) { return c.alpha() == 255 && near(c, expected, tolerance); };
}

bool visible(QColor c) {
    return c.alpha() > 0;
}

const std::vector<MenuBarQuotaReading> kReadings{
    {P::codex, "42%"}, {P::claude, "7%"}, {P::copilot, "\u2014"}};

} // namespace

TEST(Symbols, EveryNamedSymbolIsOurOwnTintedDrawing) {
    const QStringList named{"checkmark",
                            "chevron.left",
                            "chevron.left.forwardslash.chevron.right",
                            "terminal",
                            "sun.max",
                            "circle.slash",
                            "sparkle",
                            "sparkles",
                            "exclamationmark.triangle.fill",
                            "chart.line.uptrend.xyaxis",
                            "wand.and.stars",
                            "clock",
                            "clock.badge",
                            "arrow.clockwise",
                            "arrow.clockwise.circle",
                            "slider.horizontal.3",
                            "gauge.with.dots.needle.0percent",
                            "rectangle.2.swap",
                            "arrow.up.right",
                            "arrow.down.right",
                            "plus.circle"};
    QStringList sorted = named;
    sorted.sort();
    EXPECT_EQ(Symbols::names(), sorted);
    const QColor tint(200, 40, 90);
    QImage sheet(named.size() * 28, 28, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < named.size(); ++i) {
        const QImage image = Symbols::image(named[i], 24, tint, 2);
        ASSERT_FALSE(image.isNull()) << named[i].toStdString();
        EXPECT_EQ(image.size(), QSize(48, 48));
        // Drawn, and only in the tint (anti-aliased edges keep the hue at lower opacity).
        EXPECT_GT(countPixels(image, {0, 0, 24, 24}, opaqueNear(tint, 2)), 20) << named[i].toStdString();
        EXPECT_EQ(countPixels(image, {0, 0, 24, 24},
                              [&](QColor c) { return c.alpha() > 200 && !near(c, tint, 3); }),
                  0)
            << named[i].toStdString();
        painter.drawImage(QPointF(i * 28 + 2, 2), image);
    }
    painter.end();
    save(sheet, "symbols");
    EXPECT_TRUE(Symbols::image("no.such.symbol", 24, tint, 1).isNull());
    EXPECT_FALSE(Symbols::has("no.such.symbol"));
}

TEST(DesktopAppearance, PortalThenPaletteDecide) {
    const QColor darkWindow(40, 40, 40);
    const QColor lightWindow(240, 240, 240);
    struct Case {
        std::optional<unsigned> scheme;
        std::optional<unsigned> reducedMotion;
        std::optional<bool> animations;
        bool requested;
        QColor window;
        DesktopAppearance expected;
    };
    const std::vector<Case> cases{
        {1u, 0u, true, false, lightWindow, {true, false, 1u}},
        {2u, std::nullopt, std::nullopt, false, darkWindow, {false, false, 2u}},
        {0u, std::nullopt, std::nullopt, false, darkWindow, {true, false, 0u}},
        {std::nullopt, std::nullopt, std::nullopt, false, lightWindow, {false, false, std::nullopt}},
        {std::nullopt, 1u, true, false, lightWindow, {false, true, std::nullopt}},
        {std::nullopt, std::nullopt, false, false, lightWindow, {false, true, std::nullopt}},
        {std::nullopt, 0u, true, true, lightWindow, {false, true, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopAppearance::decide(c.scheme, c.reducedMotion, c.animations, c.requested, c.window),
                  c.expected);
    qputenv("LUMETRA_REDUCE_MOTION", "1");
    EXPECT_TRUE(DesktopAppearance::read().reduceMotion);
    qunsetenv("LUMETRA_REDUCE_MOTION");
}

TEST(MenuBarMarks, ProviderMarksAreOursAndCopilotUsesItsSymbol) {
    const QColor tint(20, 120, 60);
    QImage sheet(5 * 52, 52, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int column = 0;
    for (const P provider : allCases<P>()) {
        ASSERT_TRUE(MenuBarMarks::hasLogo(provider));
        const QImage image = MenuBarMarks::logo(provider, 48, tint, 1);
        ASSERT_EQ(image.size(), QSize(48, 48));
        EXPECT_GT(countPixels(image, {0, 0, 48, 48}, opaqueNear(tint, 2)), 100) << rawValue(provider);
        painter.drawImage(QPointF(column++ * 52 + 2, 2), image);
        save(image, "mark-" + QString::fromStdString(rawString(provider)));
    }
    painter.end();
    save(sheet, "marks");
    // Copilot has no brand mark: its logo is the code-brackets symbol; the others differ from their symbols.
    EXPECT_EQ(MenuBarMarks::logo(P::copilot, 20, tint, 1),
              Symbols::image("chevron.left.forwardslash.chevron.right", 20, tint, 1));
    EXPECT_NE(MenuBarMarks::logo(P::codex, 20, tint, 1), Symbols::image("terminal", 20, tint, 1));
    // The mask is the logo at twice the size.
    const QImage mask = MenuBarMarks::logoMask(P::claude, 12);
    EXPECT_EQ(mask.size(), QSize(24, 24));
    EXPECT_EQ(mask.devicePixelRatio(), 2);
}

TEST(MenuBarMarks, InlineTitleOnLightAndDarkPanels) {
    const auto runs = MenuBarMarks::inlineRuns(kReadings, {});
    const QSizeF size = MenuBarMarks::inlineTitleSize(runs);
    const qreal baseline = MenuBarMarks::inlineLogoCentreY() + MP::kInlineSpacerSize / 2;
    for (const bool dark : {false, true}) {
        const QImage title = MenuBarMarks::title(kReadings, false, {}, {}, dark, 2);
        ASSERT_EQ(title.size(), (size * 2).toSize());
        const QImage shown = onPanel(title, dark ? kDarkPanel : kLightPanel);
        save(shown, dark ? "inline-dark" : "inline-light");
        const QColor label = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        const QColor panel = dark ? kDarkPanel : kLightPanel;
        // The Codex logo sits on the baseline at the left edge, in the label colour at 85%.
        const QColor logoColour(label.red() * 0.85 + panel.red() * 0.15,
                                label.green() * 0.85 + panel.green() * 0.15,
                                label.blue() * 0.85 + panel.blue() * 0.15);
        const QRectF codexLogo(4, 4 + baseline - MP::kInlineLogoSize, MP::kInlineLogoSize,
                               MP::kInlineLogoSize);
        EXPECT_GT(countPixels(shown, codexLogo, opaqueNear(logoColour, 8)), 30) << dark;
        // Above the logo there is only panel.
        EXPECT_EQ(
            countPixels(shown, {4, 0, MP::kInlineLogoSize, 4}, [&](QColor c) { return !near(c, panel, 1); }),
            0);
        // The title ends in Copilot's value, "—".
        const QRectF lastText(4 + size.width() - 12, 4, 12, size.height());
        EXPECT_GT(countPixels(shown, lastText, [&](QColor c) { return !near(c, panel, 30); }), 10);
    }
    // Separators are fainter than the label: on the light panel their darkest pixel is lighter.
    const QImage light = onPanel(MenuBarMarks::title(kReadings, false, {}, {}, false, 2), kLightPanel);
    const auto centres = MenuBarMarks::inlineLogoCentres(MenuBarMarks::inlineRuns(kReadings, {P::claude}));
    ASSERT_EQ(centres.size(), 1u);
    // The middle dot between Codex's value and Claude's logo lies 2 spaces + half a dot before the spacer.
    const qreal dotX = 4 + centres[0].second - MP::kInlineSpacerSize / 2 - 9;
    int darkest = 255;
    for (int y = 0; y < light.height(); ++y)
        for (int x = int((dotX - 6) * 2); x < int((dotX + 4) * 2); ++x)
            darkest = std::min(darkest, light.pixelColor(x, y).red());
    EXPECT_GT(darkest, 100);
    EXPECT_LT(darkest, 200);
}

TEST(MenuBarMarks, LayeredLogosLeaveABlankAndReportTheirCentres) {
    const auto plain = MenuBarMarks::inlineRuns(kReadings, {});
    const auto layered = MenuBarMarks::inlineRuns(kReadings, {P::codex, P::claude, P::copilot});
    // Copilot has a logo (its symbol) in the marks title, so it is layered too.
    const auto centres = MenuBarMarks::inlineLogoCentres(layered);
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_EQ(centres[0], std::make_pair(P::codex, 6.0));
    // A spacer is a point wider than a logo, so each later centre moves right by that much.
    EXPECT_EQ(centres[1].first, P::claude);
    EXPECT_NEAR(MenuBarMarks::inlineTitleSize(layered).width() - MenuBarMarks::inlineTitleSize(plain).width(),
                3, 1e-9);
    const QImage image =
        MenuBarMarks::title(kReadings, false, {}, {P::codex, P::claude, P::copilot}, true, 2);
    save(onPanel(image, kDarkPanel), "inline-layered-dark");
    for (const auto& [provider, centre] : centres) {
        const QRectF spacer(centre - 6, MenuBarMarks::inlineLogoCentreY() - 6, 12, 12);
        EXPECT_EQ(countPixels(image, spacer, visible), 0) << rawValue(provider);
    }
    EXPECT_TRUE(MenuBarMarks::inlineLogoCentres(plain).empty());
}

TEST(MenuBarMarks, StackedTitleOnLightAndDarkPanels) {
    const std::vector<MenuBarQuotaReading> readings{
        {P::codex, "42%"}, {P::antigravity, "100%"}, {P::grok, "\u2014"}};
    const std::set<P> working{P::antigravity, P::grok};
    for (const bool dark : {false, true}) {
        const QImage title = MenuBarMarks::title(readings, true, working, {}, dark, 2);
        ASSERT_EQ(title.size(), QSize(156, 48));
        EXPECT_EQ(title.deviceIndependentSize(), QSizeF(78, 24));
        save(onPanel(title, dark ? kDarkPanel : kLightPanel), dark ? "stacked-dark" : "stacked-light");
        // Idle Codex in the base colour, in the top 15 points of its column.
        const QColor base = dark ? QColor(255, 255, 255) : QColor(26, 26, 26);
        EXPECT_GT(countPixels(title, {5.5, 0, 15, 15}, opaqueNear(base, 2)), 40) << dark;
        EXPECT_EQ(countPixels(title, {0, 0, 78, 15},
                              opaqueNear(dark ? QColor(26, 26, 26) : QColor(255, 255, 255), 2)),
                  0);
        // Working Grok in its grey: white 0.79 on a dark panel, 0.23 on a light one.
        const int grey = dark ? 201 : 59;
        EXPECT_GT(countPixels(title, {57.5, 0, 15, 15}, opaqueNear(QColor(grey, grey, grey), 2)), 40) << dark;
        // Numbers under the logos: "42" under Codex, "—" under Grok, nothing but the number.
        EXPECT_GT(countPixels(title, {5, 15, 16, 9}, visible), 10);
        EXPECT_GT(countPixels(title, {57, 15, 16, 9}, visible), 4);
    }
    // Working Antigravity: the gradient runs from blue at the lower left to red at the upper right.
    const QImage title = MenuBarMarks::title(readings, true, working, {}, true, 4);
    const auto redMinusBlue = [&](const QRectF& rect) {
        double sum = 0;
        const int count = countPixels(title, rect, [&](QColor c) {
            if (c.alpha() == 255)
                sum += c.red() - c.blue();
            return c.alpha() == 255;
        });
        return count ? sum / count : 0.0;
    };
    const double lowerLeft = redMinusBlue({31.5, 9, 6, 6});
    const double upperRight = redMinusBlue({39, 0, 7.5, 9});
    EXPECT_LT(lowerLeft, -100);
    EXPECT_GT(upperRight, lowerLeft + 100);
    // Layered: the tide draws the logos, the title keeps only its numbers.
    const QImage numbersOnly =
        MenuBarMarks::title(readings, true, {}, {P::codex, P::antigravity, P::grok}, true, 2);
    EXPECT_EQ(countPixels(numbersOnly, {0, 0, 78, 14}, visible), 0);
    EXPECT_TRUE(MenuBarMarks::title({}, true, {}, {}, true, 2).isNull());
}

TEST(MenuBarMarkTitle, PreviewWidgetDrawsTheTitleAtItsSize) {
    MenuBarMarkTitle widget;
    widget.setTitle(kReadings, true, {P::claude});
    widget.setDarkAppearance(true);
    EXPECT_EQ(widget.sizeHint(), QSize(78, 24));
    widget.resize(widget.sizeHint());
    QImage grabbed(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    grabbed.setDevicePixelRatio(2);
    grabbed.fill(kDarkPanel);
    widget.render(&grabbed, {}, {}, QWidget::DrawChildren);
    save(grabbed, "preview-stacked-dark");
    // Working Claude (second column) in its dark-panel orange; idle Codex beside it is not.
    const auto orange = [](QColor c) { return c.red() > 150 && c.red() - c.blue() > 60; };
    EXPECT_GT(countPixels(grabbed, {31.5, 0, 15, 15}, orange), 20);
    EXPECT_EQ(countPixels(grabbed, {5.5, 0, 15, 15}, orange), 0);
    widget.setTitle(kReadings, false, {});
    EXPECT_EQ(widget.sizeHint().height(),
              qCeil(MenuBarMarks::inlineTitleSize(MenuBarMarks::inlineRuns(kReadings, {})).height()));
}

TEST(MenuBarLogoTide, TideSweepsDownThroughAWorkingLogo) {
    MenuBarLogoTide tide;
    const qreal size = 15;
    tide.update({{P::codex, {20, 10}}}, {P::codex}, {P::codex}, size, true, Seconds(100));
    ASSERT_TRUE(tide.isAnimating());
    const QColor active = MenuBarMarks::activeColour(P::codex, true);
    const auto paint = LogoTideAnimation::markPaint(P::codex, true, true, true);
    const QColor half = QColor::fromRgbF(paint.fill.red, paint.fill.green, paint.fill.blue);
    const QImage mask = MenuBarMarks::logoMask(P::codex, size);
    // Rows of the logo: fully opaque mask pixels in the upper and lower thirds.
    const auto inLogo = [&](const QRectF& rect, const QImage& frame, const QColor& colour) {
        int hits = 0;
        const QRect pixels = QRectF(rect.topLeft() * 2, rect.size() * 2).toAlignedRect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (mask.pixelColor(x, y).alpha() == 255 && frame.pixelColor(x, y).alpha() == 255 &&
                    near(frame.pixelColor(x, y), colour, 3))
                    ++hits;
        return hits;
    };
    const QRectF upper(0, 0, size, 4);
    const QRectF lower(0, 12, size, 3);
    QImage strip(5 * 72, 72, QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(4);
    strip.fill(kDarkPanel);
    QPainter painter(&strip);
    const std::vector<double> times{0, 0.8, 1.7, 2.5, 3.1};
    for (std::size_t i = 0; i < times.size(); ++i) {
        const QImage frame = tide.frame(P::codex, Seconds(100 + times[i]), 4);
        ASSERT_EQ(frame.size(), QSize(60, 60));
        painter.drawImage(QPointF(i * 18 + 1.5, 1.5), frame);
        save(onPanel(frame, kDarkPanel, 1), QString("tide-%1").arg(i));
    }
    painter.end();
    save(strip, "tide-strip");
    // At the start of a cycle the band is above the logo: the whole logo shows the half tint.
    const QImage rest = tide.frame(P::codex, Seconds(100), 2);
    EXPECT_GT(inLogo(upper, rest, half), 10);
    EXPECT_EQ(inLogo(upper, rest, active), 0);
    // Mid-cycle the band covers the top of the logo in the full colour, the bottom not yet.
    const QImage middle = tide.frame(P::codex, Seconds(101.7), 2);
    EXPECT_GT(inLogo(upper, middle, active), 10);
    EXPECT_EQ(inLogo(lower, middle, active), 0);
    // Later it has moved to the bottom, its upper edge fading over the top.
    const QImage late = tide.frame(P::codex, Seconds(102.5), 2);
    EXPECT_GT(inLogo(lower, late, active), 10);
    EXPECT_EQ(inLogo(upper, late, active), 0);
    // Outside the logo's shape nothing is drawn.
    int outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (mask.pixelColor(x, y).alpha() == 0 && middle.pixelColor(x, y).alpha() > 0)
                ++outside;
    EXPECT_EQ(outside, 0);
}

TEST(MenuBarLogoTide, MarksPersistAcrossUpdates) {
    MenuBarLogoTide tide;
    const std::set<P> codex{P::codex};
    tide.update({{P::codex, {10, 10}}, {P::claude, {40, 10}}}, codex, codex, 12, true, Seconds(0));
    // Redrawing later, even on a light panel, keeps the running tide's phase.
    tide.update({{P::codex, {10, 10}}, {P::claude, {40, 10}}}, codex, codex, 12, false, Seconds(1));
    MenuBarLogoTide fresh;
    fresh.update({{P::codex, {10, 10}}}, codex, codex, 12, false, Seconds(0));
    EXPECT_EQ(tide.frame(P::codex, Seconds(1.7), 2), fresh.frame(P::codex, Seconds(1.7), 2));
    // Working without animation (reduce motion): the solid colour, no band.
    tide.update({{P::codex, {10, 10}}}, codex, {}, 12, true, Seconds(2));
    EXPECT_FALSE(tide.isAnimating());
    EXPECT_FALSE(tide.hasMark(P::claude));
    const QImage solid = tide.frame(P::codex, Seconds(2.5), 2);
    EXPECT_GT(countPixels(solid, {0, 0, 12, 12}, opaqueNear(MenuBarMarks::activeColour(P::codex, true), 2)),
              30);
    EXPECT_EQ(solid, tide.frame(P::codex, Seconds(3.3), 2));
    // Stopping work: the base colour.
    tide.update({{P::codex, {10, 10}}}, {}, {}, 12, true, Seconds(3));
    EXPECT_GT(countPixels(tide.frame(P::codex, Seconds(3), 2), {0, 0, 12, 12}, opaqueNear(Qt::white, 2)), 30);
    // A new size rebuilds the mark; the stacked layout puts 15-point logos over the columns.
    tide.updateStacked(QRectF(0, 0, 100, 22), {{P::codex, "42%"}, {P::grok, "1%"}}, {}, {}, true, Seconds(4));
    EXPECT_EQ(tide.markRect(P::codex), QRectF(50 - 13 - 7.5, 6.5 - 7.5, 15, 15));
    EXPECT_EQ(tide.markRect(P::grok), QRectF(50 + 13 - 7.5, 6.5 - 7.5, 15, 15));
    // No positions: no marks.
    tide.update({}, {}, {}, 12, true, Seconds(5));
    EXPECT_FALSE(tide.hasMark(P::codex));
}
