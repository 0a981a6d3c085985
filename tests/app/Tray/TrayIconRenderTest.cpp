/*
 * Checks that TrayIconPainter turns the presenter's icon descriptions into images that show what
 * they describe. The first test renders each icon kind at a scale of 2 and counts pixels near
 * palette colours. The second renders readings at every host size under three glyph styles,
 * checking for a blank outer frame, legible strokes and a gap between two readings. The third
 * checks glyph contrast over dark and light panels for each source of glyph colour. Every test
 * calls RH::pinFonts before rendering, and saves its images through RH::save for inspection.
 */
#include "app/Kit/QtColour.h"
#include "app/Tray/TrayIconPainter.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/MenuBarMarksPresenter.h"
#include "core/Presenters/Palette.h"
#include "core/Utilities/NumberFormatting.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace lumetra;
namespace SP = lumetra::StatusItemPresenter;
namespace RH = lumetra::RenderHarness;

namespace {

// How many device pixels are within `tolerance` of `colour` on each channel, ignoring transparent ones.
int countNear(const QImage& image, const QColor& colour, int tolerance = 24) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Converting with toRgb lets red, green and blue be compared whatever spec the pixel
            // colour came in.
            const QColor c = image.pixelColor(x, y).toRgb();
            // Only nearly opaque pixels (alpha above 200) count, so half-transparent antialiased
            // edges never match. The bounds are inclusive: with tolerance 24, a red of 196 or 244
            // still matches a target of 220.
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

} // namespace

TEST(TrayIconRender, EachKindPaintsWhatItSays) {
    RH::pinFonts();
    const auto inputs = [](MenuBarDisplayMode mode, ForecastStatus status, std::string title) {
        SP::IconInputs in;
        in.mode = mode;
        in.status = status;
        in.title = std::move(title);
        // glyphStyle with scheme 2u is used for light panels and 1u for dark panels throughout
        // these tests.
        in.glyph = SP::glyphStyle(std::nullopt, 2u); // a light panel
        return in;
    };
    TrayIconPainter painter;

    const QImage warning = painter.render(
        SP::icon(inputs(MenuBarDisplayMode::compact, ForecastStatus::limited, "AI  Limited")), Seconds(0), 2);
    RH::save(warning, "tray", "icon_warning");
    // The third render argument is the scale, so this icon is expected to come out as 64 by 64
    // device pixels.
    EXPECT_EQ(warning.size(), QSize(64, 64));
    EXPECT_GT(countNear(warning, qColour(Palette::limitedFill)), 300) << "a filled red triangle";

    const QImage figure = painter.render(
        SP::icon(inputs(MenuBarDisplayMode::compact, ForecastStatus::risky, "AI  C 42% \u00b7 Cl 12%")),
        Seconds(0), 2);
    RH::save(figure, "tray", "icon_figure_risky");
    // The status dot in the bottom right corner, the figure in the label colour above it.
    EXPECT_TRUE(RH::pixelNear(figure, QPointF(SP::kIconSize - 4.5, SP::kIconSize - 4.5),
                              qColour(Palette::riskyFill)));
    // labelColour is called with false for the light-panel glyph here and with true for the
    // dark-panel glyph below.
    EXPECT_GT(countNear(figure, qColour(MenuBarMarksPresenter::labelColour(false))), 60);

    auto marks = inputs(MenuBarDisplayMode::stackedProviderMarks, ForecastStatus::safe, "");
    marks.readings = {{DisplayProvider::codex, "42%"}, {DisplayProvider::claude, "12%"}};
    marks.glyph = SP::glyphStyle(std::nullopt, 1u);
    const QImage readings = painter.render(SP::icon(marks), Seconds(0), 2);
    RH::save(readings, "tray", "icon_readings_dark");
    EXPECT_GT(countNear(readings, qColour(MenuBarMarksPresenter::labelColour(true))), 60) << "light numbers";

    auto working = inputs(MenuBarDisplayMode::compact, ForecastStatus::safe, "AI  C 42%");
    working.leading = {DisplayProvider::claude};
    const auto workingIcon = SP::icon(working);
    // The same icon is rendered at 10 s and at 11.2 s, and the frames must differ, so the render
    // depends on the time for a leading provider.
    const QImage early = painter.render(workingIcon, Seconds(10), 2);
    const QImage later = painter.render(workingIcon, Seconds(11.2), 2);
    RH::save(later, "tray", "icon_claude_working");
    EXPECT_NE(early, later) << "the tide moves between frames";
    // This count uses a looser tolerance of 40 than the default of 24.
    EXPECT_GT(
        countNear(later, qColour(MenuBarMarksPresenter::activeColour(DisplayProvider::claude, false)), 40),
        20)
        << "Claude's mark in its colour";

    auto finished = inputs(MenuBarDisplayMode::compact, ForecastStatus::safe, "AI  C 42%");
    finished.checkMarkPending = true;
    const QImage check = painter.render(SP::icon(finished), Seconds(0), 2);
    RH::save(check, "tray", "icon_check_mark");
    EXPECT_GT(countNear(check, qColour(Palette::safeFill)), 100);
}

namespace {

// readingInputs indexes this array by figure position, so a figures vector may hold at most two
// entries: codex first, then claude.
const DisplayProvider kProviders[] = {DisplayProvider::codex, DisplayProvider::claude};

SP::IconInputs readingInputs(const std::vector<double>& figures, const SP::GlyphStyle& glyph) {
    SP::IconInputs in;
    in.mode = MenuBarDisplayMode::stackedProviderMarks;
    in.status = ForecastStatus::safe;
    in.glyph = glyph;
    for (std::size_t i = 0; i < figures.size(); ++i)
        in.readings.push_back({kProviders[i], NumberFormatting::percent(figures[i])});
    return in;
}

bool inkAt(const QImage& image, int x, int y) {
    // Any nonzero alpha counts as ink, so even a faint antialiased fringe in the frame fails the
    // frame check.
    return qAlpha(image.pixel(x, y)) > 0;
}

// The icon drawn over a panel of `panel`, opaque.
QImage onPanel(const QImage& icon, const QColor& panel) {
    // RGB32 has no alpha: the panel is filled first and the icon is drawn over it with the default
    // blending, so translucent edges mix into the panel colour.
    QImage out(icon.size(), QImage::Format_RGB32);
    out.fill(panel);
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), icon);
    return out;
}

double lightness(QRgb rgb) {
    // Rec. 709 luma weights scaled to 0..1. For example, the panel (34, 34, 38) gives (7.23 +
    // 24.32 + 2.74) / 255, about 0.13.
    return (0.2126 * qRed(rgb) + 0.7152 * qGreen(rgb) + 0.0722 * qBlue(rgb)) / 255;
}

// Pixels of the icon on `panel` that differ from the panel's lightness by at least `contrast` (of 1): the
// strokes a reader sees.
int legiblePixels(const QImage& icon, const QColor& panel, double contrast = 0.5) {
    const QImage shown = onPanel(icon, panel);
    const double base = lightness(panel.rgb());
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (std::abs(lightness(shown.pixel(x, y)) - base) >= contrast)
                ++count;
    return count;
}

// Icons side by side on a panel, each blown up `zoom` times without smoothing, for looking at.
QImage sheet(const std::vector<std::vector<QImage>>& rows, const QColor& panel, int zoom) {
    // The layout leaves an 8 px margin around the sheet and between images. For example, one row
    // of two 16 px images at zoom 4 gives a row width of 2 × (64 + 8) = 144, a sheet width of 152
    // and a height of 64 + 8 + 8 = 80.
    int width = 0;
    int height = 0;
    for (const auto& row : rows) {
        int rowWidth = 0;
        int rowHeight = 0;
        for (const auto& image : row) {
            rowWidth += image.width() * zoom + 8;
            rowHeight = std::max(rowHeight, image.height() * zoom);
        }
        width = std::max(width, rowWidth + 8);
        height += rowHeight + 8;
    }
    QImage out(width, height + 8, QImage::Format_RGB32);
    out.fill(QColor(128, 128, 128));
    QPainter painter(&out);
    int y = 8;
    for (const auto& row : rows) {
        int x = 8;
        int rowHeight = 0;
        for (const auto& image : row) {
            const QImage shown = onPanel(image, panel);
            painter.drawImage(QRect(x, y, shown.width() * zoom, shown.height() * zoom), shown);
            x += shown.width() * zoom + 8;
            rowHeight = std::max(rowHeight, shown.height() * zoom);
        }
        y += rowHeight + 8;
    }
    return out;
}

} // namespace

// Every reading at every size a host asks for: nothing in the outermost row and column, a blank column
// between two readings, and the numbers in the glyph colour.
TEST(TrayIconRender, ReadingsFitEveryHostSize) {
    RH::pinFonts();
    // These cover square sizes and both orientations of a non-square slot.
    const std::vector<SP::Size> sizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {44, 22}, {22, 44}};
    const std::vector<std::vector<double>> figures{{0}, {8}, {42}, {99.5}, {100}, {100, 100}, {42, 8}};
    struct Style {
        const char* name;
        SP::GlyphStyle glyph;
        QColor panel;
    };
    const std::vector<Style> styles{
        {"dark_panel", SP::glyphStyle(std::nullopt, 1u), QColor(34, 34, 38)},
        {"light_panel", SP::glyphStyle(std::nullopt, 2u), QColor(232, 232, 232)},
        {"unknown_panel", SP::glyphStyle(std::nullopt, std::nullopt), QColor(90, 110, 130)},
    };
    TrayIconPainter painter;
    for (const auto& style : styles) {
        std::vector<std::vector<QImage>> rows;
        for (const auto& figure : figures) {
            std::vector<QImage> row;
            for (const auto size : sizes) {
                const auto icon =
                    SP::icon(readingInputs(figure, style.glyph), size, &TrayIconPainter::measure);
                // Called without a scale, the render must match the requested size exactly, as the
                // assertion below requires.
                const QImage image = painter.render(icon, Seconds(0));
                row.push_back(image);
                const QString name = QStringLiteral("%1 %2x%3 %4")
                                         .arg(QString::fromLatin1(style.name))
                                         .arg(size.width)
                                         .arg(size.height)
                                         .arg(figure.size() == 1 ? figure[0] : figure[1]);
                // ASSERT_EQ returns from the test on a size mismatch, skipping the pixel loops
                // (which index by the image's own width and height) and the sheet save.
                ASSERT_EQ(image.size(), QSize(int(size.width), int(size.height))) << name.toStdString();
                const int w = image.width();
                const int h = image.height();
                bool frameBlank = true;
                // These loops check the top and bottom rows, then the left and right columns.
                for (int x = 0; x < w; ++x)
                    frameBlank = frameBlank && !inkAt(image, x, 0) && !inkAt(image, x, h - 1);
                for (int y = 0; y < h; ++y)
                    frameBlank = frameBlank && !inkAt(image, 0, y) && !inkAt(image, w - 1, y);
                EXPECT_TRUE(frameBlank) << "ink in the outermost row or column: " << name.toStdString();
                // A mid-grey panel is 0.4 from either end of the scale: a glyph and its edge stand out less.
                EXPECT_GT(legiblePixels(image, style.panel, 0.35), 8)
                    << "nothing legible: " << name.toStdString();
                if (icon.marks.size() == 2) {
                    // Some column between the first reading's boxes and the second's is blank all down.
                    const int from = int(std::max(icon.marks[0].rect.x + icon.marks[0].rect.width,
                                                  icon.texts[0].rect.x + icon.texts[0].rect.width));
                    const int to = int(std::min(icon.marks[1].rect.x, icon.texts[1].rect.x));
                    bool blankColumn = false;
                    for (int x = from; x < to && !blankColumn; ++x) {
                        bool blank = true;
                        for (int y = 0; y < h; ++y)
                            blank = blank && !inkAt(image, x, y);
                        blankColumn = blank;
                    }
                    EXPECT_TRUE(blankColumn) << "the two readings touch: " << name.toStdString();
                }
            }
            rows.push_back(row);
        }
        RH::save(sheet(rows, style.panel, 4), QStringLiteral("tray"),
                 QStringLiteral("fit_%1").arg(QString::fromLatin1(style.name)));
    }
}

// The glyph reads on the panel it is drawn on: in the tray manager's colour when it publishes one, else
// after the desktop's colour scheme, else light with a dark edge, which reads on dark and light panels.
TEST(TrayIconRender, GlyphReadsOnDarkAndLightPanels) {
    RH::pinFonts();
    const QColor darkPanel(30, 30, 34);
    const QColor lightPanel(236, 236, 236);
    const auto tray = [](const RgbaColour& foreground) {
        // Only the foreground varies between cases; the other three colours come from the
        // palette's text colours.
        return SP::TrayColours{foreground, Palette::limitedText, Palette::watchText, Palette::safeText};
    };
    struct Case {
        const char* name;
        std::optional<SP::TrayColours> trayColours;
        std::optional<unsigned> scheme;
        QColor panel;
    };
    const std::vector<Case> cases{
        {"tray_colours_dark_panel", tray({0.95, 0.95, 0.95, 1}), 2u, darkPanel},
        {"tray_colours_light_panel", tray({0.08, 0.08, 0.1, 1}), 1u, lightPanel},
        {"scheme_dark_panel", std::nullopt, 1u, darkPanel},
        {"scheme_light_panel", std::nullopt, 2u, lightPanel},
        {"unknown_dark_panel", std::nullopt, std::nullopt, darkPanel},
        {"unknown_light_panel", std::nullopt, std::nullopt, lightPanel},
    };
    TrayIconPainter painter;
    std::vector<std::vector<QImage>> shown;
    for (const auto& c : cases) {
        const auto glyph = SP::glyphStyle(c.trayColours, c.scheme);
        const auto icon = SP::icon(readingInputs({42, 8}, glyph), {24, 24}, &TrayIconPainter::measure);
        const QImage image = painter.render(icon, Seconds(0));
        // Scaling 24 to 96 enlarges the panel-composited icon four times for viewing.
        RH::save(onPanel(image, c.panel).scaled(96, 96), QStringLiteral("tray"),
                 QStringLiteral("glyph_%1").arg(QString::fromLatin1(c.name)));
        // This uses the default contrast of 0.5 and needs more than 40 such pixels.
        EXPECT_GT(legiblePixels(image, c.panel), 40) << c.name;
    }
    // What the tray drew before: the glyph of a light scheme on a dark panel that published nothing. The
    // check above tells it apart.
    const auto wrong = SP::icon(readingInputs({42, 8}, SP::glyphStyle(std::nullopt, 2u)), {24, 24},
                                &TrayIconPainter::measure);
    // Fewer than 10 legible pixels are expected here, well under the 40 required above, so the
    // threshold separates a readable glyph from this one.
    EXPECT_LT(legiblePixels(painter.render(wrong, Seconds(0)), darkPanel), 10);
}
