#pragma once

#include "core/Presenters/RgbaColour.h"

#include <QWidget>

#include <string>

namespace lumetra {

// A system symbol followed by a short text on one line, as the cards' reset and warning labels.
class SymbolText : public QWidget {
    Q_OBJECT
public:
    SymbolText(QString symbol, RgbaColour symbolColour, std::string text, RgbaColour textColour, double size,
               QWidget* parent = nullptr, QFont::Weight weight = QFont::Normal);

    // A new text and colours in place; the node a screen reader holds is renamed.
    void setText(std::string text, RgbaColour symbolColour, RgbaColour textColour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    RgbaColour m_symbolColour;
    QString m_text;
    RgbaColour m_textColour;
    QFont m_font;
};

} // namespace lumetra
