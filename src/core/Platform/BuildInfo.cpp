/*
 * Gives the build's version and the feedback address from compile-time definitions that default to
 * empty strings; a non-empty environment variable overrides the address.
 */
#include "core/Platform/BuildInfo.h"

#include <cstdlib>

#ifndef LUMETRA_VERSION
#define LUMETRA_VERSION ""
#endif
#ifndef LUMETRA_FEEDBACK_ADDRESS_DEFAULT
#define LUMETRA_FEEDBACK_ADDRESS_DEFAULT ""
#endif

namespace lumetra::BuildInfo {

std::string version() {
    return LUMETRA_VERSION;
}

std::string feedbackAddress() {
    if (const char* address = std::getenv("LUMETRA_FEEDBACK_ADDRESS"); address && *address)
        return address;
    return LUMETRA_FEEDBACK_ADDRESS_DEFAULT;
}

} // namespace lumetra::BuildInfo
