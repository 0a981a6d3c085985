#pragma once

#include <string>

namespace lumetra::SelfTest::ConsoleText {

// A used percentage as the console modes print it: whole, halves away from zero, then "%"; "—" when not
// finite. A value beyond the 64-bit range (the decoder accepts 1e308) prints as that range's end.
std::string wholePercent(double value);

} // namespace lumetra::SelfTest::ConsoleText
