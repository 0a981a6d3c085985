#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <vector>

namespace lumetra {

class PortalGlobalShortcuts;

// Alt+Super+G for the whole desktop, through a key grab on the X11 root window (with and without NumLock
// and CapsLock). Wayland offers no such grab: there the key goes through the desktop portal's global
// shortcuts where it has them, and is otherwise unavailable, said once in the log, and the application
// goes on without it. Another program holding the same grab leaves it unavailable too.
class GlobalHotKey final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    bool registered() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activated();

private:
    void grab();
    void ungrab();

    std::uint8_t m_keycode = 0;
    // Outside X11; a child.
    PortalGlobalShortcuts* m_portal = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace lumetra
