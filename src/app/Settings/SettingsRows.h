#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace lumetra {

// Row pieces every settings section uses.
namespace SettingsRows {

// A small wrapped caption in the tertiary colour, read as its text.
QLabel* caption(const QString& text, QFont::Weight weight, QWidget* parent);
// Text at `size` pixels in `colour` that wraps onto as many lines as it needs, read as its text.
QLabel* wrappedText(const QString& text, double size, const QColor& colour, QWidget* parent);
// A line that tells how an action went, as wrappedText, empty and hidden until ResultLine::tell.
QLabel* resultLine(double size, const QColor& colour, QWidget* parent);
// A new text for a label of the two above; the node a screen reader holds is renamed with it.
void setText(QLabel* label, const QString& text);
// A row with `button` at its natural width on the left; the row takes the button as its child.
QWidget* buttonRow(QWidget* button, QWidget* parent);
// A thin full-width line.
QWidget* divider(QWidget* parent);
// The line with a little room above and below.
void addDivider(QVBoxLayout* rows, QWidget* parent);

} // namespace SettingsRows

} // namespace lumetra
