/*
 * Builds slots that need no application state: each provider gets a plain card showing its name,
 * while the agents card and every section come back null, so the dashboard places nothing for
 * them.
 */
#include "app/Dashboard/DashboardSlots.h"

#include "app/Kit/Card.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QVBoxLayout>

namespace lumetra {

DashboardSlots DashboardSlots::placeholders() {
    return {
        .agentsCard = []() -> QWidget* { return nullptr; },
        .providerCard = [](DisplayProvider provider) -> QWidget* {
            auto* card = new Card(Theme::kCaptionCardPadding);
            card->contentLayout()->addWidget(themedLabel(
                QString::fromStdString(name(provider)),
                Theme::font(Theme::kEmptyStateTitleSize, QFont::DemiBold), Theme::textPrimary(), card));
            return card;
        },
        .section = [](DashboardSection) -> QWidget* { return nullptr; },
    };
}

} // namespace lumetra
