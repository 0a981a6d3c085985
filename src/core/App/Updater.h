#pragma once

namespace lumetra {

// Whether the application can update itself. Updates are offered only by a build signed for distribution;
// a Linux build is unsigned and is updated by its package manager, so it never runs an update framework
// and the popover shows no update control.
class Updater {
public:
    // Only a build signed for distribution starts the framework.
    static bool isDeveloperIDSigned() { return false; }

    // True when a framework runs and has a feed to read.
    bool isConfigured() const { return false; }
    // The user's "Check for updates"; nothing to ask without a framework.
    void checkForUpdates() {}
};

} // namespace lumetra
