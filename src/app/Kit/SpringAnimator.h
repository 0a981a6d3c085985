#pragma once

#include "core/Platform/RunLoop.h"
#include "core/Presenters/Spring.h"

#include <QObject>

#include <functional>

namespace lumetra {

// Drives one spring-animated value on the screen's refresh: the motion itself is the core's, this only
// reads the view loop's clock and asks for repaints until the value settles.
class SpringAnimator final : public QObject {
    Q_OBJECT
public:
    explicit SpringAnimator(double value, QObject* parent = nullptr);
    ~SpringAnimator() override;

    double value() const;
    double target() const { return m_motion.target(); }
    // Changes the motion (for example with retarget or jump) at the current time, then animates it.
    void change(const std::function<void(SpringMotion&, double now)>& step);
    void animateTo(double target, Spring spring);
    void jump(double value);
    // Ends any motion at its target: rendered frames and tests show the settled state.
    void settle();
    bool running() const { return m_timer != 0; }

signals:
    void valueChanged();

private:
    double now() const;
    void tick();
    void stop();

    RunLoop& m_loop;
    Date m_origin;
    SpringMotion m_motion;
    RunLoop::TimerId m_timer = 0;
};

} // namespace lumetra
