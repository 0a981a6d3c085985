#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace lumetra {

// A plain text in one of the theme's fonts and colours, with no background of its own.
QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

} // namespace lumetra
