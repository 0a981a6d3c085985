/*
 * Renders the menu bar title from quota readings in two layouts. Inline: the presenter turns
 * readings into runs of text, separators, logos and spacers, which are measured with one pinned
 * font and painted left to right on a shared baseline; spacers paint nothing, and
 * `inlineLogoCentres` reports where their providers' logos belong. Stacked: each reading gets a
 * column with its number above and, below, either its logo (tinted when working, skipped when
 * layered) or its short name. A logo comes from the provider's brand mark when Symbols has it,
 * else from a fallback symbol. `title` picks the layout and paints into a transparent image at the
 * requested pixel ratio.
 */
#include "app/Kit/MenuBarMarks.h"

#include "app/Kit/QtColour.h"
#include "app/Kit/Symbols.h"
#include "core/Presenters/MenuBarTitleBuilder.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumetra::MenuBarMarks {

namespace MP = MenuBarMarksPresenter;
using Kind = MP::TitleRun::Kind;

namespace {

// Pinned so that the title measures and renders the same on every machine; its digits are tabular.
QFont pinnedFont(qreal pixelSize) {
    QFont result(QStringLiteral("DejaVu Sans"));
    // The pixel size is rounded to a whole pixel, e.g. 12.6 becomes 13.
    result.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    result.setWeight(QFont::Medium);
    return result;
}

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

// Room above the baseline: the taller of the text and a spacer, which sits on the baseline.
qreal inlineBaseline() {
    // If the ascent were 10.5 and the spacer 12, the baseline would sit 12 below the top, so a
    // spacer never pokes above the title.
    return std::max(QFontMetricsF(font()).ascent(), MP::kInlineSpacerSize);
}

// Logos and spacers have fixed widths; text and separators fall through to be measured. Sizing,
// centring and painting all use this one rule, so their positions agree.
qreal runWidth(const MP::TitleRun& run, const QFontMetricsF& metrics) {
    switch (run.kind) {
    case Kind::logo:
        return MP::kInlineLogoSize;
    case Kind::spacer:
        return MP::kInlineSpacerSize;
    case Kind::text:
    case Kind::separator:
        break;
    }
    return metrics.horizontalAdvance(qText(run.text));
}

QImage transparentImage(QSizeF size, qreal devicePixelRatio) {
    // Both sides are rounded up so a fractional logical size is not clipped, e.g. 20.25 wide at
    // ratio 2 gives 41 pixels.
    QImage image(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                 static_cast<int>(std::ceil(size.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

qreal deviceRatio(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace

QFont font() {
    return pinnedFont(MP::kTitleFontSize);
}

QFont stackedNumberFont() {
    return pinnedFont(MP::kStackedNumberFontSize);
}

QFont stackedNameFont() {
    return pinnedFont(MP::kStackedNameFontSize);
}

bool hasLogo(DisplayProvider provider) {
    const auto mark = MP::brandMark(provider);
    // The same two sources `logo` tries, in the same order: the brand mark in Symbols, then the
    // fallback symbol.
    return (mark && Symbols::hasMark(qText(*mark))) || Symbols::has(qText(MP::fallbackSymbol(provider)));
}

std::set<DisplayProvider> providersWithLogo() {
    std::set<DisplayProvider> result;
    // Each call asks Symbols again about every provider.
    for (const DisplayProvider provider : allCases<DisplayProvider>())
        if (hasLogo(provider))
            result.insert(provider);
    return result;
}

QImage logo(DisplayProvider provider, qreal size, const QColor& colour, qreal devicePixelRatio) {
    const auto mark = MP::brandMark(provider);
    if (mark && Symbols::hasMark(qText(*mark)))
        return Symbols::markImage(qText(*mark), size, colour, devicePixelRatio);
    return Symbols::image(qText(MP::fallbackSymbol(provider)), size, colour, devicePixelRatio);
}

QImage logoMask(DisplayProvider provider, qreal size) {
    // White at ratio 2: callers use only the alpha as a shape, rendered at twice the logical size
    // in pixels.
    return logo(provider, size, Qt::white, 2);
}

QColor activeColour(DisplayProvider provider, bool dark) {
    return qColour(MP::activeColour(provider, dark));
}

std::vector<MP::TitleRun> inlineRuns(const std::vector<MenuBarQuotaReading>& readings,
                                     const std::set<DisplayProvider>& layered) {
    return MP::inlineRuns(readings, layered, providersWithLogo());
}

QSizeF inlineTitleSize(const std::vector<MP::TitleRun>& runs) {
    // No runs yields an empty size.
    if (runs.empty())
        return {};
    const QFontMetricsF metrics(font());
    qreal width = 0;
    for (const auto& run : runs)
        width += runWidth(run, metrics);
    // The height is the room above the baseline plus the font's descent.
    return {width, inlineBaseline() + metrics.descent()};
}

std::vector<std::pair<DisplayProvider, qreal>> inlineLogoCentres(const std::vector<MP::TitleRun>& runs) {
    const QFontMetricsF metrics(font());
    std::vector<std::pair<DisplayProvider, qreal>> centres;
    qreal before = 0;
    for (const auto& run : runs) {
        // Only spacers that carry a provider report a centre, at the width of all earlier runs
        // plus half a spacer; with 30 before a spacer of 12 the centre is 36.
        if (run.kind == Kind::spacer && run.provider)
            centres.emplace_back(*run.provider, before + MP::kInlineSpacerSize / 2);
        before += runWidth(run, metrics);
    }
    return centres;
}

qreal inlineLogoCentreY() {
    // A spacer sits on the baseline, so its middle is half a spacer above it.
    return inlineBaseline() - MP::kInlineSpacerSize / 2;
}

void paintInlineTitle(QPainter& painter, QPointF topLeft, const std::vector<MP::TitleRun>& runs, bool dark) {
    const QFontMetricsF metrics(font());
    const QColor label = qColour(MP::labelColour(dark));
    const QColor separator = qColour(MP::separatorColour(dark));
    const qreal baseline = topLeft.y() + inlineBaseline();
    qreal x = topLeft.x();
    painter.save();
    painter.setFont(font());
    for (const auto& run : runs) {
        const qreal width = runWidth(run, metrics);
        // An inline logo sits with its bottom on the baseline and takes the label colour; spacers
        // draw nothing but still advance `x` below.
        if (run.kind == Kind::logo && run.provider) {
            const QRectF rect(x, baseline - MP::kInlineLogoSize, MP::kInlineLogoSize, MP::kInlineLogoSize);
            painter.drawImage(rect, logo(*run.provider, MP::kInlineLogoSize, label, deviceRatio(painter)));
        } else if (run.kind == Kind::text || run.kind == Kind::separator) {
            painter.setPen(run.kind == Kind::text ? label : separator);
            painter.drawText(QPointF(x, baseline), qText(run.text));
        }
        x += width;
    }
    painter.restore();
}

QSizeF stackedTitleSize(std::size_t count) {
    const auto size = MP::stackedSize(count);
    return {size.width, size.height};
}

void drawStackedLogo(QPainter& painter, DisplayProvider provider, const QRectF& rect, bool working,
                     bool dark) {
    const qreal ratio = deviceRatio(painter);
    QImage image = logo(provider, rect.width(), Qt::white, ratio);
    if (image.isNull())
        return;
    QPainter layer(&image);
    // SourceIn keeps the white logo's alpha and takes the fill's colour, so the logo is recoloured
    // in its own shape.
    layer.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const QRectF local(0, 0, rect.width(), rect.height());
    if (working && provider == DisplayProvider::antigravity) {
        // 45°: from the lower left corner to the upper right one.
        QLinearGradient gradient(local.bottomLeft(), local.topRight());
        const auto stops = MP::antigravityGradient();
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.setColorAt(static_cast<qreal>(i) / static_cast<qreal>(stops.size() - 1),
                                qColour(stops[i]));
        layer.fillRect(local, gradient);
    } else {
        // Working logos take the provider's active colour; idle ones the theme's base colour.
        layer.fillRect(local, working ? activeColour(provider, dark) : qColour(MP::baseColour(dark)));
    }
    layer.end();
    painter.drawImage(rect, image);
}

void paintStackedTitle(QPainter& painter, QPointF topLeft, const std::vector<MenuBarQuotaReading>& readings,
                       const std::set<DisplayProvider>& working, const std::set<DisplayProvider>& layered,
                       bool dark) {
    const QColor label = qColour(MP::labelColour(dark));
    const QFontMetricsF numberMetrics(stackedNumberFont());
    const QFontMetricsF nameMetrics(stackedNameFont());
    painter.save();
    painter.setPen(label);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const auto& reading = readings[i];
        const qreal centre = topLeft.x() + MP::stackedColumnCentre(i);
        const QString number = qText(MP::stackedNumber(reading.value));
        // Centring on the tight glyph box rather than the advance centres the digits as drawn,
        // without side bearings.
        const QRectF glyphs = numberMetrics.tightBoundingRect(number);
        painter.setFont(stackedNumberFont());
        painter.drawText(QPointF(centre - glyphs.center().x(), topLeft.y() + MP::kStackedNumberBaseline),
                         number);
        if (hasLogo(reading.provider)) {
            // Layered providers get no logo painted here, though their number is still drawn.
            if (!layered.count(reading.provider)) {
                const auto rect = MP::stackedLogoRect(i);
                drawStackedLogo(painter, reading.provider,
                                QRectF(topLeft.x() + rect.x, topLeft.y() + rect.y, rect.width, rect.height),
                                working.count(reading.provider) > 0, dark);
            }
        } else {
            // Without a logo the short name is centred by its advance, its baseline raised by the
            // descent so its lowest glyphs end at the name's bottom line.
            const QString name = qText(MenuBarTitleBuilder::shortName(reading.provider));
            painter.setFont(stackedNameFont());
            painter.drawText(QPointF(centre - nameMetrics.horizontalAdvance(name) / 2,
                                     topLeft.y() + MP::kStackedNameBottom - nameMetrics.descent()),
                             name);
        }
    }
    painter.restore();
}

QImage title(const std::vector<MenuBarQuotaReading>& readings, bool stacked,
             const std::set<DisplayProvider>& working, const std::set<DisplayProvider>& layered, bool dark,
             qreal devicePixelRatio) {
    // No readings gives a null image, before any sizing or painting.
    if (readings.empty())
        return {};
    if (stacked) {
        QImage image = transparentImage(stackedTitleSize(readings.size()), devicePixelRatio);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        paintStackedTitle(painter, {0, 0}, readings, working, layered, dark);
        return image;
    }
    const auto runs = inlineRuns(readings, layered);
    QImage image = transparentImage(inlineTitleSize(runs), devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paintInlineTitle(painter, {0, 0}, runs, dark);
    return image;
}

} // namespace lumetra::MenuBarMarks
