#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace lumetra {

// A button that is a rounded, filled and outlined rectangle with its title centred; the whole rectangle
// is clickable and brightens under the pointer. By default it takes the width its row gives it.
class FramedButton : public QAbstractButton {
    Q_OBJECT
public:
    // The title's font and the frame around it.
    struct Look {
        double fontSize = 11.5;
        QFont::Weight weight = QFont::DemiBold;
        double horizontalPadding = 12;
        double verticalPadding = 7;
        double cornerRadius = 9;
        // Fixed: the button keeps its natural width.
        QSizePolicy::Policy width = QSizePolicy::Expanding;
    };

    FramedButton(const QString& title, QColor fill, QColor border, QWidget* parent = nullptr);
    FramedButton(const QString& title, QColor fill, QColor border, const Look& look,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    Look m_look;
};

} // namespace lumetra
