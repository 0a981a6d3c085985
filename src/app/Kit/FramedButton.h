#pragma once

#include <QAbstractButton>
#include <QColor>

namespace lumetra {

// A button that is a rounded, filled and outlined rectangle with its title centred, taking the width its
// row gives it; the whole rectangle is clickable and brightens under the pointer.
class FramedButton final : public QAbstractButton {
    Q_OBJECT
public:
    FramedButton(const QString& title, QColor fill, QColor border, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace lumetra
