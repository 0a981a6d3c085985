/*
 * Renders tray icons with TrayIconPainter from several kinds of StatusItemPresenter inputs and
 * checks each image by counting opaque pixels near an expected palette colour. A small lambda
 * builds IconInputs from mode, status and title, and each case then adds its own fields before
 * SP::icon turns them into what the painter draws. Each image is saved through RenderHarness under
 * "tray" before its assertions run.
 */
#include "app/Kit/QtColour.h"
#include "app/Tray/TrayIconPainter.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/MenuBarMarksPresenter.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

using namespace lumetra;
namespace SP = lumetra::StatusItemPresenter;
namespace RH = lumetra::RenderHarness;

namespace {

// How many device pixels are within `tolerance` of `colour` on each channel, ignoring transparent ones.
int countNear(const QImage& image, const QColor& colour, int tolerance = 24) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Converting with toRgb makes the red, green and blue reads below meaningful whatever
            // colour spec the pixel came back in.
            const QColor c = image.pixelColor(x, y).toRgb();
            // An alpha above 200 skips transparent and faint edge pixels, and every channel must
            // sit within `tolerance`: with the default 24, (230, 40, 40) counts as near (220, 30,
            // 30).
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
    // `title` is taken by value and moved into the inputs, so each call owns its own string.
    const auto inputs = [](MenuBarDisplayMode mode, ForecastStatus status, std::string title) {
        SP::IconInputs in;
        in.mode = mode;
        in.status = status;
        in.title = std::move(title);
        return in;
    };
    TrayIconPainter painter;

    const QImage warning =
        painter.render(SP::icon(inputs(MenuBarDisplayMode::compact, ForecastStatus::limited, "AI  Limited")),
                       false, Seconds(0));
    RH::save(warning, "tray", "icon_warning");
    EXPECT_EQ(warning.size(), QSize(64, 64));
    EXPECT_GT(countNear(warning, qColour(Palette::limited)), 300) << "a filled red triangle";

    const QImage figure = painter.render(
        SP::icon(inputs(MenuBarDisplayMode::compact, ForecastStatus::risky, "AI  C 42% \u00b7 Cl 12%")),
        false, Seconds(0));
    RH::save(figure, "tray", "icon_figure_risky");
    // The status dot in the bottom right corner, the figure in the label colour above it.
    EXPECT_TRUE(
        RH::pixelNear(figure, QPointF(SP::kIconSize - 4.5, SP::kIconSize - 4.5), qColour(Palette::risky)));
    EXPECT_GT(countNear(figure, qColour(MenuBarMarksPresenter::labelColour(false))), 60);

    auto marks = inputs(MenuBarDisplayMode::stackedProviderMarks, ForecastStatus::safe, "");
    marks.readings = {{DisplayProvider::codex, "42%"}, {DisplayProvider::claude, "12%"}};
    marks.darkPanel = true;
    // This render is passed true, matching `marks.darkPanel`, and the check below counts pixels in
    // the label colour for a dark panel.
    const QImage readings = painter.render(SP::icon(marks), true, Seconds(0));
    RH::save(readings, "tray", "icon_readings_dark");
    EXPECT_GT(countNear(readings, qColour(MenuBarMarksPresenter::labelColour(true))), 60) << "light numbers";

    auto working = inputs(MenuBarDisplayMode::compact, ForecastStatus::safe, "AI  C 42%");
    working.leading = {DisplayProvider::claude};
    const auto workingIcon = SP::icon(working);
    // The same icon is rendered at 10 s and 11.2 s, and the check below fails if the two frames
    // come out identical.
    const QImage early = painter.render(workingIcon, false, Seconds(10));
    const QImage later = painter.render(workingIcon, false, Seconds(11.2));
    RH::save(later, "tray", "icon_claude_working");
    EXPECT_NE(early, later) << "the tide moves between frames";
    // A tolerance of 40 instead of the default 24 also counts pixels a little further from
    // Claude's active colour.
    EXPECT_GT(
        countNear(later, qColour(MenuBarMarksPresenter::activeColour(DisplayProvider::claude, false)), 40),
        20)
        << "Claude's mark in its colour";

    auto finished = inputs(MenuBarDisplayMode::compact, ForecastStatus::safe, "AI  C 42%");
    finished.checkMarkPending = true;
    const QImage check = painter.render(SP::icon(finished), false, Seconds(0));
    RH::save(check, "tray", "icon_check_mark");
    EXPECT_GT(countNear(check, qColour(Palette::safe)), 100);
}
