#pragma once

#include "core/Platform/RunLoop.h"

#include <QObject>

#include <functional>

class QDBusServiceWatcher;

namespace lumetra {

// Waits for a tray to appear: a StatusNotifierWatcher taking its name on the session bus, or an XEmbed
// tray, which announces itself only on X11 and is looked for every few seconds.
class TrayWaiter final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 2000;

    // Looks on `loop`'s timers.
    TrayWaiter(RunLoop& loop, std::function<bool()> available, QObject* parent = nullptr);
    ~TrayWaiter() override;

    // Looks now; emits `appeared` once a tray is there, then stops looking.
    void check();

signals:
    void appeared();

private:
    std::function<bool()> m_available;
    RunLoop& m_loop;
    RunLoop::TimerId m_poll = 0;
    QDBusServiceWatcher* m_watcher; // a child
    bool m_done = false;
};

} // namespace lumetra
