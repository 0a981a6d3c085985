#pragma once

class QMenu;

namespace lumetra::MenuClosing {

// A click or Return closes a menu before its item fires; a screen reader's press fires the item alone and
// leaves the menu open, holding the keyboard. Menus made with this close after any of their items fired,
// however it was chosen.
void closeWhenChosen(QMenu* menu);

} // namespace lumetra::MenuClosing
