#pragma once

#include "core/Presenters/StatusPillPresenter.h"

#include <QWidget>

namespace lumetra {

// The small line saying how fresh a reading is and where it came from.
class ProviderReadingLabel : public QWidget {
    Q_OBJECT
public:
    explicit ProviderReadingLabel(ReadingLabelModel model = {}, QWidget* parent = nullptr);

    void setModel(ReadingLabelModel model);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReadingLabelModel m_model;
};

} // namespace lumetra
