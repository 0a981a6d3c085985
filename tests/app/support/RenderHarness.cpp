/*
 * Draws widgets off screen into images and checks those images for tests. `render` shows a widget
 * without a window, lets pending events run, and paints it into a transparent image at a device
 * pixel ratio; `pixel`, `pixelNear`, `textContrast` and `hasLightPixel` then read that image in
 * logical coordinates. `renderAndCheck` draws at 1x and 2x, saves both, runs the same checks on
 * each and compares the two. `pinFonts` loads the DejaVu faces once per process and sets a
 * 13-pixel unhinted application font. `viewLoop` is one run loop, shared by all callers, that
 * starts at `fixedNow`, and `advance` moves it forward.
 */
#include "app/support/RenderHarness.h"

#include "support/Contrast.h"

#include "app/Kit/Theme.h"
#include "core/Presenters/Palette.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace lumetra::RenderHarness {

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

class Stage final : public QWidget {
protected:
    // Fills the whole stage with the backdrop, so child widgets are drawn over the app's top
    // background colour rather than over transparency.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), backdrop()); }
};

} // namespace

QColor backdrop() {
    return qColour(Palette::backgroundTop);
}

void pinFonts() {
    // Fonts are added once per process. A failed ASSERT_GE returns from pinFonts before `loaded`
    // or the application font is set.
    static bool loaded = false;
    if (!loaded) {
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString(kFontFolder) + file);
            ASSERT_GE(id, 0) << "missing font " << file << " (Debian package fonts-dejavu-core)";
        }
        loaded = true;
    }
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

ManualRunLoop& viewLoop() {
    // Built on the first call, starting at `fixedNow`; every later call gets this same loop.
    static ManualRunLoop loop(fixedNow());
    return loop;
}

void advance(Seconds by) {
    viewLoop().advance(by);
    // Lets Qt handle the events posted during the advance, so a render that follows shows their
    // effect.
    QApplication::processEvents();
}

Date fixedNow() {
    return fromUnixSeconds(1741064767);
}

std::unique_ptr<QWidget> makeStage(QSize size) {
    auto stage = std::make_unique<Stage>();
    stage->setAttribute(Qt::WA_DontShowOnScreen);
    stage->resize(size);
    return stage;
}

QImage render(QWidget& widget, double devicePixelRatio) {
    // Showing with WA_DontShowOnScreen gives the widget its layout and polish without a window; a
    // widget that is already visible is left as it is.
    if (!widget.isVisible()) {
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.show();
    }
    QApplication::processEvents();
    // The image is sized in device pixels: a 200x100 widget at ratio 2 gives a 400x200 image.
    // Setting the ratio on the image lets `render` paint in logical coordinates.
    const QSize size = widget.size() * devicePixelRatio;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // Areas the widget leaves unpainted keep alpha 0.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QString save(const QImage& image, const QString& group, const QString& name) {
    const QString folder = QString(LUMETRA_RENDER_DIR) + "/" + group;
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

QColor pixel(const QImage& image, QPointF logical) {
    const double ratio = image.devicePixelRatio();
    // The centre of the logical pixel: at 2x, the lower right of its four device pixels.
    const QPoint device(int(std::floor(logical.x() * ratio + ratio / 2 - 0.5)),
                        int(std::floor(logical.y() * ratio + ratio / 2 - 0.5)));
    return QColor::fromRgba(image.pixel(device));
}

RgbaColour colourOf(QColor pixel) {
    // Alpha is forced to 1, so the pixel is treated as opaque.
    return {pixel.redF(), pixel.greenF(), pixel.blueF(), 1};
}

double textContrast(const QImage& image, const QRectF& textBox, QPointF ground) {
    const RgbaColour base = colourOf(pixel(image, ground));
    const double ratio = image.devicePixelRatio();
    // Scales the box to device pixels, widens it to whole pixels and clips it to the image, so a
    // box past the edge reads only pixels that exist.
    const QRect device =
        QRectF(textBox.topLeft() * ratio, textBox.size() * ratio).toAlignedRect() & image.rect();
    // 1 is the lowest possible ratio, so an empty box returns 1.
    double best = 1;
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            best = std::max(
                best, lumetra::testing::contrastRatio(colourOf(QColor::fromRgba(image.pixel(x, y))), base));
    return best;
}

QColor over(RgbaColour layer, QColor below) {
    // Source-over blending of a translucent layer on an opaque colour: white at alpha 0.25 over
    // black gives 0.25 grey.
    const double a = layer.alpha;
    auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(layer.red, below.redF())), float(mix(layer.green, below.greenF())),
                            float(mix(layer.blue, below.blueF())));
}

::testing::AssertionResult pixelNear(const QImage& image, QPointF logical, QColor expected, int tolerance) {
    const QColor actual = pixel(image, logical);
    // The largest single-channel difference is compared with `tolerance`; alpha is ignored.
    const int worst =
        std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                  std::abs(actual.blue() - expected.blue())});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << logical.x() << ", " << logical.y() << ") at " << image.devicePixelRatio()
           << "x: " << actual.name().toStdString() << ", expected " << expected.name().toStdString()
           << " within " << tolerance;
}

double scaleDifference(const QImage& at1x, const QImage& at2x) {
    const QImage a = at1x.convertToFormat(QImage::Format_ARGB32);
    // Smooths the 2x image down to the 1x size so the two compare pixel by pixel. The result is
    // the mean absolute difference per channel, from 0 to 255.
    const QImage b = at2x.scaled(at1x.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * a.width() * a.height());
}

void renderAndCheck(QWidget& widget, const QString& group, const QString& name,
                    const std::function<void(const QImage&)>& checks, double alike) {
    const QImage one = render(widget, 1), two = render(widget, 2);
    save(one, group, name + "_1x");
    save(two, group, name + "_2x");
    {
        SCOPED_TRACE("1x");
        checks(one);
    }
    {
        SCOPED_TRACE("2x");
        checks(two);
    }
    // Edges and text differ a little in antialiasing; a layer drawn at another size or place would not.
    EXPECT_LT(scaleDifference(one, two), alike) << name.toStdString();
}

int expectWrappedTextsFit(const QWidget* root) {
    int oneLine = 0;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        const std::string text = label->text().toStdString();
        // The label must be no taller than its text needs at its current width.
        EXPECT_LE(label->height(), label->heightForWidth(label->width())) << text;
        // As tall as the text set on one line of unlimited width.
        const int lineHeight = label->heightForWidth(QWIDGETSIZE_MAX);
        // When the text fits on one line at the content width, the label must not be taller than
        // one line.
        if (QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width()) {
            ++oneLine;
            EXPECT_LE(label->height(), lineHeight) << "one line of text: " << text;
        }
    }
    // The count of one-line labels lets a caller check that the one-line rule was applied at all.
    return oneLine;
}

bool hasLightPixel(const QImage& image, const QRectF& logical, int level) {
    // Steps of half a logical pixel reach every device pixel at 2x: x 3.0 reads device 6 and x 3.5
    // reads device 7.
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5) {
            const QColor p = pixel(image, {x, y});
            if (p.red() > level && p.green() > level && p.blue() > level)
                return true;
        }
    return false;
}

} // namespace lumetra::RenderHarness
