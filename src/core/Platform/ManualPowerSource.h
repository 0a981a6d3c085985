#pragma once

#include "core/Platform/PowerSource.h"

#include <atomic>

namespace lumetra {

// A power source that tests switch by hand.
class ManualPowerSource final : public PowerSource {
public:
    explicit ManualPowerSource(bool onAC = true) : m_onAC(onAC) {}
    bool isOnACPower() const override { return m_onAC.load(); }
    void setOnACPower(bool onAC) { m_onAC.store(onAC); }

private:
    std::atomic<bool> m_onAC;
};

} // namespace lumetra
