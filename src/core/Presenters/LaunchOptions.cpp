/*
 * Turns command-line arguments into LaunchOptions: a flag is set only when one argument equals it
 * exactly, so "--preview=1" sets nothing, and the popover height is left to
 * PopoverHeight::fromArguments.
 */
#include "core/Presenters/LaunchOptions.h"

#include "core/Presenters/PopoverHeight.h"

#include <algorithm>

namespace lumetra {

LaunchOptions LaunchOptions::fromArguments(const std::vector<std::string>& arguments) {
    auto has = [&](const char* flag) {
        return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    LaunchOptions options;
    options.preview = has("--preview");
    options.capture = has("--capture");
    options.captureDesktop = has("--capture-desktop");
    options.startSettings = has("--start-settings");
    options.popoverHeight = PopoverHeight::fromArguments(arguments);
    return options;
}

} // namespace lumetra
