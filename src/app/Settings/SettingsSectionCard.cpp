/*
 * Builds and paints one settings card. It is a padded column whose first row is the title in the
 * form the presenter shows, and sections add their rows after it. The card is also a
 * keyboard-focus group. Painting fills one rounded shape twice, first with the material colour and
 * then with the wash, and outlines it with a faint border.
 */
#include "app/Settings/SettingsSectionCard.h"

#include "app/Kit/GlassPainter.h"
#include "app/Kit/KeyboardFocus.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "core/Presenters/SettingsScreenPresenter.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lumetra {

namespace {

constexpr int kPadding = 12;
constexpr double kTitleSize = 10;
constexpr double kTracking = 0.5;
constexpr double kCornerRadius = 12;
constexpr double kBorderWidth = 0.75;
const QColor kBorder(255, 255, 255, 26);

} // namespace

SettingsSectionCard::SettingsSectionCard(const QString& title, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_column->setSpacing(kRowSpacing);
    // The title goes through the presenter's shownTitle, so the card shows whatever form the
    // presenter gives, not the raw title.
    const QString shown = QString::fromStdString(SettingsScreenPresenter::shownTitle(title.toStdString()));
    QFont font = Theme::font(kTitleSize, QFont::DemiBold);
    // Letter spacing is absolute: 0.5 px is added between letters at this 10 px size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    m_column->addWidget(themedHeading(shown, font, Theme::textTertiary(), this));
    KeyboardFocus::setGroup(this);
}

void SettingsSectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the border width (0.375 px) so the stroke, which is centred on the path, stays
    // inside the widget's rectangle.
    const double inset = kBorderWidth / 2;
    const auto shape =
        GlassPainter::roundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius);
    painter.fillPath(shape, qColour(Theme::kSettingsCardMaterial));
    painter.fillPath(shape, qColour(Theme::kSettingsCardWash));
    painter.setPen(QPen(kBorder, kBorderWidth));
    painter.drawPath(shape);
}

} // namespace lumetra
