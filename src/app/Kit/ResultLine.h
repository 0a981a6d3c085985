#pragma once

#include <QString>

class QLabel;

namespace lumetra::ResultLine {

// A line that tells how the user's action went (an installer's message, where an export went): it is read
// as a notification, so a screen reader presents it as soon as it shows.
void mark(QLabel* line);

// Puts `text` on `line`, shows it and brings it into the view of the scroll area it sits in once it is laid
// out; a reader presents it, also when it already showed with another or the same text.
void tell(QLabel* line, const QString& text);

} // namespace lumetra::ResultLine
