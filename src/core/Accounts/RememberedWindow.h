#pragma once

#include "core/Accounts/RememberedResetState.h"
#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"

#include <optional>

namespace lumetra {

// The last verified reading of one quota window of a remembered account.
struct RememberedWindow {
    WindowKind windowKind = WindowKind::unknown;
    double usedPercent = 0;
    std::optional<Date> resetAt;

    bool operator==(const RememberedWindow&) const = default;

    // A reset at or before now has elapsed.
    RememberedResetState resetState(Date now) const;
};

} // namespace lumetra
