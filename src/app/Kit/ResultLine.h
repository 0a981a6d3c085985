#pragma once

#include <QString>

#include <vector>

class QLabel;
class QWidget;

namespace lumetra::ResultLine {

// Puts `text` on `line` (a themedNotice: a line that tells how the user's action went), shows it and,
// once every layout has settled, brings it into the view of the scroll area it sits in together with
// `along` (the controls that come with it: the button that was pressed, one that acts on the result). A
// reader hears of it once: when it shows, or, when it already showed with another or the same text, as it
// shows anew.
void tell(QLabel* line, const QString& text, const std::vector<QWidget*>& along = {});

} // namespace lumetra::ResultLine
