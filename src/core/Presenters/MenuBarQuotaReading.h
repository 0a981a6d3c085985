#pragma once

#include "core/Models/SettingsModels.h"

#include <string>

namespace lumetra {

// One provider's figure in the menu bar: a whole percentage such as "42%", or "—".
struct MenuBarQuotaReading {
    DisplayProvider provider = DisplayProvider::codex;
    std::string value;

    bool operator==(const MenuBarQuotaReading&) const = default;
};

} // namespace lumetra
