#include "SelfTest/SelfTest.h"

namespace lumetra::SelfTest {

std::optional<int> runIfRequested(int, char**) { return std::nullopt; }

} // namespace lumetra::SelfTest
