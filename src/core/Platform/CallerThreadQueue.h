#pragma once

#include "core/Platform/TaskQueue.h"

namespace lumetra {

// A queue that runs every task at once on the caller's thread: what a store uses when it was given no
// queue of its own, as a console tool or a synchronous test may well want.
class CallerThreadQueue final : public TaskQueue {
public:
    void async(Task task) override { task(); }
    void syncRun(Task task) override { task(); }
    bool isCurrent() const override { return true; }
};

} // namespace lumetra
