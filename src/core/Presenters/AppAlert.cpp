#include "core/Presenters/AppAlert.h"

namespace lumetra {

AppAlert AppAlert::settingsNotSaved() {
    return {Style::warning,
            "Couldn\u2019t save your settings",
            "Keep Lumetra open, check that storage is available, then try quitting again.",
            {"Keep Open", "Quit Without Saving"}};
}

AppAlert AppAlert::activityConsent() {
    return {
        Style::informational,
        "Show agent activity in the menu bar?",
        "Lumetra can show when Claude Code or Codex is working. If alerts are on, you\u2019ll also get a "
        "notification when a task finishes.\n\nThis adds a small, removable hook to Claude Code and Codex. "
        "You can turn it off any time in Settings.",
        {"Enable", "Not now"}};
}

} // namespace lumetra
