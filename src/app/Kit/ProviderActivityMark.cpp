#include "app/Kit/ProviderActivityMark.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/Theme.h"

#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace lumetra {

namespace {

constexpr int kFrameMilliseconds = 33;

Seconds steadyNow() {
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

ProviderActivityMark::ProviderActivityMark(std::function<Seconds()> clock, QWidget* parent)
    : QWidget(parent), m_clock(clock ? std::move(clock) : steadyNow), m_frames(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_frames->setInterval(kFrameMilliseconds);
    Accessibility::hide(this);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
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
    std::set<DisplayProvider> working, animated;
    if (m_working)
        working.insert(*m_provider);
    if (m_animated)
        animated.insert(*m_provider);
    m_tide.update({{*m_provider, QRectF(rect()).center()}}, working, animated, CardTheme::kAgentMarkSize,
                  true, m_clock());
    if (m_tide.isAnimating())
        m_frames->start();
    else
        m_frames->stop();
    update();
}

void ProviderActivityMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_tide.paint(painter, m_clock());
}

} // namespace lumetra
