#pragma once

#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"

#include <cstdint>

namespace lumetra {

// Token counts from the local usage history, as the Claude estimator needs them.
class UsageTokenSource {
public:
    virtual ~UsageTokenSource() = default;
    // The provider's tokens counted from the minute that contains `since` on.
    virtual std::int64_t tokens(Provider provider, Date since) const = 0;
};

} // namespace lumetra
