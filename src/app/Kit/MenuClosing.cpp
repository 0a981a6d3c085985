/*
 * Hooks a menu's triggered signal so the menu closes after any action fires, if still shown.
 */
#include "app/Kit/MenuClosing.h"

#include <QMenu>

namespace lumetra::MenuClosing {

void closeWhenChosen(QMenu* menu) {
    QObject::connect(menu, &QMenu::triggered, menu, [menu] {
        if (menu->isVisible())
            menu->close();
    });
}

} // namespace lumetra::MenuClosing
