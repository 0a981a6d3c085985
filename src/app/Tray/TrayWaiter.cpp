/*
 * Two routes lead to `check`: the session bus reports the StatusNotifierWatcher name registering,
 * or the loop's repeating poll fires every `kPollMs`. The first check that finds the tray
 * available emits `appeared` once and stops both routes.
 */
#include "app/Tray/TrayWaiter.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace lumetra {

TrayWaiter::TrayWaiter(RunLoop& loop, std::function<bool()> available, QObject* parent)
    : QObject(parent), m_available(std::move(available)), m_loop(loop) {
    m_watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                        QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayWaiter::check);
    m_poll = m_loop.scheduleRepeating(Seconds(kPollMs / 1000.0), [this] { check(); });
}

TrayWaiter::~TrayWaiter() {
    m_loop.cancel(m_poll);
}

void TrayWaiter::check() {
    if (m_done || !m_available())
        return;
    m_done = true;
    // The exchange zeroes `m_poll`, so the destructor's cancel finds no live timer.
    m_loop.cancel(std::exchange(m_poll, 0));
    m_watcher->disconnect(this);
    emit appeared();
}

} // namespace lumetra
