#pragma once

namespace lumetra {

// What a coding agent is doing, as the activity monitor sees it.
enum class ToolActivity { idle, working, done };

} // namespace lumetra
