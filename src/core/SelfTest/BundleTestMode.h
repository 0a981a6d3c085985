#pragma once

#include <iosfwd>

namespace lumetra::SelfTest {

// "--bundletest": prints where the installed bridge script is, or "NOT FOUND"; 0 when found, 1 when not.
int runBundleTest(std::ostream& out);

} // namespace lumetra::SelfTest
