#pragma once

#include <optional>

namespace lumetra::SelfTest {

// Looks at the command line before anything else starts. A recognised console flag runs its mode and
// gives the exit code; otherwise none, and the caller starts the application.
std::optional<int> runIfRequested(int argc, char** argv);

} // namespace lumetra::SelfTest
