/*
 * Draws one provider's logo through a MenuBarLogoTide centred in the widget. While the tide
 * animates, a repeating view-loop timer repaints it at about 30 frames a second. set and
 * resizeEvent both go through refresh, which hands the tide one-element working and animated sets.
 * paintEvent draws the tide at the clock's current time.
 */
#include "app/Kit/ProviderActivityMark.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ViewLoop.h"

#include <QPainter>

#include <cmath>

namespace lumetra {

namespace {

// 0.033 s, about 30 repaints a second.
constexpr Seconds kFrame(0.033);

} // namespace

ProviderActivityMark::ProviderActivityMark(std::function<Seconds()> clock, QWidget* parent)
    : QWidget(parent), m_loop(ViewLoop::get()) {
    // The default clock reads the view loop the widget already holds a reference to.
    m_clock = clock ? std::move(clock) : [&loop = m_loop] { return Seconds(toUnixSeconds(loop.now())); };
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessibility::hide(this);
}

ProviderActivityMark::~ProviderActivityMark() {
    // Cancels the frame timer so its callback, which captures this, cannot run after destruction.
    m_loop.cancel(m_frames);
}

void ProviderActivityMark::set(DisplayProvider provider, bool working, bool animated) {
    m_provider = provider;
    m_working = working;
    m_animated = animated;
    refresh();
}

QSize ProviderActivityMark::sizeHint() const {
    const int side = int(std::ceil(CardTheme::kAgentMarkFrame));
    return {side, side};
}

void ProviderActivityMark::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

// Nothing to place until there is a provider and the view has been given a size.
void ProviderActivityMark::refresh() {
    if (!m_provider || width() <= 0 || height() <= 0)
        return;
    // Each set holds at most the one provider.
    std::set<DisplayProvider> working, animated;
    if (m_working)
        working.insert(*m_provider);
    if (m_animated)
        animated.insert(*m_provider);
    m_tide.update({{*m_provider, QRectF(rect()).center()}}, working, animated, CardTheme::kAgentMarkSize,
                  true, m_clock());
    // std::exchange resets m_frames to 0, so a later animating refresh schedules a new timer. The
    // else-if avoids a second timer while one runs.
    if (!m_tide.isAnimating())
        m_loop.cancel(std::exchange(m_frames, 0));
    else if (!m_frames)
        m_frames = m_loop.scheduleRepeating(kFrame, [this] { update(); });
    update();
}

void ProviderActivityMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_tide.paint(painter, m_clock());
}

} // namespace lumetra
