/*
 * Decides whether the scroll thumb is active, through pings and one pending fade timer on the run
 * loop. Each ping raises `m_fadeID`, so a fade acts only when no ping came after it.
 */
#include "core/Presenters/GlassScrollActivity.h"

namespace lumetra {

GlassScrollActivity::~GlassScrollActivity() {
    // The pending fade's callback captures `this`, so its timer is cancelled here.
    m_loop.cancel(m_timer);
}

void GlassScrollActivity::ping() {
    const bool wasActive = m_active;
    m_active = true;
    const int id = ++m_fadeID;
    // Only the newest fade can act; dropping the older timer just saves a wake-up.
    m_loop.cancel(m_timer);
    m_timer = m_loop.schedule(Seconds(kFadeDelay), [this, id] { fade(id); });
    if (!wasActive)
        changed();
}

void GlassScrollActivity::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    changed();
    if (hovering)
        ping();
}

void GlassScrollActivity::fade(int fadeID) {
    // `m_timer` is cleared first because this timer has fired. A stale id, the pointer resting on
    // the thumb, or an already inactive thumb leave the state unchanged.
    m_timer = 0;
    if (fadeID != m_fadeID || m_hovering || !m_active)
        return;
    m_active = false;
    changed();
}

void GlassScrollActivity::changed() {
    if (m_onChange)
        m_onChange();
}

} // namespace lumetra
