/*
 * PickerBox is a QComboBox painted by hand (a translucent rounded frame, the current text and a
 * pair of chevrons) whose popup is a QMenu of checkable actions instead of the combo's list.
 * m_menu is non-null only while that menu shows: showPopup refuses to open a second one,
 * paintEvent uses it for the pressed fill, and the menu's aboutToHide clears it. Picker puts a
 * label and the box in a row. A chosen menu item reaches Picker::chosen through the box's
 * activated signal. setItems and setCurrentIndex block the box's signals, so only a user's choice
 * is emitted.
 */
#include "app/Kit/Picker.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/MenuClosing.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <cmath>

namespace lumetra {

namespace {

// Sizes in logical pixels. The chevron constants set both the box's width and where the chevrons
// are drawn.
constexpr double kFontSize = 12;
constexpr double kHorizontalPadding = 8;
constexpr double kVerticalPadding = 3;
constexpr double kCornerRadius = 5;
constexpr double kChevronWidth = 7;
constexpr double kChevronGap = 6;
constexpr double kBorderOpacity = 0.18;
constexpr double kFillOpacity = 0.08;
constexpr double kPressedFillOpacity = 0.16;
// An int because QBoxLayout::setSpacing takes whole pixels.
constexpr int kTitleGap = 8;

// White at the given opacity, used for both the frame's fill and its border.
QColor white(double opacity) {
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

// A fixed size policy with AdjustToContents keeps the box at the size sizeHint computes. The focus
// ring uses the frame's corner radius.
PickerBox::PickerBox(QWidget* parent) : QComboBox(parent) {
    setFont(Theme::font(kFontSize));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::StrongFocus);
    KeyboardFocus::setRingRadius(this, kCornerRadius);
}

// Width is the padding on both sides, plus the widest item's advance, plus the chevron gap and
// chevron. For example, a widest item of 40 gives 8+40+8+6+7 = 69. Height is the font height plus
// 3 above and 3 below. With no items the width is 29.
QSize PickerBox::sizeHint() const {
    const QFontMetricsF metrics(font());
    double widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    return {int(std::ceil(2 * kHorizontalPadding + widest + kChevronGap + kChevronWidth)),
            int(std::ceil(metrics.height() + 2 * kVerticalPadding))};
}

// Does nothing while a menu is already open (m_menu set), or when there are no items to list.
void PickerBox::showPopup() {
    if (m_menu || count() == 0)
        return;
    // A menu of plain items rather than the combo's list: each item is a menu item a reader can press, and
    // the menu opens inside the popover's own popup.
    m_menu = new QMenu(this);
    // The menu deletes itself on close, so m_menu must be cleared first, which the aboutToHide
    // handler below does.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    // An action group is exclusive by default, so only one item shows a check mark.
    auto* group = new QActionGroup(m_menu);
    for (int i = 0; i < count(); ++i) {
        QAction* item = m_menu->addAction(itemText(i));
        item->setCheckable(true);
        item->setChecked(i == currentIndex());
        group->addAction(item);
        // Each item captures its own index. Setting the index and then emitting activated
        // reproduces what the combo does for a user's pick, so Picker::chosen fires.
        connect(item, &QAction::triggered, this, [this, i] {
            setCurrentIndex(i);
            emit activated(i);
        });
    }
    MenuClosing::closeWhenChosen(m_menu);
    // Clears m_menu before the menu deletes itself, so the next press can build a new one, and
    // repaints to drop the pressed fill.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        m_menu = nullptr;
        update();
    });
    // actions().value() gives null for an index past the end. Passing the current action to popup
    // lines that item up with the given point.
    QAction* current = currentIndex() >= 0 ? m_menu->actions().value(currentIndex()) : nullptr;
    // Opens at the box's bottom-left corner, in global coordinates.
    m_menu->popup(mapToGlobal(QPoint(0, height())), current);
}

// Closing emits aboutToHide, which is what resets m_menu.
void PickerBox::hidePopup() {
    if (m_menu)
        m_menu->close();
}

void PickerBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it is crisp and not cut at
    // the widget's edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto shape = GlassPainter::roundedRect(frame, kCornerRadius);
    // The fill is stronger while the menu is open.
    painter.fillPath(shape, white(m_menu ? kPressedFillOpacity : kFillOpacity));
    painter.setPen(QPen(white(kBorderOpacity), 1));
    painter.drawPath(shape);

    const QColor ink = isEnabled() ? Theme::textPrimary() : Theme::textTertiary();
    painter.setPen(ink);
    painter.setFont(font());
    // The text area stops before the chevron gap, leaving the chevrons' column clear.
    const QRectF text(kHorizontalPadding, 0, width() - 2 * kHorizontalPadding - kChevronGap - kChevronWidth,
                      height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, currentText());

    // Two small chevrons, one up and one down, as a pop-up menu's box shows.
    const double x = width() - kHorizontalPadding - kChevronWidth;
    // Each chevron is 3 pixels tall, with its tip 4.5 from the middle. The two sit 3 pixels apart,
    // one pointing up and one down.
    const double middle = height() / 2.0;
    QPainterPath chevrons;
    chevrons.moveTo(x, middle - 1.5);
    chevrons.lineTo(x + kChevronWidth / 2, middle - 4.5);
    chevrons.lineTo(x + kChevronWidth, middle - 1.5);
    chevrons.moveTo(x, middle + 1.5);
    chevrons.lineTo(x + kChevronWidth / 2, middle + 4.5);
    chevrons.lineTo(x + kChevronWidth, middle + 1.5);
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevrons);
}

Picker::Picker(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTitleGap);
    m_title = themedLabel(title, Theme::font(kFontSize), Theme::textPrimary(), this);
    m_box = new PickerBox(this);
    // On this desktop a combo box is named by its value and labelled by the text it names as its label, so
    // a reader says "Menu bar mode, combo box, Auto".
    m_title->setBuddy(m_box);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_box);
    // activated comes only from a user's choice (or the menu's emit above), not from programmatic
    // index changes.
    connect(m_box, &QComboBox::activated, this, &Picker::chosen);
}

void Picker::setItems(const std::vector<QString>& items, int current) {
    // clear, addItem and setCurrentIndex would otherwise emit the box's change signals.
    const QSignalBlocker blocker(m_box);
    // Items are rebuilt only when the count or any text differs; an equal list leaves the box
    // untouched.
    bool same = int(items.size()) == m_box->count();
    for (int i = 0; same && i < m_box->count(); ++i)
        same = m_box->itemText(i) == items[std::size_t(i)];
    if (!same) {
        m_box->clear();
        for (const QString& item : items)
            m_box->addItem(item);
        // The widest item may have changed, so the layout is asked to read sizeHint again.
        m_box->updateGeometry();
    }
    setCurrentIndex(current);
}

void Picker::setCurrentIndex(int index) {
    const QSignalBlocker blocker(m_box);
    // An out-of-range index becomes -1, and the box then shows no text.
    m_box->setCurrentIndex(index >= 0 && index < m_box->count() ? index : -1);
    m_box->update();
}

int Picker::currentIndex() const {
    return m_box->currentIndex();
}

QString Picker::title() const {
    return m_title->text();
}

} // namespace lumetra
