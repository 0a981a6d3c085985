#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace lumetra {

// A plain text in one of the theme's fonts and colours, with no background of its own.
QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// The same as a heading for screen readers.
QLabel* themedHeading(const QString& text, const QFont& font, const QColor& colour,
                      QWidget* parent = nullptr);

// A line that tells how the user's action went, empty until told (see ResultLine): read as a
// notification, which a screen reader presents when it shows.
QLabel* themedNotice(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

// A label of its own class, so that the kit, not Qt's reading of labels, says how it reads.
class KitLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

} // namespace lumetra
