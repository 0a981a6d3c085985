#include "app/Tray/TrayWaiter.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace lumetra {

TrayWaiter::TrayWaiter(std::function<bool()> available, QObject* parent)
    : QObject(parent), m_available(std::move(available)) {
    m_watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                        QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayWaiter::check);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &TrayWaiter::check);
    m_poll.start();
}

void TrayWaiter::check() {
    if (m_done || !m_available())
        return;
    m_done = true;
    m_poll.stop();
    m_watcher->disconnect(this);
    emit appeared();
}

} // namespace lumetra
