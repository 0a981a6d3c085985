#pragma once

#include <QString>

#include <string>
#include <vector>

class QAccessibleInterface;
class QWidget;

namespace lumetra::Accessibility {

// How the view kit shows its widgets to screen readers (AT-SPI, through Qt's accessibility bridge).
// Labels and buttons read as Qt makes them; these cover what Qt cannot tell on its own: painted texts,
// groups read as one, headings, and decorations a reader skips. Each takes effect at once, before or
// after the widget is first read, and a later call renames the node in place.

// Puts the kit's reading of widgets in place; call once before the first widget is made. Each function
// below calls it too, for widgets made without the application (tests).
void install();

// The widget and all it holds are absent from the tree: marks, bars and other decorations.
void hide(QWidget* widget);
// The widget is one text node named `name`; what it holds is not read on its own. For painted texts and
// for groups read as one element.
void readAsOne(QWidget* widget, const QString& name);
// The widget is a heading named `name`.
void heading(QWidget* widget, const QString& name);
// The widget is a line that tells how an action went, named `name`: an AT-SPI notification, which readers
// present when it shows.
void notice(QWidget* widget, const QString& name);
// Tells readers that `widget`, which already shows, shows anew: a notice whose text changed in place is
// presented again.
void showAgain(QWidget* widget);

// The widget (a kit button) opens and closes something: readers are told it can expand and whether it is
// expanded now.
void setExpanded(QWidget* widget, bool expanded);

// Gives the kit's widgets of one class (its full name, "lumetra::Stepper") a reading of their own, for
// controls Qt has no interface for. Call before the first such widget is read.
using InterfaceFactory = QAccessibleInterface* (*)(QWidget* widget);
void addInterface(const QString& className, InterfaceFactory factory);

// The name of a group read as one: its texts that are not empty, joined by ", ".
QString joined(const std::vector<std::string>& parts);

} // namespace lumetra::Accessibility
