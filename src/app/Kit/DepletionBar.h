#pragma once

#include "core/Presenters/RgbaColour.h"

#include <QWidget>

namespace lumetra {

// The thin bar of a remembered window: a faint track and the used share, without animation.
class DepletionBar : public QWidget {
    Q_OBJECT
public:
    DepletionBar(double fraction, RgbaColour colour, double height, QWidget* parent = nullptr);

    void setValue(double fraction, RgbaColour colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    RgbaColour m_colour;
};

} // namespace lumetra
