/*
 * Keeps one mark per shown provider logo in a map keyed by provider, so that a tide's start time
 * survives from one redraw to the next. `update`, or `updateStacked` after it turns a stacked
 * title's readings into positions, drops marks that are no longer listed, remakes any whose size
 * changed, and refreshes each mark's centre, fill and tide colour. `paint` and `frame` both draw
 * through `paintMark`, which fills the mark's square, sweeps the tide band over it and cuts the
 * result to the logo's mask. `isAnimating` is true while any mark has a tide start.
 */
#include "app/Kit/MenuBarLogoTide.h"

#include "app/Kit/MenuBarMarks.h"
#include "app/Kit/QtColour.h"
#include "core/Presenters/LogoTideAnimation.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace Tide = LogoTideAnimation;

void MenuBarLogoTide::update(const std::vector<Position>& positions, const std::set<DisplayProvider>& working,
                             const std::set<DisplayProvider>& animated, qreal size, bool dark, Seconds now) {
    // Marks whose provider is missing from `positions` go first, so the map ends up with only
    // listed providers, less those without a logo.
    std::erase_if(m_marks, [&](const auto& item) {
        return std::none_of(positions.begin(), positions.end(),
                            [&](const Position& p) { return p.provider == item.first; });
    });
    for (const auto& position : positions) {
        auto found = m_marks.find(position.provider);
        // A mark made at another size has a mask of the wrong size, so it is discarded and remade
        // below; that also drops its tide start, and a running tide starts again from `now`.
        if (found != m_marks.end() && found->second.size != size) {
            m_marks.erase(found);
            found = m_marks.end();
        }
        if (found == m_marks.end()) {
            auto made = makeMark(position.provider, size);
            // `makeMark` gives nothing when the logo mask is null; such a provider gets no mark,
            // and `hasMark` and `markRect` report it as absent.
            if (!made)
                continue;
            found = m_marks.emplace(position.provider, std::move(*made)).first;
        }
        Mark& mark = found->second;
        mark.centre = position.centre;
        // The presenter picks the fill and an optional tide colour from the provider's working and
        // animated state and the theme.
        const auto paint = Tide::markPaint(position.provider, working.count(position.provider) > 0,
                                           animated.count(position.provider) > 0, dark);
        mark.fill = qColour(paint.fill);
        if (paint.tide) {
            mark.tide = qColour(*paint.tide);
            // A running tide keeps its phase.
            if (!mark.tideStart)
                mark.tideStart = now;
        } else {
            // Clearing the start stops the tide; a later tide begins at phase zero, and
            // `isAnimating` turns false once no mark has a start.
            mark.tideStart.reset();
        }
    }
}

void MenuBarLogoTide::updateStacked(const QRectF& titleRect, const std::vector<MenuBarQuotaReading>& readings,
                                    const std::set<DisplayProvider>& working,
                                    const std::set<DisplayProvider>& animated, bool dark, Seconds now) {
    // One centre per reading is indexed by `i` below, so the presenter must return
    // `readings.size()` entries.
    const auto centres = MenuBarMarksPresenter::stackedLogoCentres(
        readings.size(), {titleRect.center().x(), titleRect.center().y()});
    std::vector<Position> positions;
    for (std::size_t i = 0; i < readings.size(); ++i)
        positions.push_back({readings[i].provider, QPointF(centres[i].x, centres[i].y)});
    update(positions, working, animated, MenuBarMarksPresenter::kStackedLogoSize, dark, now);
}

void MenuBarLogoTide::paint(QPainter& painter, Seconds now) const {
    for (const auto& [provider, mark] : m_marks)
        paintMark(
            painter, mark,
            QRectF(mark.centre.x() - mark.size / 2, mark.centre.y() - mark.size / 2, mark.size, mark.size),
            now);
}

QImage MenuBarLogoTide::frame(DisplayProvider provider, Seconds now, qreal devicePixelRatio) const {
    const auto found = m_marks.find(provider);
    if (found == m_marks.end())
        return {};
    const qreal size = found->second.size;
    // Pixels are rounded up so the square is never cut short, e.g. size 15 at ratio 1.5 gives
    // ceil(22.5) = 23.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintMark(painter, found->second, QRectF(0, 0, size, size), now);
    return image;
}

bool MenuBarLogoTide::isAnimating() const {
    return std::any_of(m_marks.begin(), m_marks.end(),
                       [](const auto& item) { return item.second.tideStart; });
}

bool MenuBarLogoTide::hasMark(DisplayProvider provider) const {
    return m_marks.count(provider) > 0;
}

std::optional<QRectF> MenuBarLogoTide::markRect(DisplayProvider provider) const {
    const auto found = m_marks.find(provider);
    if (found == m_marks.end())
        return std::nullopt;
    const Mark& mark = found->second;
    return QRectF(mark.centre.x() - mark.size / 2, mark.centre.y() - mark.size / 2, mark.size, mark.size);
}

std::optional<MenuBarLogoTide::Mark> MenuBarLogoTide::makeMark(DisplayProvider provider, qreal size) {
    QImage mask = MenuBarMarks::logoMask(provider, size);
    if (mask.isNull())
        return std::nullopt;
    Mark mark;
    mark.size = size;
    mark.mask = std::move(mask);
    return mark;
}

void MenuBarLogoTide::paintMark(QPainter& painter, const Mark& mark, const QRectF& rect, Seconds now) {
    // Fill and band are painted in the mark's square, then cut to the logo's shape.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = static_cast<int>(std::ceil(mark.size * ratio));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter local(&layer);
    local.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, mark.size, mark.size);
    local.fillRect(square, mark.fill);
    if (mark.tideStart) {
        // The band's place comes from the time since the tide started and the mark's size; the
        // gradient runs vertically across the band alone.
        const auto band = Tide::band(now - *mark.tideStart, mark.size);
        QLinearGradient gradient(0, band.top, 0, band.top + band.height);
        for (const auto& stop : Tide::kStops) {
            QColor colour = mark.tide;
            // Each stop's alpha scales the tide colour's own alpha, e.g. a stop of 0.5 on a tide
            // alpha of 0.8 gives 0.4.
            colour.setAlphaF(static_cast<float>(stop.alpha * mark.tide.alphaF()));
            gradient.setColorAt(stop.location, colour);
        }
        local.fillRect(QRectF(0, band.top, mark.size, band.height), gradient);
    }
    // DestinationIn keeps the layer only where the mask is opaque, scaled by its alpha; the mask's
    // white colour plays no part.
    local.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    local.drawImage(square, mark.mask);
    // The local painter must end before the layer is drawn, so that all of its painting is in the
    // image.
    local.end();
    painter.drawImage(rect, layer);
}

} // namespace lumetra
