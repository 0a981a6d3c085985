#pragma once

#include "core/Platform/ManualRunLoop.h"
#include "core/Presenters/RgbaColour.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace lumetra::RenderHarness {

// The backdrop every kit piece is rendered on: one flat colour of the popover's dark base, so that the
// colour a translucent layer gives can be worked out exactly.
QColor backdrop();

// Loads DejaVu Sans and DejaVu Sans Mono from the system's font folder and makes DejaVu Sans the
// application font, so text renders the same on every machine. Fails the test when they are missing.
void pinFonts();

// The loop every view of the desktop tests animates, fades and waits on (installed by the tests' main):
// nothing moves until a test steps it.
ManualRunLoop& viewLoop();
// Steps the views' loop `by` (timers fire at their times), then lets Qt deliver what that posted.
void advance(Seconds by);

// A fixed instant (2025-03-04 05:06:07 UTC) for views that show times; the tests run with TZ=UTC.
Date fixedNow();

// A top-level widget of `size` painted in the backdrop colour, shown offscreen (never on a screen).
std::unique_ptr<QWidget> makeStage(QSize size);

// Shows `widget` offscreen if needed, lets pending events run, then renders it into an image of its size
// at the device pixel ratio.
QImage render(QWidget& widget, double devicePixelRatio);

// Writes the image to <render dir>/<group>/<name>.png and returns the path.
QString save(const QImage& image, const QString& group, const QString& name);

// The colour of the device pixel under a logical point.
QColor pixel(const QImage& image, QPointF logical);

// Whether some pixel under the logical rectangle is lighter than `level` on each of red, green and blue.
bool hasLightPixel(const QImage& image, const QRectF& logical, int level = 150);

// `layer` composited over `below`.
QColor over(RgbaColour layer, QColor below);

// Whether the pixel under `logical` is within `tolerance` of `expected` on each of red, green and blue.
::testing::AssertionResult pixelNear(const QImage& image, QPointF logical, QColor expected,
                                     int tolerance = 3);

// A rendered pixel's colour, opaque, as the contrast and colour-difference measures take it.
RgbaColour colourOf(QColor pixel);

// How far a text stands out from its ground: the contrast ratio between the pixel under `ground` and the
// pixel under `textBox` least like it, which is the text's colour where a stroke covers whole pixels.
double textContrast(const QImage& image, const QRectF& textBox, QPointF ground);

// The average difference per channel (0 to 255) between a 1x image and a 2x image scaled down to it.
double scaleDifference(const QImage& at1x, const QImage& at2x);

// Every wrapped text under `root` that shows is as tall as its lines at the width it has: a text that fits
// on one line is one line tall, and none has room for lines it does not have. Returns how many one-line
// texts it checked.
int expectWrappedTextsFit(const QWidget* root);

// Renders `widget` at device pixel ratios 1 and 2 into <group>/<name>_1x.png and _2x.png, runs `checks` on
// each (pixel checks take logical points) and expects both to look alike.
// `alike` bounds scaleDifference; cards of dense small text differ a little more in their antialiasing.
void renderAndCheck(QWidget& widget, const QString& group, const QString& name,
                    const std::function<void(const QImage&)>& checks, double alike = 2.5);

} // namespace lumetra::RenderHarness
