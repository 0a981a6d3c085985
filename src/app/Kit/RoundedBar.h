#pragma once

#include "core/Presenters/RgbaColour.h"

#include <QWidget>

namespace lumetra {

// A filled rounded rectangle of a fixed height, as wide as its layout makes it: the bars of the history
// charts. A decoration: screen readers read the chart's columns instead.
class RoundedBar : public QWidget {
    Q_OBJECT
public:
    RoundedBar(double height, RgbaColour colour, double radius, QWidget* parent = nullptr);

    void setBar(double height, RgbaColour colour);
    double barHeight() const { return m_height; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_height;
    RgbaColour m_colour;
    double m_radius;
};

} // namespace lumetra
