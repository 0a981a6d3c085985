#pragma once

#include <filesystem>
#include <string>

namespace lumetra::testing {

// Writes an executable script (mode 0755) at `path`, creating its folder; `script` is the whole file,
// shebang line included.
std::filesystem::path writeTool(const std::filesystem::path& path, const std::string& script);

} // namespace lumetra::testing
