#include "core/Platform/ProcessExit.h"

#include <mutex>
#include <vector>

namespace lumetra::ProcessExit {

void leave(std::shared_ptr<void> object) {
    static std::mutex mutex;
    // Never destroyed, so that nothing it holds is freed at exit either.
    static auto* left = new std::vector<std::shared_ptr<void>>();
    std::lock_guard lock(mutex);
    left->push_back(std::move(object));
}

} // namespace lumetra::ProcessExit
