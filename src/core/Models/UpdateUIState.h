#pragma once

#include <optional>
#include <string>

namespace lumetra {

// The software update's progress as the popover's footer shows it: one state at a time.
struct UpdateUIState {
    enum class Kind {
        idle,
        checking,
        updateAvailable, // `text` is the version on offer
        downloading,     // `progress` 0…1 once the length is known
        extracting,      // `progress` as reported
        readyToInstall,
        installing,
        upToDate,
        error // `text` is the message
    };

    Kind kind = Kind::idle;
    std::string text;
    std::optional<double> progress;

    static UpdateUIState idle() { return {}; }
    static UpdateUIState checking() { return {Kind::checking, {}, {}}; }
    static UpdateUIState updateAvailable(std::string version) {
        return {Kind::updateAvailable, std::move(version), {}};
    }
    static UpdateUIState downloading(std::optional<double> progress) {
        return {Kind::downloading, {}, progress};
    }
    static UpdateUIState extracting(std::optional<double> progress) {
        return {Kind::extracting, {}, progress};
    }
    static UpdateUIState readyToInstall() { return {Kind::readyToInstall, {}, {}}; }
    static UpdateUIState installing() { return {Kind::installing, {}, {}}; }
    static UpdateUIState upToDate() { return {Kind::upToDate, {}, {}}; }
    static UpdateUIState error(std::string message) { return {Kind::error, std::move(message), {}}; }

    friend bool operator==(const UpdateUIState&, const UpdateUIState&) = default;
};

} // namespace lumetra
