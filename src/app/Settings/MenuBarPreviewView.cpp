/*
 * Draws a small live preview of the status item. The constructor builds a fixed column: a row
 * holding a label and a pill, and a wrapping caption beneath. The pill holds the icon, the
 * provider marks and the title. setModel first lets arrange pick the row's form, then repaints the
 * icon only when it differs, and shows either the marks or the title. arrange swaps the row's
 * layout between label-beside and label-above without rebuilding any widget.
 */
#include "app/Settings/MenuBarPreviewView.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/RoundedFill.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Tray/MenuBarMarkTitle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace lumetra {

namespace {

namespace P = DisplaySectionPresenter;
namespace SP = StatusItemPresenter;

constexpr double kLabelSize = 11;
constexpr double kTitleSize = 12;
constexpr double kCaptionSize = 10;
constexpr int kPillSpacing = 4;
constexpr int kPillHorizontal = 8;
constexpr int kPillVertical = 4;
constexpr double kPillRadius = 6;
constexpr int kRowSpacing = 6;
constexpr int kSpacing = 4;
// The size a panel most often gives a tray icon.
constexpr double kIconSide = SP::kHostIconSizes[1];

} // namespace

MenuBarPreviewView::MenuBarPreviewView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    m_row = new QWidget(this);
    m_label = themedLabel(QString::fromUtf8(P::kPreviewLabel), Theme::font(kLabelSize, QFont::Medium),
                          Theme::textSecondary(), m_row);
    m_pill = new RoundedFill(Theme::card(), kPillRadius, m_row);
    m_pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(kPillHorizontal, kPillVertical, kPillHorizontal, kPillVertical);
    pillRow->setSpacing(kPillSpacing);
    m_icon = new QLabel(m_pill);
    // The icon label is fixed at one host icon side, the same size setModel measures and renders
    // the icon for.
    m_icon->setFixedSize(int(kIconSide), int(kIconSide));
    m_marks = new MenuBarMarkTitle(m_pill);
    m_marks->setDarkAppearance(true);
    m_title = themedLabel({}, Theme::font(kTitleSize, QFont::Medium, true), Theme::textPrimary(), m_pill);
    pillRow->addWidget(m_icon, 0, Qt::AlignVCenter);
    pillRow->addWidget(m_marks, 0, Qt::AlignVCenter);
    pillRow->addWidget(m_title, 0, Qt::AlignVCenter);
    column->addWidget(m_row);
    m_caption = themedLabel({}, Theme::font(kCaptionSize), Theme::textSecondary(), this);
    m_caption->setWordWrap(true);
    column->addWidget(m_caption);
    // Starts with the label beside the pill; setModel re-arranges the row when a model asks for
    // label above.
    arrange(false);
}

void MenuBarPreviewView::arrange(bool labelAbove) {
    // Skips the rebuild when the current layout already runs the asked-for way, since a
    // top-to-bottom layout means label above. On the first call there is no layout, so one is
    // always built.
    if (m_rowLayout && (m_rowLayout->direction() == QBoxLayout::TopToBottom) == labelAbove)
        return;
    // Deleting the layout leaves m_label and m_pill as children of m_row, ready for the new
    // layout. A widget takes one layout at a time, so the old one must go before the new one is
    // made on m_row.
    delete m_rowLayout;
    if (labelAbove) {
        m_rowLayout = new QVBoxLayout(m_row);
        m_rowLayout->setSpacing(kRowSpacing);
        m_rowLayout->addWidget(m_label, 0, Qt::AlignLeft);
        m_rowLayout->addWidget(m_pill, 0, Qt::AlignLeft);
    } else {
        m_rowLayout = new QHBoxLayout(m_row);
        m_rowLayout->setSpacing(kRowSpacing);
        m_rowLayout->addWidget(m_label, 0, Qt::AlignVCenter);
        // The stretch pushes the pill to the row's right edge and leaves the label at the left.
        m_rowLayout->addStretch(1);
        m_rowLayout->addWidget(m_pill, 0, Qt::AlignVCenter);
    }
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
}

void MenuBarPreviewView::setModel(const P::MenuBarPreview& model) {
    arrange(model.labelAbove);
    // The icon as the tray lays it out for a panel of this size, and paints it.
    const SP::TrayIcon icon = SP::icon(model.icon, {kIconSide, kIconSide}, &TrayIconPainter::measure);
    // m_shownIcon starts empty, so the first model always paints; later publishes with an equal
    // icon skip the render.
    if (icon != m_shownIcon) {
        m_shownIcon = icon;
        // Rendered at time zero and at the widget's device pixel ratio, so the pixmap matches the
        // screen's density.
        m_icon->setPixmap(QPixmap::fromImage(m_painter.render(icon, Seconds(0), devicePixelRatioF())));
    }
    // Marks show only in marks mode with at least one reading. The title shows only outside marks
    // mode and when it is non-empty. So in marks mode with no readings, the pill holds only the
    // icon.
    const bool marks = model.marksMode && !model.readings.empty();
    m_marks->setTitle(model.readings, model.stacked, {});
    m_marks->setVisible(marks);
    m_title->setText(QString::fromStdString(model.title));
    m_title->setVisible(!model.marksMode && !model.title.empty());
    m_caption->setText(QString::fromStdString(model.caption.value_or(std::string())));
    m_caption->setVisible(model.caption.has_value());
    Accessibility::readAsOne(m_row, QString::fromStdString(model.accessibilityLabel));
    // Refits the pill to its contents after the texts and visible parts above have changed.
    m_pill->adjustSize();
}

} // namespace lumetra
