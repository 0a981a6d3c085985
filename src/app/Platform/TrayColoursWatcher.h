#pragma once

#include "core/Presenters/StatusItemPresenter.h"

#include <QObject>

#include <cstdint>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace lumetra {

// Follows the colours the XEmbed tray manager publishes for its icons while the application runs: a
// change of the manager's _NET_SYSTEM_TRAY_COLORS, a manager that goes, and a new one that takes the tray.
// On a display connection of its own, so that what it asks to hear of leaves the toolkit's event masks
// alone. Does nothing outside X11. Main thread only.
class TrayColoursWatcher final : public QObject {
    Q_OBJECT
public:
    // Connects to `display` (the environment's when empty).
    explicit TrayColoursWatcher(const QByteArray& display = {}, QObject* parent = nullptr);
    ~TrayColoursWatcher() override;

    // The colours now; none without a manager or when it publishes none.
    const std::optional<StatusItemPresenter::TrayColours>& colours() const { return m_colours; }
    // Whether it is connected to a display and listening.
    bool watching() const { return m_notifier != nullptr; }

signals:
    // The colours differ from the last ones told.
    void changed();

private:
    // Finds the manager, asks to hear of its property changes and its end, and reads its colours.
    void follow();
    void readColours();
    void drain();
    // What `event` (an xcb_generic_event_t) asks for: 0 nothing, 1 read the colours again, 2 find the
    // manager again.
    int handle(const void* event) const;

    xcb_connection_t* m_connection = nullptr;
    int m_screen = 0;
    std::uint32_t m_root = 0;
    std::uint32_t m_manager = 0;
    std::uint32_t m_selection = 0;
    std::uint32_t m_property = 0;
    std::uint32_t m_managerMessage = 0;
    QSocketNotifier* m_notifier = nullptr; // a child
    std::optional<StatusItemPresenter::TrayColours> m_colours;
};

} // namespace lumetra
