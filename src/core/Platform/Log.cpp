#include "core/Platform/Log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace lumetra::Log {

namespace {
// Constant-initialised, so a writer installed during static initialisation is never overwritten.
constinit std::atomic<Writer> g_errorWriter{nullptr};
} // namespace

void setErrorWriter(Writer writer) {
    g_errorWriter.store(writer);
}

void error(std::string_view message) {
    if (Writer writer = g_errorWriter.load()) {
        writer(message);
        return;
    }
    std::string line(message);
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

} // namespace lumetra::Log
