/*
 * Draws the scroll thumb capsule and keeps its hover target. GlassScroll calls place with the
 * presenter's geometry and activityChanged after each change of the activity; activityChanged
 * retargets a fade animator for the opacity and a spring for the capsule's width. Enter and leave
 * on the separate hit area set the activity's hovering flag, which comes back through the
 * activity's callback as another activityChanged. paintEvent draws the capsule at the current
 * width and opacity, right-aligned in a widget wide enough for the hovered width plus the shadow
 * margin.
 */
#include "app/Kit/GlassScrollThumb.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/FadeAnimator.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/SpringAnimator.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/GlassScrollActivity.h"
#include "core/Presenters/GlassScrollPresenter.h"
#include "core/Presenters/GlassSurfacePresenter.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

constexpr Spring kHoverSpring{0.28, 0.9};

} // namespace

// The room kept on every side of the capsule inside this widget.
int GlassScrollThumb::margin() {
    return 8; // the active shadow's reach
}

GlassScrollThumb::GlassScrollThumb(GlassScrollActivity& activity, QWidget* parent)
    : QWidget(parent), m_activity(activity),
      m_fade(new FadeAnimator(0, Seconds(Theme::kThumbFadeDuration), QEasingCurve::OutQuad, this)),
      m_width(new SpringAnimator(GlassScrollPresenter::kThumbWidth, this)), m_hitArea(new QWidget(parent)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hitArea->setAttribute(Qt::WA_NoSystemBackground);
    Accessibility::hide(this);
    Accessibility::hide(m_hitArea);
    m_hitArea->installEventFilter(this);
    // Stays hidden until the activity is visible.
    m_hitArea->hide();
    connect(m_fade, &FadeAnimator::valueChanged, this, [this](double value) {
        m_opacity = value;
        update();
    });
    // Width steps only repaint; capsuleWidth reads the spring's value at paint time.
    connect(m_width, &SpringAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

GlassScrollThumb::~GlassScrollThumb() {
    delete m_hitArea;
}

void GlassScrollThumb::activityChanged() {
    const double target = m_activity.visible() ? 1.0 : 0.0;
    const double width =
        m_activity.hovering() ? GlassScrollPresenter::kHoveredThumbWidth : GlassScrollPresenter::kThumbWidth;
    // Retargeting only on a real change keeps repeated pings from restarting the spring.
    if (m_width->target() != width)
        m_width->animateTo(width, kHoverSpring);
    // Compares with the running fade's target, or with the resting opacity when none runs, so an
    // unchanged target does not restart the fade.
    if (m_fade->running() ? m_fade->target() != target : m_opacity != target)
        m_fade->animateTo(target);
    // A faded thumb is not there to hover.
    m_hitArea->setVisible(m_activity.visible());
    m_hitArea->raise();
    update();
}

void GlassScrollThumb::settle() {
    m_opacity = m_activity.visible() ? 1.0 : 0.0;
    m_fade->jump(m_opacity);
    m_width->settle();
    update();
}

double GlassScrollThumb::capsuleWidth() const {
    return m_width->value();
}

void GlassScrollThumb::place(double top, double height, double trailingInset, int containerWidth) {
    const int m = margin();
    // The widest capsule plus the margin on both sides, so widening never needs a new geometry.
    const int width = int(GlassScrollPresenter::kHoveredThumbWidth) + 2 * m;
    const int right = int(std::lround(containerWidth - trailingInset));
    // The widget's right edge lies one margin past `right`, so the capsule's right edge (width
    // minus the margin) lands on `right`.
    setGeometry(right - width + m, int(std::lround(top)) - m, width, int(std::lround(height)) + 2 * m);
    // The hit area is exactly the hovered capsule's box, with no shadow margin.
    m_hitArea->setGeometry(right - int(GlassScrollPresenter::kHoveredThumbWidth), int(std::lround(top)),
                           int(GlassScrollPresenter::kHoveredThumbWidth), int(std::lround(height)));
}

bool GlassScrollThumb::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_hitArea) {
        if (event->type() == QEvent::Enter)
            m_activity.setHovering(true);
        else if (event->type() == QEvent::Leave)
            m_activity.setHovering(false);
    }
    return QWidget::eventFilter(watched, event);
}

void GlassScrollThumb::paintEvent(QPaintEvent*) {
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const double width = capsuleWidth();
    const int m = margin();
    // Right-aligned at the spring's current width; a radius of half the width rounds the ends into
    // a capsule.
    const QRectF capsule(this->width() - m - width, m, width, height() - 2 * m);
    GlassPainter::paintLook(painter, capsule, width / 2,
                            GlassSurfacePresenter::scrollThumb(m_activity.active()));
}

} // namespace lumetra
