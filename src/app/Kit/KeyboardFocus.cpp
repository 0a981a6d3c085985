#include "app/Kit/KeyboardFocus.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/GlassScroll.h"
#include "app/Kit/QtColour.h"
#include "core/Presenters/KeyboardFocusPresenter.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace lumetra {

namespace {

namespace Presenter = KeyboardFocusPresenter;

const char* const kKeyProperty = "lumetraFocusKey";
const char* const kRadiusProperty = "lumetraFocusRingRadius";
const char* const kScopeProperty = "lumetraFocusScope";
const char* const kGroupProperty = "lumetraFocusGroup";
const char* const kTakesArrowsProperty = "lumetraTakesArrows";

// Paints the ring; it lies over the focused control without taking clicks, clipped to what of the
// control shows (the part of a scrolled card inside the scroll area).
class FocusRingView final : public QWidget {
public:
    explicit FocusRingView(QWidget* root) : QWidget(root) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        Accessibility::hide(this);
        hide();
    }

    // `ring` and `clip` in the root's coordinates.
    void place(const Presenter::Ring& ring, const QRect& clip) {
        m_ring = ring;
        const double reach = ring.lineWidth;
        const QRect bounds = QRectF(ring.path.x - reach, ring.path.y - reach, ring.path.width + 2 * reach,
                                    ring.path.height + 2 * reach)
                                 .toAlignedRect();
        const QRect shown = bounds & clip;
        if (shown.isEmpty()) {
            hide();
            return;
        }
        m_clip = clip.translated(-bounds.topLeft());
        setGeometry(bounds);
        raise();
        show();
        update();
    }

    const Presenter::Ring& ring() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(m_clip);
        painter.translate(-pos());
        const QRectF path(m_ring.path.x, m_ring.path.y, m_ring.path.width, m_ring.path.height);
        painter.setPen(QPen(qColour(m_ring.colour), m_ring.lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(GlassPainter::roundedRect(path, m_ring.cornerRadius));
    }

private:
    Presenter::Ring m_ring;
    QRect m_clip;
};

QString keyOf(const QWidget* widget) {
    const QVariant key = widget->property(kKeyProperty);
    if (key.isValid())
        return key.toString();
    QString name = widget->accessibleName();
    if (name.isEmpty())
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            name = button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('|') + name;
}

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() && !widget->size().isEmpty() &&
           !widget->focusProxy() && !qobject_cast<const QAbstractScrollArea*>(widget);
}

void collect(QWidget* container, std::vector<QWidget*>& into) {
    std::vector<QWidget*> children;
    std::vector<Presenter::Box> boxes;
    for (QObject* object : container->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        children.push_back(child);
        const QRect g = child->geometry();
        boxes.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
    }
    for (std::size_t index : Presenter::readingOrder(boxes)) {
        QWidget* child = children[index];
        if (takesTab(child))
            into.push_back(child);
        collect(child, into);
    }
}

// The innermost widget from `focus` up to `root` marked with `property`, else the root.
QWidget* markedAround(QWidget* focus, QWidget* root, const char* property) {
    for (QWidget* widget = focus; widget && widget != root; widget = widget->parentWidget())
        if (widget->property(property).toBool())
            return widget;
    return root;
}

// The widget Tab stays within while `focus` has the focus: its innermost scope, else the root.
QWidget* scopeOf(QWidget* focus, QWidget* root) {
    return markedAround(focus, root, kScopeProperty);
}

Presenter::Box boxIn(const QWidget* widget, const QWidget* container) {
    const QPoint at = widget->mapTo(container, QPoint(0, 0));
    return {double(at.x()), double(at.y()), double(widget->width()), double(widget->height())};
}

// The scroll area `widget` is the scrolled content of; null when it is none's.
QScrollArea* scrolling(QWidget* widget) {
    QWidget* viewport = widget->parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport && area->widget() == widget ? area : nullptr;
}

std::optional<Presenter::GroupKey> arrowKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return Presenter::GroupKey::previous;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return Presenter::GroupKey::next;
    default:
        return std::nullopt;
    }
}

// A button that is no member of a group the arrow keys move through: a group of one.
bool aloneForArrows(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && !button->autoExclusive() && !button->group() &&
           !button->property(kTakesArrowsProperty).toBool();
}

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}

} // namespace

struct KeyboardFocus::Managed {
    QPointer<QWidget> root;
    FocusRingView* ring = nullptr;
    bool ringShown = false;
    // The control that had the focus last, and what stands for it once it is gone.
    QPointer<QWidget> focused;
    QString focusedKey;
    QMetaObject::Connection focusedGone;
    // The control that went while it had the focus, until another has it or the user moves on: its key,
    // where it was in the root (unknown once destroyed) and the card that held it.
    struct Gone {
        QString key;
        std::optional<Presenter::Box> place;
        QPointer<QWidget> group;
    };
    std::optional<Gone> gone;
    // The control just given the focus, until it has been scrolled into view.
    QPointer<QWidget> revealing;
};

KeyboardFocus::KeyboardFocus() : QObject(qApp) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &KeyboardFocus::focusChanged);
}

KeyboardFocus& KeyboardFocus::instance() {
    static KeyboardFocus* focus = new KeyboardFocus;
    return *focus;
}

void KeyboardFocus::manage(QWidget* root) {
    auto& self = instance();
    auto* managed = new Managed;
    managed->root = root;
    managed->ring = new FocusRingView(root);
    self.m_managed.push_back(managed);
    connect(root, &QObject::destroyed, &self, [&self, managed] {
        std::erase(self.m_managed, managed);
        delete managed;
    });
}

void KeyboardFocus::setKey(QWidget* control, const QString& key) {
    control->setProperty(kKeyProperty, key);
}

void KeyboardFocus::setRingRadius(QWidget* control, double radius) {
    control->setProperty(kRadiusProperty, radius);
}

void KeyboardFocus::setScope(QWidget* scope) {
    scope->setProperty(kScopeProperty, true);
}

void KeyboardFocus::setGroup(QWidget* group) {
    group->setProperty(kGroupProperty, true);
}

void KeyboardFocus::setTakesArrows(QWidget* control) {
    control->setProperty(kTakesArrowsProperty, true);
}

std::vector<QWidget*> KeyboardFocus::chain(QWidget* root) {
    std::vector<QWidget*> controls;
    if (root)
        collect(root, controls);
    return controls;
}

bool KeyboardFocus::focusFirst(QWidget* root) {
    const auto controls = chain(root);
    if (controls.empty())
        return false;
    controls.front()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool KeyboardFocus::ringShown(const QWidget* root) {
    const Managed* managed = instance().managing(root);
    return managed && managed->root == root && managed->ringShown;
}

QWidget* KeyboardFocus::ring(const QWidget* root) {
    const Managed* managed = instance().managing(root);
    return managed && managed->root == root ? managed->ring : nullptr;
}

KeyboardFocus::Managed* KeyboardFocus::managing(const QWidget* widget) {
    if (!widget)
        return nullptr;
    for (Managed* managed : m_managed)
        if (managed->root && (managed->root == widget || managed->root->isAncestorOf(widget)))
            return managed;
    return nullptr;
}

void KeyboardFocus::setRingShown(Managed& managed, bool shown) {
    if (managed.ringShown == shown)
        return;
    managed.ringShown = shown;
    placeRing(managed);
}

void KeyboardFocus::placeRing(Managed& managed) {
    QWidget* root = managed.root;
    QWidget* focused = managed.focused;
    if (!root || !managed.ringShown || !focused || !focused->isVisible() ||
        QApplication::focusWidget() != focused) {
        managed.ring->hide();
        return;
    }
    const QVariant radius = focused->property(kRadiusProperty);
    const double corners = radius.isValid() ? radius.toDouble() : Presenter::kDefaultCornerRadius;
    // Resting on a view that scrolled away from every control, the view itself holds the focus.
    const auto* view = qobject_cast<QAbstractScrollArea*>(focused);
    const auto ring = view ? Presenter::viewRing(boxIn(view->viewport(), root), corners)
                           : Presenter::ring(boxIn(focused, root), corners);
    // A scrolled control shows only inside its scroll area: so does its ring.
    QRect clip = root->rect();
    for (QWidget* widget = focused->parentWidget(); widget && widget != root; widget = widget->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            clip &= QRect(area->viewport()->mapTo(root, QPoint(0, 0)), area->viewport()->size());
    managed.ring->place(ring, clip);
}

void KeyboardFocus::focusChanged(QWidget*, QWidget* now) {
    for (Managed* managed : m_managed) {
        if (!managed->root)
            continue;
        if (now && managed->root->isAncestorOf(now)) {
            if (managed->focused != now) {
                disconnect(managed->focusedGone);
                managed->focused = now;
                managed->focusedKey = keyOf(now);
                // Looked up again when it fires: a root emits `destroyed` before it deletes its children.
                managed->focusedGone = connect(
                    now, &QObject::destroyed, this, [this, root = managed->root, key = managed->focusedKey] {
                        Managed* gone = managing(root);
                        if (!gone || gone->root != root)
                            return;
                        gone->gone = Managed::Gone{key, std::nullopt, nullptr};
                        QTimer::singleShot(0, root, [this, root] { restore(root); });
                    });
            }
            managed->gone.reset();
            // One the view has just handed the focus to is in view already: the view stays where it is.
            const bool reveal = !m_keepingInView;
            if (reveal)
                managed->revealing = now;
            // After this turn of the loop: a control that has just been built is laid out by then.
            QTimer::singleShot(0, now, [this, now, reveal, root = managed->root] {
                Managed* still = managing(root);
                if (!still || still->root != root)
                    return;
                if (reveal)
                    scrollIntoView(now, root);
                if (still->revealing == now)
                    still->revealing = nullptr;
                if (still->focused == now)
                    placeRing(*still);
            });
        }
        placeRing(*managed);
    }
}

void KeyboardFocus::hidden(Managed& managed, QWidget* widget) {
    QWidget* root = managed.root;
    QWidget* focus = QApplication::focusWidget();
    // Only a hide within the root: when the popover closes its controls hide with it, and keep the focus
    // for when it shows again.
    if (!root || !focus || !root->isAncestorOf(focus) || !(focus == widget || widget->isAncestorOf(focus)) ||
        focus->isVisibleTo(root))
        return;
    managed.gone = Managed::Gone{keyOf(focus), boxIn(focus, root), markedAround(focus, root, kGroupProperty)};
    disconnect(managed.focusedGone);
    managed.focused = nullptr;
    // Left to itself the focus would go on in the order the controls were made, often to another card.
    // What takes the hidden control's place is known once the layout has placed it.
    focus->clearFocus();
    QTimer::singleShot(0, root, [this, root] { restore(root); });
}

void KeyboardFocus::restore(QWidget* root) {
    Managed* managed = managing(root);
    if (!managed || managed->root != root || !managed->gone)
        return;
    const Managed::Gone gone = *std::exchange(managed->gone, std::nullopt);
    // A closed popover gets its focus when it opens again.
    if (!root->isVisible())
        return;
    // The heir is chosen by where the controls are: the layouts waiting to place them go first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto controls = chain(root);
    std::erase_if(controls, [](QWidget* control) { return !control->isVisible(); });
    std::vector<Presenter::Heir> heirs;
    for (QWidget* control : controls)
        heirs.push_back({boxIn(control, root), keyOf(control) == gone.key,
                         gone.group && gone.group->isAncestorOf(control)});
    if (const auto heir = Presenter::heir(gone.place, heirs))
        controls[*heir]->setFocus(Qt::OtherFocusReason);
    else
        root->setFocus(Qt::OtherFocusReason);
}

void KeyboardFocus::keepInView(Managed& managed, QScrollArea* area) {
    QWidget* focus = QApplication::focusWidget();
    QWidget* content = area->widget();
    if (!managed.root || !focus || managed.gone || !content || !area->isVisible() ||
        area->viewport()->height() <= 0)
        return;
    const bool resting = focus == area;
    if (!resting && (!content->isAncestorOf(focus) || managed.revealing == focus))
        return;
    QWidget* viewport = area->viewport();
    auto controls = chain(content);
    std::erase_if(controls, [](QWidget* control) { return !control->isVisible(); });
    std::vector<Presenter::Box> boxes;
    for (QWidget* control : controls)
        boxes.push_back(boxIn(control, viewport));
    const Presenter::Box shown{0, 0, double(viewport->width()), double(viewport->height())};
    const auto kept =
        Presenter::keptInView(shown, resting ? std::nullopt : std::optional(boxIn(focus, viewport)), boxes);
    switch (kept.action) {
    case Presenter::KeptInView::Action::keep:
        return;
    case Presenter::KeptInView::Action::move:
        m_keepingInView = true;
        controls[kept.index]->setFocus(Qt::OtherFocusReason);
        m_keepingInView = false;
        return;
    case Presenter::KeptInView::Action::rest:
        // On the view itself its keys scroll it, and Tab goes on from where it shows.
        area->setFocus(Qt::OtherFocusReason);
        return;
    }
}

bool KeyboardFocus::moveFocus(Managed& managed, QWidget* from, bool forward) {
    QWidget* scope = scopeOf(from, managed.root);
    auto controls = chain(scope);
    std::erase_if(controls, [](QWidget* control) { return !control->isVisible(); });
    if (controls.empty())
        return false;
    const auto at = std::find(controls.begin(), controls.end(), from);
    std::size_t next = 0;
    if (at == controls.end() && from && scope->isAncestorOf(from)) {
        // The focus is on something Tab does not stop at (a segment just left): go on from its place.
        std::vector<Presenter::Box> boxes;
        const auto boxOf = [scope](QWidget* widget) {
            const QPoint p = widget->mapTo(scope, QPoint(0, 0));
            return Presenter::Box{double(p.x()), double(p.y()), double(widget->width()),
                                  double(widget->height())};
        };
        for (QWidget* control : controls)
            boxes.push_back(boxOf(control));
        boxes.push_back(boxOf(from));
        const auto order = Presenter::readingOrder(boxes);
        const std::size_t place =
            std::size_t(std::find(order.begin(), order.end(), controls.size()) - order.begin());
        const std::size_t count = order.size();
        next = order[forward ? (place + 1) % count : (place + count - 1) % count];
    } else if (at == controls.end())
        next = forward ? 0 : controls.size() - 1;
    else {
        const std::size_t index = std::size_t(at - controls.begin());
        next = forward ? (index + 1) % controls.size() : (index + controls.size() - 1) % controls.size();
    }
    controls[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Once per key: at the widget it is sent to, not again on its way up to the parents.
        if (!widget || (focus ? widget != focus : !widget->isWindow()))
            return false;
        Managed* managed = managing(widget);
        // A popup opens with no focus inside: its keys go to the window that holds the root.
        if (!managed && !focus)
            for (Managed* candidate : m_managed)
                if (candidate->root && candidate->root->window() == widget)
                    managed = candidate;
        if (!managed)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isNavigationKey(key->key()))
            return false;
        managed->gone.reset();
        setRingShown(*managed, true);
        const auto modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && modifiers == Qt::NoModifier)
            return moveFocus(*managed, focus,
                             key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        // A button on its own is a group of one: the arrow keys have nowhere to take the focus.
        if (const auto arrow = arrowKey(key->key());
            arrow && aloneForArrows(focus) && !Presenter::groupStep(*arrow, 0, 1))
            return true;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
            focus) {
            if (key->isAutoRepeat())
                return true;
            if (auto* button = qobject_cast<QAbstractButton*>(focus); button && button->isEnabled()) {
                button->click();
                return true;
            }
            if (auto* box = qobject_cast<QComboBox*>(focus); box && box->isEnabled() && !box->isEditable()) {
                box->showPopup();
                return true;
            }
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        if (auto* widget = qobject_cast<QWidget*>(watched))
            if (Managed* managed = managing(widget)) {
                managed->gone.reset();
                setRingShown(*managed, false);
            }
        return false;
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            if (Managed* managed = managing(qobject_cast<QWidget*>(watched)))
                setRingShown(*managed, true);
        return false;
    }
    case QEvent::LayoutRequest:
        if (auto* widget = qobject_cast<QWidget*>(watched))
            if (Managed* managed = managing(widget); managed && managed->gone)
                QTimer::singleShot(0, managed->root, [this, root = managed->root] { restore(root); });
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->isWindow()) {
            // A view whose content moved (it scrolled) may have left the focus out of sight, where a key
            // would act on a control no one sees.
            if (QScrollArea* moved = event->type() == QEvent::Move ? scrolling(widget) : nullptr)
                if (Managed* managed = managing(moved))
                    keepInView(*managed, moved);
            for (Managed* managed : m_managed) {
                if (event->type() == QEvent::Hide)
                    hidden(*managed, widget);
                if (managed->ringShown && managed->focused &&
                    (managed->focused == widget || widget->isAncestorOf(managed->focused)))
                    placeRing(*managed);
            }
        }
        return false;
    default:
        return false;
    }
}

} // namespace lumetra
