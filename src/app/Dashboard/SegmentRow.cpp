/*
 * A segmented control. SegmentRow makes one SegmentButton per segment, lays them in equal slices
 * of its width over its own glass, and moves a selection pill behind the selected one with a
 * spring. setSegments is the only way segments come in: it remakes the buttons only when the count
 * changes, and otherwise updates labels, help, selection and wash in place, so focus and the
 * screen reader's position survive. Presses, hovers and arrow keys leave through the Actions
 * callbacks, and the row changes its selection only when the owner passes new segments.
 * SegmentAccessible presents each button to assistive tools.
 */
#include "app/Dashboard/SegmentRow.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/FadeAnimator.h"
#include "app/Kit/GlassPainter.h"
#include "app/Kit/GlassSelectionPill.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/SpringAnimator.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/GlassSurfacePresenter.h"
#include "core/Presenters/KeyboardFocusPresenter.h"
#include "core/Presenters/Palette.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

// A segment as a screen reader meets it: the row's role, the label as its name, pressed by its action.
class SegmentAccessible final : public QAccessibleWidget {
public:
    // The accessible role is the one the row's style handed to the button, so one row can read as
    // radio buttons and another as a different role.
    explicit SegmentAccessible(SegmentButton* button) : QAccessibleWidget(button, button->role()) {}

    SegmentButton* segment() const { return static_cast<SegmentButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return segment()->text();
        // Description and help both give the accessible description, which setSegments sets from
        // the segment's help together with the tooltip.
        if (t == QAccessible::Description || t == QAccessible::Help)
            return segment()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Only a radio-button role is checkable, and then checked follows the selection; selected
        // follows it for every role.
        s.checkable = role() == QAccessible::RadioButton;
        s.checked = s.checkable && segment()->isSelectedSegment();
        s.selectable = true;
        s.selected = segment()->isSelectedSegment();
        return s;
    }
    // Press is the only action; it clicks the button, which reaches the owner through the row's
    // clicked connection.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            segment()->click();
    }
    // No key bindings are announced; the arrow keys are handled by the row through step.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* segmentAccessible(const QString& className, QObject* object) {
    // The class-name check runs first, so the cast is tried only for segment buttons; anything
    // else gets null and Qt tries its other factories.
    if (className == QLatin1String(SegmentButton::staticMetaObject.className()))
        if (auto* button = qobject_cast<SegmentButton*>(object))
            return new SegmentAccessible(button);
    return nullptr;
}

} // namespace

SegmentButton::SegmentButton(double pressedScale, QAccessible::Role role, QWidget* parent)
    : PressableButton(pressedScale, parent), m_role(role) {
    // The function-local static installs the factory once, on the first button made, however many
    // rows exist.
    static const bool installed = [] {
        QAccessible::installFactory(segmentAccessible);
        return true;
    }();
    (void)installed;
    // Only the selected segment takes the focus (the row sets it); a rebuilt row's selected segment
    // stands for the one that went.
    setFocusPolicy(Qt::NoFocus);
    KeyboardFocus::setKey(this, QStringLiteral("segment-row-%1").arg(int(role)));
    setAttribute(Qt::WA_Hover);
}

void SegmentButton::setSelectedSegment(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Only the checked and selected flags are marked as changed, so assistive tools reread just
    // those two.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SegmentButton::enterEvent(QEnterEvent* event) {
    PressableButton::enterEvent(event);
    if (onHover)
        onHover(true);
}

void SegmentButton::leaveEvent(QEvent* event) {
    PressableButton::leaveEvent(event);
    if (onHover)
        onHover(false);
}

void SegmentButton::keyPressEvent(QKeyEvent* event) {
    auto* row = qobject_cast<SegmentRow*>(parentWidget());
    // Only unmodified keys go to the row; step returns false for other keys or for a button it
    // does not own, and then the button's own handling runs.
    if (event->modifiers() == Qt::NoModifier && row && row->step(this, event->key()))
        return;
    PressableButton::keyPressEvent(event);
}

SegmentRow::SegmentRow(Style style, Actions actions, QWidget* parent)
    : QWidget(parent), m_style(style), m_actions(std::move(actions)),
      m_pill(new GlassSelectionPill(style.pillCornerRadius, Palette::accent, this)),
      m_pillAt(new SpringAnimator(0, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pill->hide();
    Accessibility::hide(m_pill);
    // The spring's value is the pill's position in segment units, so each change of it places the
    // pill again.
    connect(m_pillAt, &SpringAnimator::valueChanged, this, &SegmentRow::placePill);
}

SegmentRow::~SegmentRow() = default;

void SegmentRow::setSegments(std::vector<Segment> segments) {
    // The index selected before the change decides below whether the pill slides or jumps.
    const auto before = selectedIndex();
    // Buttons are remade only when the count changes; with the same count they are reused, so
    // focus and accessible nodes stay put.
    const bool fresh = segments.size() != m_segments.size();
    if (fresh) {
        for (auto* button : m_buttons)
            delete button;
        m_buttons.clear();
        m_washes.clear();
        // A colour is stored only from segments that have a fill, so a segment that loses its fill
        // keeps its last colour while its wash fades out.
        m_washColours.assign(segments.size(), RgbaColour{});
        for (std::size_t i = 0; i < segments.size(); ++i) {
            auto* button = new SegmentButton(m_style.pressedScale, m_style.role, this);
            KeyboardFocus::setRingRadius(button, m_style.pillCornerRadius);
            KeyboardFocus::setTakesArrows(button);
            auto* wash = new FadeAnimator(0, Seconds(m_style.fillFade), QEasingCurve::OutQuad, button);
            connect(wash, &FadeAnimator::valueChanged, button, qOverload<>(&QWidget::update));
            m_washes.push_back(wash);
            const int index = int(i);
            // Each lambda captures only the index and reads m_segments when it runs, so reused
            // buttons show new segment data without new connections.
            connect(button, &QAbstractButton::clicked, this, [this, index] { m_actions.pressed(index); });
            button->onHover = [this, index](bool inside) { m_actions.hovered(index, inside); };
            button->setLabelPainter([this, index](QPainter& painter, const QRectF& rect) {
                // Guards a paint while m_segments still holds the old list, since the buttons
                // exist before the new segments are stored below.
                if (index >= int(m_segments.size()))
                    return;
                const Segment& segment = m_segments[std::size_t(index)];
                const double wash = m_washes[std::size_t(index)]->value();
                // The selected segment gets no wash, because the pill stands behind it.
                if (wash > 0 && !segment.selected) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(qColour(m_washColours[std::size_t(index)].withOpacity(wash)));
                    painter.drawPath(GlassPainter::roundedRect(rect, m_style.pillCornerRadius));
                }
                const LabelFit fit = labelFit(index);
                const QFont font = Theme::font(fit.size, QFont::DemiBold);
                const QRectF textRect = rect.adjusted(m_style.labelInset, 0, -m_style.labelInset, 0);
                QString label = QString::fromStdString(segment.label);
                // labelFit chooses the size and whether the label must be cut with an ellipsis to
                // the inset width.
                if (fit.elided)
                    label = QFontMetricsF(font).elidedText(label, Qt::ElideRight, textRect.width());
                painter.setFont(font);
                painter.setPen(qColour(segment.textColour));
                painter.drawText(textRect, Qt::AlignCenter, label);
            });
            button->show();
            m_buttons.push_back(button);
        }
        // New buttons make the pill's old place meaningless, so its next placement jumps.
        m_pillPlaced = false;
    }
    m_segments = std::move(segments);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        SegmentButton* button = m_buttons[i];
        const QString label = QString::fromStdString(m_segments[i].label);
        // Text, tooltip and description are set only when they differ, so an unchanged update
        // raises no change notifications for them.
        if (button->text() != label)
            button->setText(label);
        const QString help = QString::fromStdString(m_segments[i].help);
        if (button->toolTip() != help) {
            button->setToolTip(help);
            button->setAccessibleDescription(help);
        }
        button->setSelectedSegment(m_segments[i].selected);
        // The wash behind the label comes and goes over the fade; a segment just made starts settled.
        if (m_segments[i].fill)
            m_washColours[i] = *m_segments[i].fill;
        // The wash target is 1 for a segment that has a fill and is not selected, and 0 otherwise.
        const double wash = m_segments[i].fill && !m_segments[i].selected ? 1.0 : 0.0;
        if (m_washes[i]->target() != wash) {
            // Fresh buttons jump to the target so they do not fade in; a zero fillFade jumps as
            // well.
            if (m_style.fillFade > 0 && !fresh)
                m_washes[i]->animateTo(wash);
            else
                m_washes[i]->jump(wash);
        }
        button->update();
    }
    const auto after = selectedIndex();
    m_pill->setVisible(after.has_value());
    if (after) {
        // The pill jumps when it was never placed or nothing was selected before, and slides only
        // from one selected index to another, e.g. 0 to 2; an equal index leaves the spring alone.
        if (!m_pillPlaced || !before)
            m_pillAt->jump(*after);
        else if (before != after)
            m_pillAt->animateTo(*after, Spring{m_style.pillResponse, m_style.pillDamping});
        m_pillPlaced = true;
    }
    // Runs even when the pill did not move, since a new segment count changes every slice.
    placePill();
    placeFocus();
    updateGeometry();
}

void SegmentRow::placeFocus() {
    // With nothing selected the first segment is the focusable one, so Tab can still enter the
    // row.
    const int focusable = selectedIndex().value_or(0);
    bool focusInside = false;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        focusInside = focusInside || m_buttons[i]->hasFocus();
        m_buttons[i]->setFocusPolicy(int(i) == focusable ? Qt::StrongFocus : Qt::NoFocus);
    }
    // If focus was in the row but on a segment that is no longer the focusable one, it moves there
    // so it is not left on a NoFocus button.
    if (focusInside && focusable < int(m_buttons.size()) && !m_buttons[std::size_t(focusable)]->hasFocus())
        m_buttons[std::size_t(focusable)]->setFocus(Qt::OtherFocusReason);
}

bool SegmentRow::step(SegmentButton* from, int key) {
    using KeyboardFocusPresenter::GroupKey;
    std::optional<GroupKey> move;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        move = GroupKey::previous;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        move = GroupKey::next;
        break;
    case Qt::Key_Home:
        move = GroupKey::first;
        break;
    case Qt::Key_End:
        move = GroupKey::last;
        break;
    default:
        return false;
    }
    const auto at = std::find(m_buttons.begin(), m_buttons.end(), from);
    if (at == m_buttons.end())
        return false;
    const auto target =
        KeyboardFocusPresenter::groupStep(*move, int(at - m_buttons.begin()), int(m_buttons.size()));
    // When groupStep gives no target, the key is still consumed.
    if (!target)
        return true;
    // The pressed callback may delete the row; the QPointer shows that before anything touches
    // this again.
    QPointer<SegmentRow> self(this);
    m_actions.pressed(*target);
    // The owner may select at once or on a later turn; the focus goes with the key either way.
    if (self)
        if (SegmentButton* next = button(*target)) {
            // The target becomes focusable at once, before any selection arrives, so it can hold
            // the keyboard focus in between.
            next->setFocusPolicy(Qt::StrongFocus);
            next->setFocus(Qt::OtherFocusReason);
        }
    return true;
}

SegmentButton* SegmentRow::button(int index) const {
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[std::size_t(index)] : nullptr;
}

LabelFit SegmentRow::labelFit(int index) const {
    if (index < 0 || index >= int(m_segments.size()))
        return {};
    const QString label = QString::fromStdString(m_segments[std::size_t(index)].label);
    // The label's room: its segment less the insets, at the scale of the unpressed button.
    const double available = segmentRect(index).width() - 2 * m_style.labelInset;
    // The size is sought between the style's label size and the smallest text size; the lambda
    // measures the label at each size tried.
    return LabelFitPresenter::fit(
        available, m_style.labelSize, LabelFitPresenter::kSmallestTextSize, [&](double size) {
            return QFontMetricsF(Theme::font(size, QFont::DemiBold)).horizontalAdvance(label);
        });
}

void SegmentRow::settle() {
    m_pillAt->settle();
    for (std::size_t i = 0; i < m_washes.size(); ++i) {
        // Each wash ends at its target, and its button repaints to show it.
        m_washes[i]->jump(m_washes[i]->target());
        m_buttons[i]->update();
    }
    for (auto* button : m_buttons)
        button->settle();
    placePill();
}

QSize SegmentRow::sizeHint() const {
    const QFontMetrics metrics(Theme::font(m_style.labelSize, QFont::DemiBold));
    // Height is one line of text, the vertical padding above and below, and the row's padding on
    // both sides.
    const int height = int(std::ceil(metrics.height() + 2 * m_style.verticalPadding + 2 * m_style.padding));
    int width = 0;
    for (const auto& segment : m_segments)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(segment.label)));
    const int count = int(m_segments.size());
    // Every segment is as wide as the widest label plus 12, with gaps between and padding at both
    // ends: 3 segments, widest label 50, spacing 4 and padding 2 give 3*62 + 2*4 + 4 = 198.
    return {int(count * (width + 12) + std::max(0, count - 1) * m_style.spacing + 2 * m_style.padding),
            height};
}

QSize SegmentRow::minimumSizeHint() const {
    // A minimum width of 0 lets the row shrink while labelFit shrinks or elides the labels; the
    // height stays fixed.
    return {0, sizeHint().height()};
}

QRect SegmentRow::segmentRect(int index) const {
    const int count = int(m_segments.size());
    if (count == 0)
        return {};
    // The width left after padding on both sides and count-1 gaps is shared equally: width 200,
    // padding 2, spacing 4 and 3 segments give inner 188, each about 62.67, and segment 1 starts
    // at 2 + 66.67 = 68.67.
    const double inner = width() - 2 * m_style.padding - (count - 1) * m_style.spacing;
    const double each = inner / count;
    const double left = m_style.padding + index * (each + m_style.spacing);
    // toAlignedRect rounds the fractional slice outward to whole pixels.
    return QRectF(left, m_style.padding, each, height() - 2 * m_style.padding).toAlignedRect();
}

std::optional<int> SegmentRow::selectedIndex() const {
    // If more than one segment is selected, the first one wins.
    for (std::size_t i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].selected)
            return int(i);
    return std::nullopt;
}

void SegmentRow::placeSegments() {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setGeometry(segmentRect(int(i)));
}

void SegmentRow::placePill() {
    const int count = int(m_segments.size());
    if (count == 0)
        return;
    // Between two segments the pill stands at the fraction of the way from one to the next.
    const double at = std::clamp(m_pillAt->value(), 0.0, double(count - 1));
    const int from = int(std::floor(at));
    const int to = std::min(from + 1, count - 1);
    const QRect a = segmentRect(from);
    const QRect b = segmentRect(to);
    const double t = at - from;
    const QRectF rect(a.x() + (b.x() - a.x()) * t, a.y(), a.width() + (b.width() - a.width()) * t,
                      a.height());
    const int margin = GlassSelectionPill::kShadowMargin;
    // The widget is grown by the shadow margin on each side, so the shadow has room around the
    // pill's shape.
    m_pill->setGeometry(rect.toAlignedRect().adjusted(-margin, -margin, margin, margin));
    // Lowered below its sibling buttons, so the labels paint over the pill.
    m_pill->lower();
}

void SegmentRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GlassPainter::paintLook(painter, QRectF(rect()), m_style.cornerRadius,
                            GlassSurfacePresenter::surface(std::nullopt));
}

void SegmentRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Slices depend on the width, so the buttons and the pill are laid out again on every resize.
    placeSegments();
    placePill();
}

} // namespace lumetra
