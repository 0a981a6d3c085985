#pragma once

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
// A thin full-width line.
QWidget* divider(QWidget* parent);
// The line with a little room above and below.
void addDivider(QVBoxLayout* rows, QWidget* parent);

} // namespace SettingsRows

} // namespace lumetra
