#pragma once

#include "core/Presenters/DashboardPresenter.h"

#include <QAbstractButton>

namespace lumetra {

// A capsule button with a short title, filled for the suggested action.
class ActionPill final : public QAbstractButton {
    Q_OBJECT
public:
    ActionPill(const QString& title, bool filled, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ActionPillLook m_look;
};

} // namespace lumetra
