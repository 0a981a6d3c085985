#pragma once

#include <string>
#include <vector>

namespace lumetra {

// The application's own alerts: their texts and buttons, the first button being the default.
struct AppAlert {
    enum class Style { informational, warning };

    Style style = Style::informational;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;

    // Quitting could not write the pending settings. Buttons: keep open (0), quit without saving (1).
    static AppAlert settingsNotSaved();
    // Whether to show agent activity in the tray. Buttons: enable (0), not now (1).
    static AppAlert activityConsent();
};

} // namespace lumetra
