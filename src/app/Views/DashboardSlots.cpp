/*
 * Builds a DashboardSlots whose provider card factory makes a padded Card that holds only the
 * provider's name as a title label.
 */
#include "Views/DashboardSlots.h"

#include "Views/Card.h"
#include "Views/DashboardTheme.h"
#include "Views/Theme.h"
#include "Views/ThemedLabel.h"

#include <QVBoxLayout>

namespace lumetra {

DashboardSlots DashboardSlots::placeholders() {
    DashboardSlots factories;
    // Each call makes a new card with no parent, so whoever places the returned widget must parent
    // it or delete it.
    factories.providerCard = [](DisplayProvider provider) -> QWidget* {
        auto* card = new Card(Theme::kCaptionCardPadding);
        card->contentLayout()->addWidget(themedLabel(
            QString::fromStdString(name(provider)), Theme::font(Theme::kEmptyStateTitleSize, QFont::DemiBold),
            Theme::textPrimary(), card));
        return card;
    };
    return factories;
}

} // namespace lumetra
