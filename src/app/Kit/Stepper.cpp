/*
 * Implements the stepper widget and the accessible interface through which screen readers read and
 * drive it. Every way of changing the value (a click on a segment, a key, a reader's action or
 * value) ends in ask(), which emits stepRequested only for a value other than the model's; m_model
 * changes only through setModel. setModel and setLabel also post value and name change events to
 * readers when accessibility is active.
 */
#include "app/Kit/Stepper.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <optional>

namespace lumetra {

namespace {

// Each of the two segments is 22 by 20, so the pair is 44 wide and sits at the widget's right
// edge.
constexpr double kSegmentWidth = 22;
constexpr double kSegmentHeight = 20;
constexpr double kCornerRadius = 6;
constexpr double kLabelGap = 8;
constexpr double kGlyphHalf = 4;
constexpr double kGlyphWidth = 1.5;

// A spin button with the stepper's value, range and step, stepped by the increase and decrease actions.
class StepperAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StepperAccessible(Stepper* stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // With no accessible name set, the label names the control; the value is read as the model's
    // integer value.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return stepper()->label();
        if (kind == QAccessible::Value)
            return QString::number(stepper()->model().value);
        return QAccessibleWidget::text(kind);
    }
    // No children: the segments are painted, not widgets, so readers meet one control.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QVariant currentValue() const override { return stepper()->model().value; }
    // A reader's value goes through requestValue, so it is snapped and clamped and only asks; the
    // value read back changes when the owner sets the model.
    void setCurrentValue(const QVariant& value) override { stepper()->requestValue(value.toDouble()); }
    QVariant maximumValue() const override { return stepper()->model().maximum; }
    QVariant minimumValue() const override { return stepper()->model().minimum; }
    QVariant minimumStepSize() const override { return stepper()->model().step; }

    // A disabled stepper offers no actions, and doAction ignores any it is given.
    QStringList actionNames() const override {
        if (!widget()->isEnabled())
            return {};
        return {increaseAction(), decreaseAction()};
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled())
            return;
        // On the next turn, as a click is: the step may rebuild the row that holds the stepper.
        if (action == increaseAction())
            QMetaObject::invokeMethod(stepper(), &Stepper::stepUp, Qt::QueuedConnection);
        else if (action == decreaseAction())
            QMetaObject::invokeMethod(stepper(), &Stepper::stepDown, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    Stepper* stepper() const { return static_cast<Stepper*>(widget()); }
};

QAccessibleInterface* stepperInterface(QWidget* widget) {
    return new StepperAccessible(static_cast<Stepper*>(widget));
}

} // namespace

Stepper::Stepper(QWidget* parent) : QWidget(parent) {
    Accessibility::addInterface(QStringLiteral("lumetra::Stepper"), stepperInterface);
    // Reached by Tab and by click, so the arrow keys work after pressing a segment.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Narrower than its label where the row is: the label is cut with an ellipsis (readers get it whole).
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void Stepper::setModel(const StepperModel& model) {
    if (model == m_model)
        return;
    // Taken before the assignment: only a change of value, not of range or step, is announced to
    // readers.
    const bool valueChanged = model.value != m_model.value;
    m_model = model;
    update();
    if (valueChanged && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_model.value);
        QAccessible::updateAccessibility(&event);
    }
}

void Stepper::setLabel(const QString& label, const QFont& font, const QColor& colour) {
    const bool renamed = label != m_label;
    m_label = label;
    m_labelColour = colour;
    // A new font or label changes the size hint; a new colour alone needs only the repaint below.
    if (font != this->font() || renamed) {
        setFont(font);
        updateGeometry();
    }
    update();
    // Readers hear a new name only when the label is the name, that is when no accessible name
    // overrides it.
    if (renamed && accessibleName().isEmpty() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Stepper::requestValue(double value) {
    // A non-finite value or a step of zero or less cannot be snapped, so nothing is asked.
    if (!std::isfinite(value) || m_model.step <= 0)
        return;
    // Snapped to the grid from the minimum: with minimum 0, maximum 100 and step 5, a request of
    // 12.6 gives round(2.52) = 3 steps, 15; a request of 140 gives 140, clamped to 100.
    const double steps = std::round((value - m_model.minimum) / m_model.step);
    const double snapped =
        std::clamp(m_model.minimum + steps * m_model.step, double(m_model.minimum), double(m_model.maximum));
    ask(int(snapped));
}

void Stepper::stepUp() {
    ask(m_model.up());
}

void Stepper::stepDown() {
    ask(m_model.down());
}

// Asks only for a different value, so a press or key that lands on the current value emits
// nothing.
void Stepper::ask(int value) {
    if (value != m_model.value)
        emit stepRequested(value);
}

QSize Stepper::sizeHint() const {
    // Segments alone are 44 by 20; a label adds its advance and the 8-pixel gap, and the height
    // grows to the font's line height when that is taller.
    double width = 2 * kSegmentWidth;
    double height = kSegmentHeight;
    if (!m_label.isEmpty()) {
        const QFontMetricsF metrics(font());
        width += metrics.horizontalAdvance(m_label) + kLabelGap;
        height = std::max(height, metrics.height());
    }
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize Stepper::minimumSizeHint() const {
    QSize size = sizeHint();
    if (!m_label.isEmpty()) {
        const QFontMetricsF metrics(font());
        // The narrowest the label may shrink to: its first character and an ellipsis, or the whole
        // label when that is shorter, as a one-letter label is.
        const double shortest = metrics.horizontalAdvance(m_label.left(1) + QChar(0x2026));
        size.setWidth(int(std::ceil(2 * kSegmentWidth + kLabelGap +
                                    std::min(shortest, metrics.horizontalAdvance(m_label)))));
    }
    return size;
}

QRectF Stepper::segmentsRect() const {
    // Right-aligned and centred vertically: in a widget 120 by 30 the segments span x 76 to 120
    // and y 5 to 25.
    return {width() - 2 * kSegmentWidth, (height() - kSegmentHeight) / 2, 2 * kSegmentWidth, kSegmentHeight};
}

Stepper::Segment Stepper::segmentAt(QPointF position) const {
    const QRectF segments = segmentsRect();
    if (!segments.contains(position))
        return Segment::none;
    return position.x() < segments.center().x() ? Segment::down : Segment::up;
}

void Stepper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_label.isEmpty()) {
        painter.setPen(m_labelColour);
        painter.setFont(font());
        // The label gets the width left before the gap and the segments, and is elided on the
        // right when the widget is narrower than its size hint.
        const QRectF room(0, 0, width() - 2 * kSegmentWidth - kLabelGap, height());
        painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font()).elidedText(m_label, Qt::ElideRight, room.width()));
    }
    // Inset by half a pixel so the 1-pixel border lands on whole pixels instead of spreading
    // across two.
    const QRectF segments = segmentsRect().adjusted(0.5, 0.5, -0.5, -0.5);
    const auto shape = GlassPainter::roundedRect(segments, kCornerRadius);
    painter.fillPath(shape, QColor(255, 255, 255, 15));
    if (m_pressed != Segment::none) {
        painter.save();
        // The pressed segment's highlight is the same rounded shape clipped to its half, so only
        // its outer corners are rounded.
        painter.setClipRect(m_pressed == Segment::down ? segments.adjusted(0, 0, -kSegmentWidth, 0)
                                                       : segments.adjusted(kSegmentWidth, 0, 0, 0));
        painter.fillPath(shape, QColor(255, 255, 255, 36));
        painter.restore();
    }
    painter.setPen(QPen(Theme::stroke(), 1));
    painter.drawPath(shape);
    painter.setPen(QPen(Theme::stroke(), 1));
    const double middle = segments.center().x();
    painter.drawLine(QPointF(middle, segments.top() + 4), QPointF(middle, segments.bottom() - 4));

    const auto glyph = [&](double centreX, bool enabled, bool plus) {
        // A glyph dims when the model cannot step that way or the widget is disabled.
        QColor colour = enabled && isEnabled() ? Theme::textPrimary() : Theme::textTertiary();
        painter.setPen(QPen(colour, kGlyphWidth, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre(centreX, segments.center().y());
        painter.drawLine(centre - QPointF(kGlyphHalf, 0), centre + QPointF(kGlyphHalf, 0));
        if (plus)
            painter.drawLine(centre - QPointF(0, kGlyphHalf), centre + QPointF(0, kGlyphHalf));
    };
    glyph(segments.left() + kSegmentWidth / 2, m_model.canStepDown(), false);
    glyph(segments.right() - kSegmentWidth / 2, m_model.canStepUp(), true);
}

void Stepper::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a segment, and a press outside the segments arms none.
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : Segment::none;
    update();
}

void Stepper::mouseReleaseEvent(QMouseEvent* event) {
    const Segment pressed = m_pressed;
    m_pressed = Segment::none;
    update();
    // Steps only on release over the segment that was pressed, so dragging off it cancels, as with
    // a push button.
    if (pressed == Segment::none || segmentAt(event->position()) != pressed)
        return;
    if (pressed == Segment::up)
        stepUp();
    else
        stepDown();
}

void Stepper::keyPressEvent(QKeyEvent* event) {
    std::optional<StepperKey> key;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Plus:
    case Qt::Key_Right:
        key = StepperKey::up;
        break;
    case Qt::Key_Down:
    case Qt::Key_Minus:
    case Qt::Key_Left:
        key = StepperKey::down;
        break;
    // Taken even where they cannot move the value: passed on, they would scroll the stepper out of view.
    case Qt::Key_PageUp:
        key = StepperKey::pageUp;
        break;
    case Qt::Key_PageDown:
        key = StepperKey::pageDown;
        break;
    case Qt::Key_Home:
        key = StepperKey::lowest;
        break;
    case Qt::Key_End:
        key = StepperKey::highest;
        break;
    default:
        break;
    }
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The model turns the key into the value it leads to; ask drops it when that is the current
    // value.
    ask(m_model.after(*key));
}

} // namespace lumetra
