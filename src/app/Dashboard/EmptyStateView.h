#pragma once

#include "app/Kit/BoundAction.h"
#include "core/Presenters/DashboardPresenter.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;

namespace lumetra {

class ActionPill;

// What the dashboard shows before it has any quota: whether readings are on the way, and two ways
// forward, connecting Claude or demo mode. It keeps the last "Connect Claude" message while it lives.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    // `installClaudeBridge` runs the installer and returns its message for the user.
    EmptyStateView(bool codexFound, BoundAction<std::string()> installClaudeBridge,
                   BoundAction<void()> onEnableDemo, QWidget* parent = nullptr);

    const EmptyStateModel& model() const { return m_model; }
    ActionPill* connectClaudeButton() const { return m_connect; }
    ActionPill* demoButton() const { return m_demo; }

private:
    void connectClaude();

    EmptyStateModel m_model;
    BoundAction<std::string()> m_installClaudeBridge;
    QLabel* m_message;
    ActionPill* m_connect;
    ActionPill* m_demo;
};

} // namespace lumetra
