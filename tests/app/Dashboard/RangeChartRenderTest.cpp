/*
 * Renders the range chart view and checks it against the scene the core drawing code works out for
 * the same input, size, instant and time zone. The input builders give a five-hour window that
 * runs out before its reset, a seven-day window worded as what is left, and a single reading.
 * place puts a RangeChartView on a stage with a manual run loop, so the reveal wipe moves only
 * when a test advances the loop. expected rebuilds the scene with the painter's text measure; its
 * frame maps times and percents onto the plot, and onStage shifts those points into image
 * coordinates. The tests cover pixels, the hover readout, reveal timing, rebuild counts,
 * accessibility and thinning.
 */
#include "app/Dashboard/RangeChartView.h"
#include "app/Kit/DisplayListPainter.h"
#include "app/Kit/Theme.h"
#include "app/support/RenderHarness.h"
#include "core/Platform/ManualRunLoop.h"
#include "core/Presenters/Palette.h"
#include "core/Presenters/RangeChartDrawing.h"
#include "support/Contrast.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <map>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;
namespace Drawing = lumetra::RangeChartDrawing;
using RangeChartPresenter::Input;

namespace {

const QString kGroup = "range_chart";
// The chart's width; the stage adds a 10 margin on every side.
constexpr int kWidth = 400;
constexpr int kMargin = 10;

// Gives a time this many hours from the fixed instant; negative hours are in the past.
Date later(double hours) {
    return addSeconds(RH::fixedNow(), hours * 3600);
}

// A Claude reading whose remaining share is 100 minus used; the window length is given in minutes.
UsageSnapshot reading(double hours, double used, double windowMinutes) {
    UsageSnapshot s;
    s.provider = Provider::claude;
    s.timestamp = later(hours);
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.windowDurationMins = windowMinutes;
    return s;
}

// Five-hour window: 20 % to 70 % over the last three hours, running out an hour before the reset.
Input runOutBeforeReset() {
    std::vector<UsageSnapshot> readings;
    for (int step = 0; step <= 36; ++step)
        readings.push_back(reading(-3 + step / 12.0, 20 + 50 * step / 36.0, 300));
    Input in;
    in.series = std::move(readings);
    ForecastResult f;
    f.provider = Provider::claude;
    f.windowKind = WindowKind::fiveHour;
    f.status = ForecastStatus::risky;
    f.currentUsedPercent = 70;
    f.resetAt = later(2);
    f.runOutAt = later(1);
    f.burnRatePercentPerHour = 30;
    f.projectedUsedAtReset = 130;
    f.projectedCurve = std::vector<ForecastCurvePoint>{
        {later(0), 70}, {later(0.5), 85}, {later(1), 100}, {later(1.5), 115}, {later(2), 130}};
    in.forecast = f;
    in.showRemaining = false;
    return in;
}

// Seven-day window told as what is left, with the even-pace line: three days in, four to go.
Input remainingWording() {
    std::vector<UsageSnapshot> readings;
    for (int hour = 0; hour <= 72; ++hour)
        readings.push_back(reading(-72 + hour, 5 + 33 * hour / 72.0, 10080));
    Input in;
    in.series = std::move(readings);
    ForecastResult f;
    f.provider = Provider::claude;
    f.windowKind = WindowKind::sevenDay;
    f.status = ForecastStatus::safe;
    f.currentUsedPercent = 38;
    f.resetAt = later(96);
    f.burnRatePercentPerHour = 0.5;
    f.projectedUsedAtReset = 84;
    f.projectedCurve = std::vector<ForecastCurvePoint>{{later(0), 38}, {later(48), 62}, {later(96), 84}};
    in.forecast = f;
    in.showIdealPace = true;
    in.showRemaining = true;
    return in;
}

// One reading 10 minutes ago at 12 %, with the reset 3 h away and no projected curve.
Input singleReadingFutureReset() {
    Input in;
    in.series = {reading(-1.0 / 6, 12, 300)};
    ForecastResult f;
    f.provider = Provider::claude;
    f.windowKind = WindowKind::fiveHour;
    f.status = ForecastStatus::safe;
    f.currentUsedPercent = 12;
    f.resetAt = later(3);
    in.forecast = f;
    in.showRemaining = true;
    return in;
}

class RenderRangeChart : public ::testing::Test {
protected:
    void SetUp() override { RH::pinFonts(); }

    // The chart on a stage, shown; with motion the wipe has not begun until the loop moves.
    RangeChartView* place(const Input& in, bool reduceMotion = true) {
        m_stage = RH::makeStage({kWidth + 2 * kMargin, int(Drawing::kHeight) + 2 * kMargin});
        auto* chart = new RangeChartView(m_loop, reduceMotion, m_stage.get());
        chart->setInput(in);
        chart->setGeometry(kMargin, kMargin, kWidth, int(Drawing::kHeight));
        m_stage->show();
        QApplication::processEvents();
        return chart;
    }

    // What the chart draws, worked out from the core with the painter's own text measure.
    Drawing::Scene expected(const Input& in) const {
        return Drawing::scene(in, {kWidth, Drawing::kHeight}, RH::fixedNow(), "UTC",
                              DisplayListPainter::measure);
    }

    static QPointF onStage(Drawing::Point point) { return {point.x + kMargin, point.y + kMargin}; }

    // Sends a move at chart-local height 60 with no buttons held.
    static void hover(QWidget* chart, double x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 60), chart->mapToGlobal(QPointF(x, 60)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    }
    static void leave(QWidget* chart) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(chart, &event);
    }

    // Starts at the fixed instant. Declared before the stage, so it is destroyed after the stage
    // and every chart on it.
    ManualRunLoop m_loop{RH::fixedNow()};
    std::unique_ptr<QWidget> m_stage;
};

// The largest of the three channel differences.
int distance(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Keeps items of type T in list order, so an index such as .at(3) counts only items of that type.
template <typename T> std::vector<T> itemsOf(const DisplayList& list) {
    std::vector<T> out;
    for (const auto& item : list.items)
        if (const T* found = std::get_if<T>(&item))
            out.push_back(*found);
    return out;
}

} // namespace

TEST_F(RenderRangeChart, RunOutBeforeReset) {
    const Input in = runOutBeforeReset();
    // Motion is on, and one second on the loop brings the reveal to 1.
    RangeChartView* chart = place(in, false);
    m_loop.advance(Seconds(1));
    ASSERT_EQ(chart->reveal(), 1);
    const Drawing::Scene s = expected(in);
    const Drawing::Frame& f = *s.frame;
    const auto background = itemsOf<DisplayList::RoundedRect>(s.list).at(0);
    // The fourth text item is the run-out label.
    const auto label = itemsOf<DisplayList::Text>(s.list).at(3);
    EXPECT_EQ(label.text, "out 06:06 · 1h early");
    // Right of the middle: the label hangs left of the marker.
    EXPECT_EQ(label.align, DisplayList::Align::trailing);
    RH::renderAndCheck(*m_stage, kGroup, "run_out_before_reset", [&](const QImage& image) {
        // The run-out point (+1 h, 100 %) is checked within 12 of the risky colour. The measured
        // line at (−1.5 h, 45 %) gets 24, allowing for antialiasing along the stroke.
        EXPECT_TRUE(RH::pixelNear(image, onStage({f.x(later(1)), f.y(100)}), Theme::riskyFill(), 12));
        EXPECT_TRUE(RH::pixelNear(image, onStage({f.x(later(-1.5)), f.y(45)}), Theme::riskyFill(), 24));
        // 1.5 in from the label box's left edge, at mid-height: black at 0.6 opacity over the
        // backdrop.
        EXPECT_TRUE(RH::pixelNear(
            image, onStage({background.rect.x + 1.5, background.rect.y + background.rect.height / 2}),
            RH::over({0, 0, 0, 0.6}, RH::backdrop()), 4));
        // Above the line, under the limit: nothing but the backdrop and the faint area.
        EXPECT_LT(distance(RH::pixel(image, onStage({f.x(later(-2.5)), f.y(80)})), RH::backdrop()), 12);
    });
}

// A reached limit must not look like a risk: the measured line of the same readings, drawn once at risk and
// once limited, in two colours far apart, each standing out from the ground.
TEST_F(RenderRangeChart, RiskyAndLimitedLinesAreFarApart) {
    // Keyed by status and pixel ratio, because the check runs once per scale and both 1× and 2×
    // colours are compared below.
    std::map<std::pair<ForecastStatus, double>, QColor> line;
    for (const auto& [status, name] : {std::pair{ForecastStatus::risky, "status_risky"},
                                       std::pair{ForecastStatus::limited, "status_limited"}}) {
        Input in = runOutBeforeReset();
        in.forecast->status = status;
        place(in);
        const Drawing::Frame f = *expected(in).frame;
        const QPointF onLine = onStage({f.x(later(-1.5)), f.y(45)});
        RH::renderAndCheck(*m_stage, kGroup, name, [&](const QImage& image) {
            line[{status, image.devicePixelRatio()}] = RH::pixel(image, onLine);
            EXPECT_TRUE(RH::pixelNear(image, onLine, qColour(Palette::statusFill(status)), 24)) << name;
        });
    }
    for (double ratio : {1.0, 2.0}) {
        const RgbaColour risky = RH::colourOf(line.at({ForecastStatus::risky, ratio}));
        const RgbaColour limited = RH::colourOf(line.at({ForecastStatus::limited, ratio}));
        // The two line colours must differ by at least 30, and each must contrast at least 3:1
        // with the backdrop.
        EXPECT_GE(lumetra::testing::colourDifference(risky, limited), 30) << ratio << "x";
        for (const RgbaColour& colour : {risky, limited})
            EXPECT_GE(lumetra::testing::contrastRatio(colour, RH::colourOf(RH::backdrop())), 3.0)
                << ratio << "x";
    }
}

TEST_F(RenderRangeChart, RemainingWording) {
    const Input in = remainingWording();
    RangeChartView* chart = place(in);
    // With remaining wording, 38 % used reads as 62 % left, and 84 % at reset reads as 16 % left.
    EXPECT_EQ(chart->accessibleName(),
              QStringLiteral("Usage and forecast chart. Current 62% left. At reset, approximately 16% left"));
    const Drawing::Scene s = expected(in);
    const Drawing::Frame& f = *s.frame;
    std::vector<std::string> labels;
    for (const auto& text : itemsOf<DisplayList::Text>(s.list))
        labels.push_back(text.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"100% left", "50% left", "Limit", "reset", "1 Mar, 05:06",
                                                "4 Mar, 17:06", "8 Mar, 05:06"}));
    // The shaded area under the line, near the plot's bottom where it has nearly faded.
    const double areaY = f.plot.y + f.plot.height * 0.95;
    const double t = (areaY - f.plot.y) / f.plot.height;
    const RgbaColour wash = Palette::safeFill.withAlpha(0.22 + (0.01 - 0.22) * t);
    RH::renderAndCheck(*m_stage, kGroup, "remaining_wording", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, onStage({f.x(later(-36)), f.y(21.5)}), Theme::safeFill(), 24));
        EXPECT_TRUE(
            RH::pixelNear(image, onStage({f.x(later(-48)), areaY}), RH::over(wash, RH::backdrop()), 4));
    });
}

TEST_F(RenderRangeChart, SingleReadingWithAFutureReset) {
    const Input in = singleReadingFutureReset();
    place(in);
    const Drawing::Scene s = expected(in);
    const Drawing::Frame& f = *s.frame;
    // The reset 3 h ahead falls exactly on the plot's right edge.
    EXPECT_EQ(f.x(later(3)), f.plot.right());
    RH::renderAndCheck(*m_stage, kGroup, "single_reading_future_reset", [&](const QImage& image) {
        // The reset line's first dash on the plot's right edge; no measured line at the reading.
        EXPECT_GT(distance(RH::pixel(image, onStage({f.plot.right(), f.plot.y + 1})), RH::backdrop()), 20);
        // Stage x 13, at the reading's 12 %: only backdrop, since a single reading draws no
        // measured line.
        EXPECT_TRUE(RH::pixelNear(image, onStage({3, f.y(12)}), RH::backdrop(), 2));
        // The limit line runs across.
        EXPECT_GT(distance(RH::pixel(image, onStage({1.5, f.y(100)})), RH::backdrop()), 3);
    });
}

TEST_F(RenderRangeChart, HoverReadout) {
    const Input in = runOutBeforeReset();
    RangeChartView* chart = place(in);
    // The chart records the hover position, and the core's reading at x 120 is a measured one, not
    // a projection.
    hover(chart, 120);
    ASSERT_EQ(chart->hoverX(), 120);
    const Drawing::Scene s = expected(in);
    const auto read = Drawing::reading(s, 120);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->projected);
    const DisplayList readout = Drawing::readout(s, 120, DisplayListPainter::measure);
    const auto box = itemsOf<DisplayList::RoundedRect>(readout).at(0);
    EXPECT_EQ(itemsOf<DisplayList::Text>(readout).at(0).text, "03:51 · 49% used");
    const Drawing::Point dot = s.frame->at(read->point);
    // The readout box's corner, 2 in from each side, is black at 0.62 opacity over the backdrop;
    // the dot is the risky colour.
    RH::renderAndCheck(*m_stage, kGroup, "hover_readout", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, onStage({box.rect.x + 2, box.rect.y + 2}),
                                  RH::over({0, 0, 0, 0.62}, RH::backdrop()), 4));
        EXPECT_TRUE(RH::pixelNear(image, onStage(dot), Theme::riskyFill(), 12));
        // The white rim of the dot.
        EXPECT_GT(RH::pixel(image, onStage({dot.x, dot.y - 3.5})).green(), 170);
    });

    // Leaving clears the hover. A fresh 1× render must lose both the dot's rim and the box.
    leave(chart);
    EXPECT_FALSE(chart->hoverX());
    const QImage after = RH::render(*m_stage, 1);
    EXPECT_LT(RH::pixel(after, onStage({dot.x, dot.y - 3.5})).green(), 170);
    EXPECT_FALSE(RH::pixelNear(after, onStage({box.rect.x + 2, box.rect.y + 2}),
                               RH::over({0, 0, 0, 0.62}, RH::backdrop()), 2));
}

TEST_F(RenderRangeChart, RevealHalfWay) {
    const Input in = remainingWording();
    RangeChartView* chart = place(in, false);
    // Motion is on, so the wipe has not begun until the loop moves.
    EXPECT_EQ(chart->reveal(), 0);
    m_loop.advance(Drawing::kRevealDuration / 2);
    const double reveal = chart->reveal();
    EXPECT_DOUBLE_EQ(reveal, Drawing::revealProgress(Drawing::kRevealDuration / 2, false));
    const Drawing::Frame f = *expected(in).frame;
    // The wipe edge in logical pixels; a reveal of 0.5 gives 200.
    const double edge = kWidth * reveal;
    RH::renderAndCheck(*m_stage, kGroup, "reveal_half_way", [&](const QImage& image) {
        EXPECT_TRUE(RH::pixelNear(image, onStage({f.x(later(-36)), f.y(21.5)}), Theme::safeFill(), 24));
        // Nothing at all right of the wipe's edge.
        const double ratio = image.devicePixelRatio();
        const QRgb backdrop = RH::backdrop().rgba();
        int covered = 0;
        // Every device pixel right of the edge, plus one logical pixel of slack, must be exactly
        // the backdrop. At 2× with the edge at 200 that is column 422 onward.
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(std::ceil((kMargin + edge + 1) * ratio)); x < image.width(); ++x)
                covered += image.pixel(x, y) != backdrop;
        EXPECT_EQ(covered, 0);
    });
}

TEST_F(RenderRangeChart, RevealReplaysOnEachAppearanceOnly) {
    RangeChartView* chart = place(runOutBeforeReset(), false);
    EXPECT_EQ(chart->reveal(), 0);
    // 0.1 s gives a partial reveal; 0.7 s in total gives the full chart.
    m_loop.advance(Seconds(0.1));
    EXPECT_GT(chart->reveal(), 0);
    EXPECT_LT(chart->reveal(), 1);
    m_loop.advance(Seconds(0.6));
    EXPECT_EQ(chart->reveal(), 1);
    // A change of inputs on screen redraws in place.
    chart->setInput(remainingWording());
    EXPECT_EQ(chart->reveal(), 1);
    // Coming back on screen wipes in again.
    chart->hide();
    m_loop.advance(Seconds(5));
    chart->show();
    EXPECT_EQ(chart->reveal(), 0);
    m_loop.advance(Seconds(0.7));
    EXPECT_EQ(chart->reveal(), 1);
    // With reduce motion it is there at once.
    chart->setReduceMotion(true);
    chart->hide();
    chart->show();
    EXPECT_EQ(chart->reveal(), 1);
}

TEST_F(RenderRangeChart, BuildsTheListOnlyWhenInputsOrSizeChange) {
    const Input in = runOutBeforeReset();
    RangeChartView* chart = place(in);
    RH::render(*m_stage, 1);
    const int first = chart->builds();
    EXPECT_EQ(first, 1);
    // An equal input and hover movement must not rebuild the display list.
    chart->setInput(runOutBeforeReset());
    for (double x : {50.0, 120.0, 260.0, 330.0})
        hover(chart, x);
    leave(chart);
    RH::render(*m_stage, 1);
    EXPECT_EQ(chart->builds(), first);

    Input changed = in;
    // Changing only the last reading's used value is enough to count as new input.
    auto readings = changed.series.copy();
    readings.back().usedPercent = 71;
    changed.series = std::move(readings);
    chart->setInput(changed);
    RH::render(*m_stage, 1);
    EXPECT_EQ(chart->builds(), first + 1);
    // A new width rebuilds, and so does the first render at 2×; a second 2× render reuses that
    // list.
    chart->resize(kWidth - 40, int(Drawing::kHeight));
    RH::render(*m_stage, 1);
    EXPECT_EQ(chart->builds(), first + 2);
    // A target of another pixel ratio gets a list (and a layer) of its own, so it stays sharp.
    RH::render(*m_stage, 2);
    EXPECT_EQ(chart->builds(), first + 3);
    RH::render(*m_stage, 2);
    EXPECT_EQ(chart->builds(), first + 3);
}

TEST_F(RenderRangeChart, IsOneImageNamedBySummary) {
    RangeChartView* chart = place(runOutBeforeReset());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(chart);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Graphic);
    EXPECT_EQ(node->text(QAccessible::Name),
              QStringLiteral("Usage and forecast chart. Current 70% used. Estimated run-out 06:06"));
    EXPECT_EQ(node->childCount(), 0);

    // An empty input has no readings, and the name says so.
    chart->setInput(Input{});
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Usage and forecast chart. No readings yet"));
}

TEST_F(RenderRangeChart, ThinnedWeekLooksLikeTheFullLine) {
    // A noisy week of one reading a minute: the list keeps a few points per device pixel column.
    Input in = remainingWording();
    std::vector<UsageSnapshot> readings;
    double used = 5;
    std::uint32_t seed = 7;
    for (int minute = 0; minute <= 72 * 60; ++minute) {
        // A fixed-seed linear congruential step, so the series is the same on every run. (seed >>
        // 8) / 2^24 lies in [0, 1), so each minute moves used by between −0.735 and +0.765 points
        // before clamping to 0…100.
        seed = seed * 1664525 + 1013904223;
        used = std::clamp(used + (double(seed >> 8) / double(1 << 24) - 0.49) * 1.5, 0.0, 100.0);
        readings.push_back(reading(-72 + minute / 60.0, used, 10080));
    }
    in.series = std::move(readings);
    place(in);
    const QImage shown = RH::render(*m_stage, 2);
    RH::save(shown, kGroup, "thinned_week_2x");

    // A reference at the same size and 2× ratio, painted from a scene with a thinning tolerance of
    // 1e-9.
    QImage full(shown.size(), QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(2);
    full.fill(RH::backdrop());
    {
        QPainter painter(&full);
        painter.translate(kMargin, kMargin);
        const Drawing::Scene every = Drawing::scene(in, {kWidth, Drawing::kHeight}, RH::fixedNow(), "UTC",
                                                    DisplayListPainter::measure, 1e-9);
        // With that tolerance the sixth stroke path keeps every reading.
        ASSERT_EQ(itemsOf<DisplayList::StrokePath>(every.list).at(5).points.size(), in.series.size());
        DisplayListPainter::paint(painter, every.list);
    }
    RH::save(full, kGroup, "full_week_2x");
    // The thinned chart must look like the full one within the harness's scale difference of 0.5.
    EXPECT_LT(RH::scaleDifference(full, shown), 0.5);
}
