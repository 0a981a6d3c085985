#pragma once

namespace lumetra {

// Whether the machine runs on mains power. Polling slows down on battery. Implementations are called
// from background queues and must be safe to share between threads.
class PowerSource {
public:
    virtual ~PowerSource() = default;
    // True on mains power, and also whenever the machine cannot tell (desktops without a power supply
    // class, unreadable files): only a clear "on battery" slows anything down.
    virtual bool isOnACPower() const = 0;
};

} // namespace lumetra
