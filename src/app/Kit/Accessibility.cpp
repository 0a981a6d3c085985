#include "app/Kit/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace lumetra::Accessibility {

namespace {

constexpr const char* kKindProperty = "lumetraAccessibleKind";
constexpr const char* kExpandedProperty = "lumetraExpanded";

enum class Kind { plain = 0, hidden, text, heading, notice };

Kind kindOf(const QWidget* widget) {
    return Kind(widget->property(kKindProperty).toInt());
}

// The widgets `layout` holds, those of its nested layouts included, in the order they are laid out.
void laidOut(const QLayout* layout, QList<const QWidget*>& order) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (const QWidget* widget = item->widget())
            order.append(widget);
        else if (const QLayout* inner = item->layout())
            laidOut(inner, order);
    }
}

// Child widgets as a reader sees them: windows, menus and hidden decorations left out, in the order they
// show. A widget reused in another place moves in its parent's layout, not among the parent's children,
// so the laid-out children come in their layout's order; the others follow as they were made.
QList<QWidget*> readChildren(const QWidget* widget) {
    QList<QWidget*> children;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !qobject_cast<QMenu*>(child) && kindOf(child) != Kind::hidden)
            children.append(child);
    }
    if (const QLayout* layout = widget->layout()) {
        QList<const QWidget*> order;
        laidOut(layout, order);
        const auto rank = [&](const QWidget* child) {
            const qsizetype index = order.indexOf(child);
            return index < 0 ? order.size() : index;
        };
        std::stable_sort(children.begin(), children.end(),
                         [&](const QWidget* a, const QWidget* b) { return rank(a) < rank(b); });
    }
    return children;
}

// A container that leaves its hidden children out, or a text or heading node without children. The kind
// is read on every call, so marking a widget later changes how it reads.
class KitAccessible final : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override {
        switch (kindOf(widget())) {
        case Kind::text:
            return QAccessible::StaticText;
        case Kind::heading:
            return QAccessible::Heading;
        case Kind::notice:
            return QAccessible::Notification;
        case Kind::plain:
        case Kind::hidden:
            break;
        }
        return QAccessibleWidget::role();
    }
    int childCount() const override { return leaf() ? 0 : int(readChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        if (leaf())
            return nullptr;
        const auto children = readChildren(widget());
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                     : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (leaf() || !child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(readChildren(widget()).indexOf(static_cast<QWidget*>(child->object())));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* found = child(i); found && found->rect().contains(x, y))
                return found;
        return nullptr;
    }

private:
    bool leaf() const {
        const Kind kind = kindOf(widget());
        return kind == Kind::text || kind == Kind::heading || kind == Kind::notice;
    }
};

// The kit's buttons: named by their text or label, pressed (or toggled) through their action, and without
// the decorations they hold (a hover wash).
class KitButtonAccessible final : public QAccessibleWidget {
public:
    explicit KitButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        if (const QVariant expanded = widget()->property(kExpandedProperty); expanded.isValid()) {
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !state.expanded;
        }
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override {
        if (!widget()->isEnabled())
            return {};
        return {button()->isCheckable() ? toggleAction() : pressAction()};
    }
    void doAction(const QString& action) override {
        // On the next turn, as a click does: the action may take the button's screen away.
        if (widget()->isEnabled() && (action == pressAction() || action == toggleAction()))
            button()->animateClick();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The application as a reader walks it: Qt's own reading leaves popup windows out of the application's
// children, which would leave the popover and the tray menu unreachable from the top of the tree; here
// the popups that show follow the other windows.
class ApplicationAccessible final : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto all = windows();
        return index >= 0 && index < all.size() ? all[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(windows().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    static QList<QAccessibleInterface*> windows() {
        QList<QAccessibleInterface*> all;
        const QAccessibleApplication plain;
        for (int i = 0; i < plain.childCount(); ++i)
            if (QAccessibleInterface* window = plain.child(i))
                all.append(window);
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->type() == Qt::Popup && window->isVisible())
                if (QAccessibleInterface* root = window->accessibleRoot(); root && !all.contains(root))
                    all.append(root);
        return all;
    }
};

QHash<QString, InterfaceFactory>& ownInterfaces() {
    static QHash<QString, InterfaceFactory> factories;
    return factories;
}

QAccessibleInterface* kitInterface(const QString& className, QObject* object) {
    if (object && object == QCoreApplication::instance())
        return new ApplicationAccessible;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (InterfaceFactory own = ownInterfaces().value(className); own && kindOf(widget) == Kind::plain)
        return own(widget);
    if (kindOf(widget) != Kind::plain)
        return new KitAccessible(widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && className.startsWith(QLatin1String("lumetra::")))
        return new KitButtonAccessible(button);
    // Plain containers and windows, the kit's and the views', so that the decorations they hold stay out
    // of the tree. Controls, labels and scroll areas keep Qt's own interfaces. Qt's own reading comes
    // first for Qt's classes, so a widget marked here is of a class of the kit's (see KitLabel).
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget) ||
        qobject_cast<QAbstractScrollArea*>(widget) || qobject_cast<QComboBox*>(widget))
        return nullptr;
    if (className == QLatin1String("QWidget") || className.startsWith(QLatin1String("lumetra::")))
        return new KitAccessible(widget);
    return nullptr;
}

void mark(QWidget* widget, Kind kind) {
    install();
    if (kindOf(widget) == kind)
        return;
    widget->setProperty(kKindProperty, int(kind));
    // A node already read changes its role or children: readers are told the tree below changed.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(widget, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
        if (QWidget* parent = widget->parentWidget()) {
            QAccessibleEvent parentEvent(parent, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&parentEvent);
        }
    }
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(kitInterface);
        return true;
    }();
    (void)installed;
}

void hide(QWidget* widget) {
    mark(widget, Kind::hidden);
}

void readAsOne(QWidget* widget, const QString& name) {
    mark(widget, Kind::text);
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void heading(QWidget* widget, const QString& name) {
    mark(widget, Kind::heading);
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void notice(QWidget* widget, const QString& name) {
    mark(widget, Kind::notice);
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void showAgain(QWidget* widget) {
    if (!QAccessible::isActive() || !widget->isVisible())
        return;
    QAccessibleEvent event(widget, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

void setExpanded(QWidget* widget, bool expanded) {
    install();
    const QVariant before = widget->property(kExpandedProperty);
    if (before.isValid() && before.toBool() == expanded)
        return;
    widget->setProperty(kExpandedProperty, expanded);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void addInterface(const QString& className, InterfaceFactory factory) {
    install();
    ownInterfaces().insert(className, factory);
}

QString joined(const std::vector<std::string>& parts) {
    QStringList shown;
    for (const std::string& part : parts)
        if (!part.empty())
            shown.append(QString::fromStdString(part));
    return shown.join(QStringLiteral(", "));
}

} // namespace lumetra::Accessibility
