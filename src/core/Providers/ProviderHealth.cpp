#include "core/Providers/ProviderHealth.h"

namespace lumetra {

namespace {
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace

std::size_t hashValue(const ProviderHealth& health) {
    std::size_t seed = std::hash<int>{}(static_cast<int>(health.state));
    combine(seed, std::hash<std::string>{}(health.detail));
    // Absent and present values hash apart, so an absent date never collides with the epoch.
    combine(seed, health.lastUpdate
                      ? std::hash<Date::rep>{}(health.lastUpdate->time_since_epoch().count()) + 1
                      : 0);
    combine(seed, health.lastError ? std::hash<std::string>{}(*health.lastError) + 1 : 0);
    return seed;
}

} // namespace lumetra
