/*
 * Draws the menu-bar title from quota readings, stacked or inline, through MenuBarMarks, at a
 * fixed size equal to the title's size. setTitle and setDarkAppearance ignore input equal to what
 * is held. A new title also updates the size hint, because the width depends on the readings. Only
 * the stacked form takes the working set.
 */
#include "app/Tray/MenuBarMarkTitle.h"

#include "app/Kit/MenuBarMarks.h"

#include <QPainter>

#include <cmath>

namespace lumetra {

MenuBarMarkTitle::MenuBarMarkTitle(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MenuBarMarkTitle::setTitle(std::vector<MenuBarQuotaReading> readings, bool stacked,
                                std::set<DisplayProvider> working) {
    // Identical publishes change nothing, so the widget neither relays out nor repaints.
    if (readings == m_readings && stacked == m_stacked && working == m_working)
        return;
    m_readings = std::move(readings);
    m_stacked = stacked;
    m_working = std::move(working);
    updateGeometry();
    update();
}

void MenuBarMarkTitle::setDarkAppearance(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

// With no readings the size is zero, and paintEvent then draws nothing.
QSizeF MenuBarMarkTitle::titleSize() const {
    if (m_readings.empty())
        return {};
    if (m_stacked)
        return MenuBarMarks::stackedTitleSize(m_readings.size());
    return MenuBarMarks::inlineTitleSize(MenuBarMarks::inlineRuns(m_readings, {}));
}

QSize MenuBarMarkTitle::sizeHint() const {
    const QSizeF size = titleSize();
    // Rounds up, so a 37.2 × 18.0 title asks for 38 × 18 and is never clipped.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize MenuBarMarkTitle::minimumSizeHint() const {
    // Equal to the size hint, so a layout cannot squeeze the widget below its title.
    return sizeHint();
}

void MenuBarMarkTitle::paintEvent(QPaintEvent*) {
    if (m_readings.empty())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (m_stacked)
        MenuBarMarks::paintStackedTitle(painter, {0, 0}, m_readings, m_working, {}, m_dark);
    else
        MenuBarMarks::paintInlineTitle(painter, {0, 0}, MenuBarMarks::inlineRuns(m_readings, {}), m_dark);
}

} // namespace lumetra
