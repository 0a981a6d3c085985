#pragma once

#include <string>

namespace lumetra::BuildInfo {

// The version the build was made as ("0.1.0").
std::string version();
// Where "Report a bug or suggestion" writes to: $LUMETRA_FEEDBACK_ADDRESS, else the build's setting (the
// CMake cache variable of that name). Empty when neither names one: the message then has no recipient yet.
std::string feedbackAddress();

} // namespace lumetra::BuildInfo
