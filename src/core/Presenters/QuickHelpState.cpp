/*
 * Every hover change cancels the pending show first, so only the latest entry's timer can show the
 * bubble.
 */
#include "core/Presenters/QuickHelpState.h"

namespace lumetra {

QuickHelpState::~QuickHelpState() {
    m_loop.cancel(m_pending);
}

void QuickHelpState::hoverChanged(bool inside) {
    m_loop.cancel(m_pending);
    m_pending = 0;
    if (inside) {
        m_pending = m_loop.schedule(Seconds(kShowDelay), [this] {
            // Cleared so the id of a timer that has already fired is not kept.
            m_pending = 0;
            setShown(true);
        });
    } else {
        setShown(false);
    }
}

void QuickHelpState::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (m_onChange)
        m_onChange();
}

} // namespace lumetra
