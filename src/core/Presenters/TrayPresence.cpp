/*
 * Builds the one-time notice shown when no tray appears, naming the hot key only when it can be
 * used.
 */
#include "core/Presenters/TrayPresence.h"

#include "core/Presenters/StatusItemPresenter.h"

namespace lumetra::TrayPresence {

Notice noTrayNotice(bool hotKeyAvailable) {
    std::string body = "The panel has no tray, so Lumetra shows no icon. To open it, start Lumetra again "
                       "from the app menu";
    // Both branches end with a full stop and a space, so the next sentence always follows cleanly.
    body += hotKeyAvailable ? std::string(" or press ") + StatusItemPresenter::kHotKeyText + ". " : ". ";
    body += "For the icon, the panel needs a StatusNotifier host (on GNOME, the AppIndicator extension).";
    return {"Lumetra is running", body};
}

} // namespace lumetra::TrayPresence
