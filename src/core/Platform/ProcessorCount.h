#pragma once

namespace lumetra::ProcessorCount {

// The processors this process may run on: fewer than the machine has when it is pinned to some of
// them (taskset, a container's cpuset). Work split across more threads than this only takes turns.
unsigned available();

} // namespace lumetra::ProcessorCount
