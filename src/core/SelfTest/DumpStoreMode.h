#pragma once

namespace lumetra::SelfTest {

// "--dumpstore": prints every decodable journal record, oldest first. Always 0.
int runDumpStore();

} // namespace lumetra::SelfTest
