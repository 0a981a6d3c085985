#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::ScriptDeployer {

// Copies the bundled script `name` into the data folder as an executable (0755) and returns the copy's
// path. The copy replaces any earlier one atomically, so a hook never finds the script missing or half
// written. A missing resource gives none without a log line; a failed copy logs `failurePrefix` and
// the reason, and leaves the earlier copy in place.
std::optional<std::filesystem::path> deploy(const std::string& name, std::string_view failurePrefix);

} // namespace lumetra::ScriptDeployer
