#pragma once

#include "core/Platform/RunLoop.h"

#include <QEasingCurve>
#include <QObject>

namespace lumetra {

// Moves one value (an opacity, a hover strength) from where it stands to a target over a fixed time along
// an easing curve, on the view loop's clock and frames.
class FadeAnimator final : public QObject {
    Q_OBJECT
public:
    FadeAnimator(double value, Seconds duration, QEasingCurve::Type curve, QObject* parent = nullptr);
    ~FadeAnimator() override;

    double value() const { return m_value; }
    double target() const { return m_to; }
    bool running() const { return m_timer != 0; }
    void setDuration(Seconds duration) { m_duration = duration; }
    // Starts from the current value.
    void animateTo(double target);
    // Stops any motion at `value`; emits nothing.
    void jump(double value);

signals:
    void valueChanged(double value);
    // The value reached its target.
    void finished();

private:
    void tick();
    void stop();

    RunLoop& m_loop;
    Seconds m_duration;
    QEasingCurve m_curve;
    double m_value;
    double m_from;
    double m_to;
    Date m_start;
    RunLoop::TimerId m_timer = 0;
};

} // namespace lumetra
