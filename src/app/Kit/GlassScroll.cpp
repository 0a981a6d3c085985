/*
 * A QScrollArea without system bars whose position is shown by a GlassScrollThumb and tracked by a
 * GlassScrollActivity. Each scroll-bar value change, each change of content height and the first
 * show ping the activity and re-place the thumb from GlassScrollPresenter::thumb; the activity's
 * change callback then tells the thumb to retarget its fade and width. A left press on the area
 * starts a possible drag that sets the offset through GlassScrollPresenter::dragOffset.
 * scrollIntoView walks up through every enclosing scroll area and records the span in a
 * GlassScroll, so keepInView can bring it back when the view shrinks.
 */
#include "app/Kit/GlassScroll.h"

#include "app/Kit/GlassScrollThumb.h"
#include "app/Kit/ViewLoop.h"
#include "core/Presenters/GlassScrollActivity.h"
#include "core/Presenters/GlassScrollPresenter.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lumetra {

void scrollIntoView(QWidget* widget, QWidget* root) {
    scrollIntoView(std::vector<QWidget*>{widget}, root);
}

void scrollIntoView(const std::vector<QWidget*>& widgets, QWidget* root) {
    // Only the first widget's ancestors are walked; an empty list or a null first widget does
    // nothing.
    if (widgets.empty() || !widgets.front())
        return;
    // The walk stops below `root`, so areas at or above it keep their position.
    for (QWidget* above = widgets.front()->parentWidget(); above && above != root;
         above = above->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(above);
        QWidget* content = area ? area->widget() : nullptr;
        // Ancestors that are not scroll areas, or whose content does not hold every widget (a null
        // one included), are skipped; each nested area that holds them all scrolls.
        if (!content || !std::all_of(widgets.begin(), widgets.end(),
                                     [content](QWidget* w) { return w && content->isAncestorOf(w); }))
            continue;
        // Starting at the extremes lets the min and max over the widgets find the span's top and
        // bottom.
        double top = content->height();
        double bottom = 0;
        for (QWidget* w : widgets) {
            const double y = w->mapTo(content, QPoint(0, 0)).y();
            top = std::min(top, y);
            bottom = std::max(bottom, y + w->height());
        }
        QScrollBar* bar = area->verticalScrollBar();
        const double offset =
            GlassScrollPresenter::revealOffset(bar->value(), top, bottom, GlassScrollPresenter::kRevealMargin,
                                               content->height(), area->viewport()->height());
        // The scroll bar holds whole pixels, so the offset is rounded.
        bar->setValue(int(std::lround(offset)));
        // Only a GlassScroll remembers the span, for keepInView.
        if (auto* glass = qobject_cast<GlassScroll*>(area))
            glass->m_revealed.assign(widgets.begin(), widgets.end());
    }
}

GlassScroll::GlassScroll(QWidget* parent)
    : QScrollArea(parent), m_activity(std::make_unique<GlassScrollActivity>(ViewLoop::get())),
      m_thumb(new GlassScrollThumb(*m_activity, this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is resized to the area's width.
    setWidgetResizable(true);
    // Not a Tab stop of its own: the focus goes to the controls it holds, and it scrolls to them.
    setFocusPolicy(Qt::NoFocus);
    // No style sheet here: a broad transparent one would also restyle scroll bars elsewhere in the window.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_activity->onChange([this] { m_thumb->activityChanged(); });
    // Every change of the scroll position counts as movement.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GlassScroll::contentMoved);
}

GlassScroll::~GlassScroll() {
    // The thumb and its hover area reach the activity, which goes before Qt deletes the children.
    m_activity->onChange(nullptr);
    delete m_thumb;
}

void GlassScroll::setContent(QWidget* content) {
    setWidget(content);
    // Setting the widget turns background filling back on for it and the viewport.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Lets eventFilter see the content's resizes; the height is recorded so a resize that keeps it
    // is not taken as movement.
    content->installEventFilter(this);
    m_contentHeight = content->height();
    // Keeps the thumb above the new content.
    m_thumb->raise();
    placeThumb();
}

double GlassScroll::offset() const {
    return verticalScrollBar()->value();
}

void GlassScroll::setOffset(double offset) {
    verticalScrollBar()->setValue(int(std::lround(offset)));
}

bool GlassScroll::eventFilter(QObject* watched, QEvent* event) {
    // A new content height counts as movement; a resize of the container alone does not.
    if (watched == widget() && event->type() == QEvent::Resize && widget()->height() != m_contentHeight) {
        m_contentHeight = widget()->height();
        contentMoved();
    }
    return QScrollArea::eventFilter(watched, event);
}

void GlassScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Only a shrinking view can push the focused control out of sight.
    if (event->size().height() < event->oldSize().height())
        keepInView();
    placeThumb();
}

void GlassScroll::keepInView() {
    QWidget* content = widget();
    QWidget* focus = QApplication::focusWidget();
    if (!content || !focus || !content->isAncestorOf(focus))
        return;
    std::vector<QWidget*> span;
    // QPointer turns destroyed widgets null; hidden ones and ones moved out of the content are
    // dropped too.
    for (const QPointer<QWidget>& widget : m_revealed)
        if (widget && widget->isVisible() && content->isAncestorOf(widget))
            span.push_back(widget);
    // When the focus is not within the remembered span, only the focused control is brought into
    // view.
    if (std::find(span.begin(), span.end(), focus) == span.end())
        span = {focus};
    // The walk stops at this area's parent, so only this area and areas inside it scroll.
    scrollIntoView(span, parentWidget());
}

void GlassScroll::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Only the first show pings, so the thumb appears once when the view opens.
    if (m_everShown)
        return;
    m_everShown = true;
    m_activity->ping();
    placeThumb();
}

void GlassScroll::contentMoved() {
    m_activity->ping();
    placeThumb();
}

void GlassScroll::placeThumb() {
    const double content = widget() ? widget()->height() : 0;
    const auto thumb =
        GlassScrollPresenter::thumb(offset(), content, viewport()->height(), m_activity->hovering());
    // When the presenter gives no thumb, the thumb widget is hidden.
    m_thumb->setVisible(thumb.has_value());
    if (thumb)
        m_thumb->place(thumb->top, thumb->height, thumb->trailingInset, width());
}

void GlassScroll::mousePressEvent(QMouseEvent* event) {
    // Other buttons keep the base behaviour.
    if (event->button() != Qt::LeftButton) {
        QScrollArea::mousePressEvent(event);
        return;
    }
    // A press only records where it began; accepting it keeps the move events coming here.
    m_pressed = true;
    m_dragging = false;
    m_pressPosition = event->globalPosition();
    m_pressOffset = offset();
    event->accept();
}

void GlassScroll::mouseMoveEvent(QMouseEvent* event) {
    // Without a press of our own, or once the left button is up, the base class handles the move.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPointF travel = event->globalPosition() - m_pressPosition;
    // Like a pan gesture, a drag starts only once the pointer has really moved.
    if (!m_dragging && travel.manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    const double content = widget() ? widget()->height() : 0;
    // The offset is computed from the press's offset and the whole travel since then, so rounding
    // does not add up over many moves.
    setOffset(GlassScrollPresenter::dragOffset(m_pressOffset, travel.y(), content, viewport()->height()));
    event->accept();
}

void GlassScroll::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends both the press and the drag.
    m_pressed = m_dragging = false;
    QScrollArea::mouseReleaseEvent(event);
}

} // namespace lumetra
