#pragma once

#include "core/Providers/Codex/CodexConfig.h"

#include <string_view>

namespace lumetra::CodexConfigReader {

// ~/.codex/config.toml, read afresh; the empty record when it is missing or unreadable.
CodexConfig read();
// A line scanner over the plain assignments above the first table header; it stops at the first line
// it cannot read as a single-line assignment. A key given twice counts as not given.
CodexConfig parse(std::string_view text);

} // namespace lumetra::CodexConfigReader
