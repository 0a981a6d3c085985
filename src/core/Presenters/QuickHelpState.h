#pragma once

#include "core/Platform/RunLoop.h"

#include <functional>

namespace lumetra {

// When a help bubble shows: 0.2 s after the pointer entered, unless it left before; leaving hides it at
// once. At most one pending show exists.
class QuickHelpState {
public:
    static constexpr double kShowDelay = 0.2;

    explicit QuickHelpState(RunLoop& loop) : m_loop(loop) {}
    ~QuickHelpState();
    QuickHelpState(const QuickHelpState&) = delete;
    QuickHelpState& operator=(const QuickHelpState&) = delete;

    void hoverChanged(bool inside);
    bool shown() const { return m_shown; }
    // Called after `shown` changed.
    void onChange(std::function<void()> callback) { m_onChange = std::move(callback); }

private:
    void setShown(bool shown);

    RunLoop& m_loop;
    bool m_shown = false;
    RunLoop::TimerId m_pending = 0;
    std::function<void()> m_onChange;
};

} // namespace lumetra
