#pragma once

#include "core/Platform/RunLoop.h"

namespace lumetra {

// The run loop, and with it the clock, that every animation, fade, delay and guard of the views runs on.
// The application installs its own loop at launch; tests install a ManualRunLoop and step it. No view
// makes a loop of its own or reads the real clock.
namespace ViewLoop {

// The installed loop; before anything is installed, one Qt loop of the process's own.
RunLoop& get();
// Views made from now on run on `loop` (nullptr: the process's own again). Main thread only; the loop
// must outlive the views made on it.
void install(RunLoop* loop);

// Installs a loop for a scope and puts the previous one back after it.
class Scope {
public:
    explicit Scope(RunLoop& loop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    RunLoop* m_previous;
};

} // namespace ViewLoop

} // namespace lumetra
