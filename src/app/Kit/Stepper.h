#pragma once

#include "core/Presenters/StepperModel.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace lumetra {

// A number stepper: a pair of "−" and "+" segments, after an optional label painted at its left. Read as
// a spin button named by its label (or its accessible name), with the value and the increase and decrease
// actions. A press only asks (`stepRequested` with the value it leads to); the value moves when its owner
// sets the model that comes back. Up and Down (and + and −) step it from the keyboard, Page Up and Page
// Down by the model's larger step, Home and End to the lowest and highest value.
class Stepper final : public QWidget {
    Q_OBJECT
public:
    explicit Stepper(QWidget* parent = nullptr);

    void setModel(const StepperModel& model);
    const StepperModel& model() const { return m_model; }
    // The visible label; empty draws the segments alone.
    void setLabel(const QString& label, const QFont& font, const QColor& colour);
    const QString& label() const { return m_label; }

    // A value asked for from outside (a screen reader): snapped to the step from the minimum and kept in
    // the range; asks only when it differs from the current value.
    void requestValue(double value);
    void stepUp();
    void stepDown();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void stepRequested(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Segment { none, down, up };
    QRectF segmentsRect() const;
    Segment segmentAt(QPointF position) const;
    void ask(int value);

    StepperModel m_model;
    QString m_label;
    QColor m_labelColour;
    Segment m_pressed = Segment::none;
};

} // namespace lumetra
