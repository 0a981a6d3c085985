#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace lumetra::ResultLine {

// Puts `text` on `line` (a themedNotice: a line that tells how the user's action went), shows it and,
// once laid out, brings it into the view of the scroll area it sits in, with `along` (what belongs to it:
// a row holding it and its button) when given; a reader presents it, also when it already showed with
// another or the same text.
void tell(QLabel* line, const QString& text, QWidget* along = nullptr);

} // namespace lumetra::ResultLine
