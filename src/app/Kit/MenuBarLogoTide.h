#pragma once

#include "core/Platform/Clock.h"
#include "core/Presenters/MenuBarQuotaReading.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <map>
#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace lumetra {

// Provider logos drawn over a title: tinted while their agent works, with the tide sweeping through them
// while the work is animated. The owner says what to show on every redraw; the marks persist between
// calls so that a tide keeps its phase however often the owner redraws. The owner repaints while
// `isAnimating` and passes a steady clock's reading as `now`. Main thread only.
class MenuBarLogoTide {
public:
    struct Position {
        DisplayProvider provider = DisplayProvider::codex;
        QPointF centre;
    };

    // Shows exactly the listed logos, `size` square and centred on their points. `animated` wins over
    // `working`. A provider without a logo is skipped.
    void update(const std::vector<Position>& positions, const std::set<DisplayProvider>& working,
                const std::set<DisplayProvider>& animated, qreal size, bool dark, Seconds now);
    // The logos of a stacked title centred in `titleRect`, 15 square.
    void updateStacked(const QRectF& titleRect, const std::vector<MenuBarQuotaReading>& readings,
                       const std::set<DisplayProvider>& working, const std::set<DisplayProvider>& animated,
                       bool dark, Seconds now);

    // Every mark as it looks at `now`.
    void paint(QPainter& painter, Seconds now) const;
    // One mark alone at `now`, its own size square; null when the provider has no mark.
    QImage frame(DisplayProvider provider, Seconds now, qreal devicePixelRatio) const;

    bool isAnimating() const;
    bool hasMark(DisplayProvider provider) const;
    std::optional<QRectF> markRect(DisplayProvider provider) const;

private:
    struct Mark {
        qreal size = 0;
        QImage mask; // the logo's shape, twice the size in pixels
        QPointF centre;
        QColor fill;
        QColor tide;
        std::optional<Seconds> tideStart; // set while the tide runs
    };

    static std::optional<Mark> makeMark(DisplayProvider provider, qreal size);
    static void paintMark(QPainter& painter, const Mark& mark, const QRectF& rect, Seconds now);

    std::map<DisplayProvider, Mark> m_marks;
};

} // namespace lumetra
