#pragma once

#include <QAbstractButton>

#include <functional>

namespace lumetra {

class SpringAnimator;

// A button whose label shrinks about its centre while pressed and springs back when released; the whole
// rectangle is its hit area. The label is painted by the owner, into the button's rectangle.
class PressableButton : public QAbstractButton {
    Q_OBJECT
public:
    using LabelPainter = std::function<void(QPainter& painter, const QRectF& rect)>;

    explicit PressableButton(double pressedScale, QWidget* parent = nullptr);

    void setLabelPainter(LabelPainter painter);
    void setSizeHint(QSize size) { m_sizeHint = size; }
    QSize sizeHint() const override { return m_sizeHint; }
    // The label's scale at this moment.
    double scale() const;
    void settle();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pressChanged();

    double m_pressedScale;
    LabelPainter m_labelPainter;
    QSize m_sizeHint{24, 24};
    SpringAnimator* m_scale;
};

} // namespace lumetra
