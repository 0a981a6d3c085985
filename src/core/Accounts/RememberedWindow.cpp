/*
 * Places a window's reset against now: unknown without a date, expected while later than now,
 * otherwise elapsed.
 */
#include "core/Accounts/RememberedWindow.h"

namespace lumetra {

RememberedResetState RememberedWindow::resetState(Date now) const {
    if (!resetAt)
        return RememberedResetState::unknown();
    if (*resetAt > now)
        return RememberedResetState::expected(*resetAt);
    return RememberedResetState::elapsed(*resetAt);
}

} // namespace lumetra
