#pragma once

#include "core/Platform/PowerSource.h"

#include <filesystem>

namespace lumetra {

// Reads the kernel's power supply class: the adapters ("Mains" and "USB" supplies) with their "online"
// files and the batteries with their "status". On mains when any adapter is online; otherwise on battery
// only when a battery says it is discharging, and on mains when nothing can be read.
class SysfsPowerSource final : public PowerSource {
public:
    explicit SysfsPowerSource(std::filesystem::path root = "/sys/class/power_supply");
    bool isOnACPower() const override;

private:
    std::filesystem::path m_root;
};

} // namespace lumetra
