#pragma once

#include "core/Models/Enumerations.h"

#include <map>
#include <optional>
#include <string>

namespace lumetra::ScenarioMultipliers {

// Future usage factors by reasoning effort (relative to high) and speed mode (relative to standard).
const std::map<std::string, double>& claudeEffort();
const std::map<std::string, double>& codexEffort();
const std::map<std::string, double>& codexSpeed();

std::optional<double> effortMultiplier(Provider provider, const std::optional<std::string>& effort);
std::optional<double> speedMultiplier(const std::optional<std::string>& speed);

} // namespace lumetra::ScenarioMultipliers
