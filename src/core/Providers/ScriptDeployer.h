#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::ScriptDeployer {

struct Deployed {
    std::optional<std::filesystem::path> path; // the copy, when it was made
    // Why no copy was made, as one sentence that names the file or folder at fault: the data folder's
    // problem, the bundled script that could not be read, or the copy that could not be written. Empty
    // when the copy was made, and when the bundled script is missing.
    std::string failure;
    bool resourceMissing() const { return !path && failure.empty(); }
};

// Copies the bundled script `name` into the data folder as an executable (0755), first making what is
// missing of the folder, as LocalFileStore::checkUsable does. The copy replaces any earlier one
// atomically, so a hook never finds the script missing or half written. A missing resource gives no path
// and no log line (and makes nothing); a failed copy logs `failurePrefix` and the reason, and leaves the
// earlier copy in place.
Deployed deploy(const std::string& name, std::string_view failurePrefix);

} // namespace lumetra::ScriptDeployer
