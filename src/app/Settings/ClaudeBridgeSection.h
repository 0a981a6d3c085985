#pragma once

#include "app/Settings/SettingsSection.h"

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace lumetra {

class StatusPill;

// The Claude bridge card: where Claude Code's status-line bridge stands, read each time the screen shows
// and after each button, with the buttons that install, repair and remove it and the last one's message.
class ClaudeBridgeSection final : public SettingsSection {
    Q_OBJECT
public:
    ClaudeBridgeSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs&) override {}

    StatusPill* pill() const { return m_pill; }
    // "Install", "Repair", "Uninstall".
    const std::vector<QAbstractButton*>& buttons() const { return m_buttons; }
    // The last button's message, kept for this showing of the screen.
    const std::optional<std::string>& bridgeMessage() const { return m_bridgeMessage; }

private:
    void readStatus();
    void showMessage(std::string message);

    StatusPill* m_pill;
    std::vector<QAbstractButton*> m_buttons;
    QLabel* m_message;
    std::optional<std::string> m_bridgeMessage;
};

} // namespace lumetra
