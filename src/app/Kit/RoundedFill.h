#pragma once

#include <QColor>
#include <QWidget>

namespace lumetra {

// A plain surface: its whole rectangle filled in one colour with rounded corners, behind what it holds.
class RoundedFill final : public QWidget {
    Q_OBJECT
public:
    RoundedFill(const QColor& colour, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    double m_radius;
};

} // namespace lumetra
