#pragma once

#include "core/Presenters/MenuBarMarksPresenter.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <set>
#include <utility>
#include <vector>

class QPainter;

namespace lumetra::MenuBarMarks {

// Everything the provider-marks display modes draw: the provider logos, the title in its inline and
// stacked forms, and the logo masks the tide fills. The presenter decides; these functions measure text
// and paint. Main thread only. `dark` is the panel's appearance, read once by the caller.

QFont font();
QFont stackedNumberFont();
QFont stackedNameFont();

// The brand mark where we have one, else the provider's fallback symbol; false only if neither exists.
bool hasLogo(DisplayProvider provider);
std::set<DisplayProvider> providersWithLogo();
// The logo in `colour`, `size` logical pixels square; null when the provider has no logo.
QImage logo(DisplayProvider provider, qreal size, const QColor& colour, qreal devicePixelRatio);
// The logo's shape at twice `size` in pixels (device pixel ratio 2), opaque where the logo is; null
// without a logo.
QImage logoMask(DisplayProvider provider, qreal size);

QColor activeColour(DisplayProvider provider, bool dark);

// Inline title. `layered` providers get blank room (the tide draws their logo over it).
std::vector<MenuBarMarksPresenter::TitleRun> inlineRuns(const std::vector<MenuBarQuotaReading>& readings,
                                                        const std::set<DisplayProvider>& layered);
QSizeF inlineTitleSize(const std::vector<MenuBarMarksPresenter::TitleRun>& runs);
// From the title's left edge to the middle of each spacer, in drawing order.
std::vector<std::pair<DisplayProvider, qreal>>
inlineLogoCentres(const std::vector<MenuBarMarksPresenter::TitleRun>& runs);
// From the title's top edge to the middle of its spacers.
qreal inlineLogoCentreY();
void paintInlineTitle(QPainter& painter, QPointF topLeft,
                      const std::vector<MenuBarMarksPresenter::TitleRun>& runs, bool dark);

// Stacked title: numbers under logos, one column per reading. `working` tints the logos drawn here.
QSizeF stackedTitleSize(std::size_t count);
void paintStackedTitle(QPainter& painter, QPointF topLeft, const std::vector<MenuBarQuotaReading>& readings,
                       const std::set<DisplayProvider>& working, const std::set<DisplayProvider>& layered,
                       bool dark);
// One stacked logo: the base colour, or the working colour (a three-colour gradient for Antigravity).
void drawStackedLogo(QPainter& painter, DisplayProvider provider, const QRectF& rect, bool working,
                     bool dark);

// The whole title as an image of its own size; null without readings.
QImage title(const std::vector<MenuBarQuotaReading>& readings, bool stacked,
             const std::set<DisplayProvider>& working, const std::set<DisplayProvider>& layered, bool dark,
             qreal devicePixelRatio);

} // namespace lumetra::MenuBarMarks
