/*
 * A collapsible group made of two pieces. DisclosureHeader is a self-painted button: the title on
 * the left, an optional value right-aligned before the chevron, and the chevron in the last 8 px.
 * Its accessible name joins the title and the value. Disclosure stacks the header over a body that
 * stays hidden until it is opened, and clicking the header toggles it. A content maker, if one is
 * set, runs once on the first opening and is then cleared.
 */
#include "app/Kit/Disclosure.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace lumetra {

namespace {

constexpr double kTitleSize = 12;
constexpr double kValueSize = 11;
constexpr double kChevronSide = 8;
constexpr double kGap = 6;
constexpr double kVerticalPadding = 2;
// Spacing between content rows, and the gap between the header and the first row.
constexpr int kRowSpacing = 8;
constexpr int kContentTop = 6;

} // namespace

DisclosureHeader::DisclosureHeader(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setFont(Theme::font(kTitleSize));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Gives the header its accessible name and expanded state at once, from the title alone,
    // before any value is set.
    rename();
}

void DisclosureHeader::setValue(const QString& value) {
    // An unchanged value returns early, with no renaming and no repaint.
    if (value == m_value)
        return;
    m_value = value;
    rename();
    update();
}

void DisclosureHeader::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Accessibility::setExpanded(this, expanded);
    update();
}

void DisclosureHeader::rename() {
    Accessibility::setExpanded(this, m_expanded);
    setAccessibleName(Accessibility::joined({text().toStdString(), m_value.toStdString()}));
}

// Width is the title, a gap, the value and another gap if there is a value, then the chevron. A 60
// px title and a 30 px value give 60+6+30+6+8 = 110. Height is the font's height plus 2 px above
// and below.
QSize DisclosureHeader::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QFontMetricsF valueMetrics(Theme::font(kValueSize));
    const double width = metrics.horizontalAdvance(text()) + kGap +
                         (m_value.isEmpty() ? 0 : valueMetrics.horizontalAdvance(m_value) + kGap) +
                         kChevronSide;
    return {int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * kVerticalPadding))};
}

void DisclosureHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The title and the value share one rectangle that ends a gap before the chevron; only their
    // alignment differs.
    const double chevronLeft = width() - kChevronSide;
    painter.setPen(Theme::textPrimary());
    painter.setFont(font());
    painter.drawText(QRectF(0, 0, chevronLeft - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!m_value.isEmpty()) {
        painter.setPen(Theme::textSecondary());
        painter.setFont(Theme::font(kValueSize));
        painter.drawText(QRectF(0, 0, chevronLeft - kGap, height()), Qt::AlignVCenter | Qt::AlignRight,
                         m_value);
    }
    // Right while closed, down while open.
    const double middle = height() / 2.0;
    const double half = kChevronSide / 2;
    const double centre = chevronLeft + half;
    QPainterPath chevron;
    // Open: a V 6 px wide and 4 px tall, pointing down. Closed: the same V turned to point right.
    if (m_expanded) {
        chevron.moveTo(centre - half + 1, middle - 2);
        chevron.lineTo(centre, middle + 2);
        chevron.lineTo(centre + half - 1, middle - 2);
    } else {
        chevron.moveTo(centre - 2, middle - half + 1);
        chevron.lineTo(centre + 2, middle);
        chevron.lineTo(centre - 2, middle + half - 1);
    }
    painter.setPen(QPen(Theme::textSecondary(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

Disclosure::Disclosure(const QString& title, QWidget* parent)
    : QWidget(parent), m_header(new DisclosureHeader(title, this)), m_body(new QWidget(this)),
      m_content(new QVBoxLayout(m_body)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_body);
    m_content->setContentsMargins(0, kContentTop, 0, 0);
    m_content->setSpacing(kRowSpacing);
    // The body starts hidden to match the header's initial closed state.
    m_body->hide();
    // The click goes through Disclosure::setExpanded, not the header's, so a pending content maker
    // runs on the first opening.
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!isExpanded()); });
}

void Disclosure::setContentMaker(std::function<void(QVBoxLayout*)> maker) {
    m_maker = std::move(maker);
    // If the group is already open, the maker runs now. std::exchange empties m_maker before the
    // call, so a later opening never runs it again.
    if (isExpanded())
        std::exchange(m_maker, {})(m_content);
}

void Disclosure::setExpanded(bool expanded) {
    // The content is filled before the body becomes visible, so it first appears already built.
    if (expanded && m_maker)
        std::exchange(m_maker, {})(m_content);
    m_header->setExpanded(expanded);
    m_body->setVisible(expanded);
}

} // namespace lumetra
