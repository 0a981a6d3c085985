#pragma once

#include "core/Platform/PowerSource.h"

#include <filesystem>

namespace lumetra {

// Reads the kernel's power supply class: the adapters ("Mains" and "USB" supplies) and their "online"
// files. On mains when any adapter is online or when no adapter can be read; on battery only when every
// readable adapter says it is offline.
class SysfsPowerSource final : public PowerSource {
public:
    explicit SysfsPowerSource(std::filesystem::path root = "/sys/class/power_supply");
    bool isOnACPower() const override;

private:
    std::filesystem::path m_root;
};

} // namespace lumetra
