#pragma once

#include "app/Kit/BoundAction.h"
#include "app/Settings/PopoverScreenView.h"

#include <optional>
#include <string>

class QAbstractButton;
class QLabel;

namespace lumetra {

class ProviderConnectList;

// The first-run screen: the coding tools that can be connected and how they stand, what the app sends
// off this computer, sample data, the Claude status-line bridge, and the way to the dashboard. It keeps
// the last "Connect Claude" message while it lives.
class OnboardingScreen final : public PopoverScreenView {
    Q_OBJECT
public:
    struct Actions {
        // Demo mode on; the dismiss action follows.
        BoundAction<void()> enableDemo;
        // Installs the bridge and returns its message for the user.
        BoundAction<std::string()> installClaudeBridge;
        BoundAction<void()> refreshConnections;
        // Ends onboarding.
        BoundAction<void()> dismiss;
    };

    explicit OnboardingScreen(Actions actions, QWidget* parent = nullptr);

    void setInputs(const PopoverScreenInputs& inputs) override;

    const std::optional<std::string>& claudeMessage() const { return m_claudeMessage; }
    ProviderConnectList* connections() const { return m_connections; }
    QAbstractButton* previewButton() const { return m_preview; }
    QAbstractButton* connectClaudeButton() const { return m_connect; }
    QAbstractButton* doneButton() const { return m_done; }

private:
    void connectClaude();

    Actions m_actions;
    std::optional<std::string> m_claudeMessage;
    ProviderConnectList* m_connections;
    QLabel* m_message;
    QAbstractButton* m_preview;
    QAbstractButton* m_connect;
    QAbstractButton* m_done;
};

} // namespace lumetra
