#pragma once

#include "core/Presenters/StatusPillPresenter.h"

#include <QWidget>

namespace lumetra {

// A coloured capsule with one word, held at its natural size.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(StatusPillModel model = {}, QWidget* parent = nullptr);

    void setModel(StatusPillModel model);
    const StatusPillModel& model() const { return m_model; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusPillModel m_model;
};

} // namespace lumetra
