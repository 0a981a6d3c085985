#pragma once

#include <memory>

namespace lumetra::ProcessExit {

// Hands an object to the end of the process: it is never destroyed, and its memory goes back with the
// process. For the large tables of a console mode that ends right after, whose hundreds of thousands of
// small blocks would take longer to free one by one than the rest of the run.
void leave(std::shared_ptr<void> object);

} // namespace lumetra::ProcessExit
