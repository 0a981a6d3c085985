#pragma once

#include "core/Platform/Clock.h"

#include <optional>

namespace lumetra {

// Where a remembered window stands against its reset: still ahead, already passed, or unknown.
struct RememberedResetState {
    enum class Kind { expected, elapsed, unknown };

    Kind kind = Kind::unknown;
    std::optional<Date> date; // present for expected and elapsed

    static RememberedResetState expected(Date date) { return {Kind::expected, date}; }
    static RememberedResetState elapsed(Date date) { return {Kind::elapsed, date}; }
    static RememberedResetState unknown() { return {}; }

    bool operator==(const RememberedResetState&) const = default;
};

} // namespace lumetra
