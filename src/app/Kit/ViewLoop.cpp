#include "app/Kit/ViewLoop.h"

#include "app/Platform/QtRunLoop.h"

namespace lumetra::ViewLoop {

namespace {

RunLoop* g_installed = nullptr;

} // namespace

RunLoop& get() {
    if (g_installed)
        return *g_installed;
    // Left to the process's end: timers of views that outlive main must still find their loop.
    static auto* own = new QtRunLoop;
    return *own;
}

void install(RunLoop* loop) {
    g_installed = loop;
}

Scope::Scope(RunLoop& loop) : m_previous(g_installed) {
    g_installed = &loop;
}

Scope::~Scope() {
    g_installed = m_previous;
}

} // namespace lumetra::ViewLoop
