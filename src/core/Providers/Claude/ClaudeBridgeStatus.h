#pragma once

#include <optional>
#include <string>

namespace lumetra {

// Where the status-line bridge stands in Claude Code's settings.
struct ClaudeBridgeStatus {
    enum class State { error, notInstalled, installed, wrapping, foreign };

    State state = State::notInstalled;
    // The failure text of the error state; empty otherwise.
    std::string errorText;
    // The user's own status-line command: the one wrapped or that would be wrapped, or the foreign one.
    std::optional<std::string> previousCommand;

    // The state's case name; the error state as error("text") with the text escaped as a string literal.
    std::string stateDescription() const;
};

} // namespace lumetra
