#pragma once

#include <string_view>

namespace lumetra::Log {

// How the platform layer reports a failure that has no caller to return it to. The application's logger
// (AppLogger, which keeps its file in the data folder above this layer) installs itself as the writer
// whenever it is part of the program; without one the line goes to standard error.
using Writer = void (*)(std::string_view message);
void setErrorWriter(Writer writer);
void error(std::string_view message);

} // namespace lumetra::Log
