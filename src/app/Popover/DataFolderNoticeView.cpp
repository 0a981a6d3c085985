/*
 * Shows the data folder's notice as a label inside a rounded box the widget paints itself, with
 * the symbol drawn in the left margin that the layout leaves free. setNotice updates the label's
 * text, its colour and the accessible text, then shows or hides the widget; paintEvent draws the
 * box and symbol from the same notice.
 */
#include "app/Popover/DataFolderNoticeView.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/Symbols.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace lumetra {

namespace {

constexpr int kPaddingX = 10;
constexpr int kPaddingY = 8;
constexpr int kSymbolSize = 14;
constexpr int kGap = 8;
constexpr double kTextSize = 11;
constexpr double kCornerRadius = 10;

} // namespace

DataFolderNoticeView::DataFolderNoticeView(QWidget* parent) : QWidget(parent), m_label(new KitLabel(this)) {
    auto* row = new QHBoxLayout(this);
    // The left margin of 10 + 14 + 8 = 32 pixels keeps the text clear of the symbol painted from x
    // 10 to 24.
    row->setContentsMargins(kPaddingX + kSymbolSize + kGap, kPaddingY, kPaddingX, kPaddingY);
    row->setSpacing(0);
    m_label->setFont(Theme::font(kTextSize));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    // A folder's path may be longer than the line: it breaks anywhere rather than pushing the popover wide.
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    // An ignored width lets the layout give the label any width, so the wrapped text follows the
    // popover's width rather than setting it.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    hide();
}

void DataFolderNoticeView::setNotice(const std::optional<DataFolderNotice>& notice) {
    // Returns early only when the notice is unchanged and the visibility already matches, so a
    // widget hidden from outside is shown again.
    if (notice == m_notice && isHidden() == !notice)
        return;
    m_notice = notice;
    if (!m_notice) {
        hide();
        return;
    }
    const QString text = QString::fromStdString(m_notice->text);
    // Qt wraps only at spaces: the path gets break opportunities after each slash.
    QString shown = text;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    m_label->setText(shown);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, qColour(m_notice->textColour));
    m_label->setPalette(palette);
    // The accessible text is the plain text, without the zero-width spaces added for wrapping.
    Accessibility::readAsOne(this, text);
    show();
    update();
}

QRect DataFolderNoticeView::symbolRect() const {
    return {kPaddingX, kPaddingY + 1, kSymbolSize, kSymbolSize};
}

void DataFolderNoticeView::paintEvent(QPaintEvent*) {
    if (!m_notice)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(qColour(m_notice->border), 1));
    painter.setBrush(qColour(m_notice->fill));
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
    Symbols::paint(painter, QString::fromStdString(m_notice->symbol), QRectF(symbolRect()),
                   qColour(m_notice->symbolColour));
}

} // namespace lumetra
