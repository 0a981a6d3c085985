#pragma once

#include <QAbstractButton>
#include <QColor>

namespace lumetra {

// A button that is only its words, in one font and colour, at their natural size.
class TextButton final : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    const QColor& colour() const { return m_colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

} // namespace lumetra
