#pragma once

#include <QCheckBox>

namespace lumetra {

// An on/off control with its label after the box, read as a check box named by its label. A press only
// asks (`clicked`); the box moves when its owner sets the state that comes back.
class SwitchToggle final : public QCheckBox {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

} // namespace lumetra
