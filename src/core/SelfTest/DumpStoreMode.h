#pragma once

#include <iosfwd>

namespace lumetra::SelfTest {

// "--dumpstore": prints every decodable journal record, oldest first. Always 0.
int runDumpStore(std::ostream& out);

} // namespace lumetra::SelfTest
