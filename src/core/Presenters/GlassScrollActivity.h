#pragma once

#include "core/Platform/RunLoop.h"

#include <functional>

namespace lumetra {

// Whether the scroll thumb shows: every scroll movement (and the pointer entering the thumb) pings, and
// the thumb fades 1.1 s after the latest ping unless the pointer rests on it. Only a ping starts a new
// period, so a thumb whose period ran out under the pointer stays until the next ping.
class GlassScrollActivity {
public:
    static constexpr double kFadeDelay = 1.1;

    explicit GlassScrollActivity(RunLoop& loop) : m_loop(loop) {}
    ~GlassScrollActivity();
    GlassScrollActivity(const GlassScrollActivity&) = delete;
    GlassScrollActivity& operator=(const GlassScrollActivity&) = delete;

    void ping();
    // The pointer entering the thumb pings; leaving changes nothing else.
    void setHovering(bool hovering);

    bool active() const { return m_active; }
    bool hovering() const { return m_hovering; }
    // The thumb is drawn while active or hovered.
    bool visible() const { return m_active || m_hovering; }

    // Called after `active` or `hovering` changed.
    void onChange(std::function<void()> callback) { m_onChange = std::move(callback); }

private:
    void fade(int fadeID);
    void changed();

    RunLoop& m_loop;
    bool m_active = false;
    bool m_hovering = false;
    int m_fadeID = 0;
    RunLoop::TimerId m_timer = 0;
    std::function<void()> m_onChange;
};

} // namespace lumetra
