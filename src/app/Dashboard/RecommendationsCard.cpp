/*
 * Lays the advice card out as a column built from the model's entries, one block per entry. The
 * constructor and setModel both end in build; setModel returns early on an equal model and
 * otherwise clears the old content before building, so unchanged advice leaves every widget where
 * it was.
 */
#include "app/Dashboard/RecommendationsCard.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/Palette.h"

#include <QVBoxLayout>

namespace lumetra {

RecommendationsCard::RecommendationsCard(RecommendationsCardModel model, QWidget* parent)
    : Card(CardTheme::kPadding, parent), m_model(std::move(model)) {
    contentLayout()->setSpacing(int(RecommendationsCardPresenter::kSpacing));
    build();
}

void RecommendationsCard::setModel(RecommendationsCardModel model) {
    if (model == m_model)
        return;
    m_model = std::move(model);
    // The old labels and groups go before build adds the new ones; without this each model would
    // stack below the last.
    clearContent();
    build();
}

void RecommendationsCard::build() {
    using namespace RecommendationsCardPresenter;
    for (const auto& entry : m_model.entries) {
        // An entry naming no providers is a single secondary-colour label, with no group around
        // it.
        if (entry.providers.empty()) {
            contentLayout()->addWidget(CardText::label(entry.text, kTextSize, QFont::Normal,
                                                       Palette::textSecondary, this, false, true));
            continue;
        }
        // The providers line and its text share one container, so readAsOne can give a screen
        // reader one node for the pair.
        auto* group = new QWidget(this);
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(int(kEntrySpacing));
        column->addWidget(CardText::label(entry.providers, kTextSize, QFont::DemiBold, Palette::textPrimary,
                                          group, false, true));
        column->addWidget(CardText::label(entry.text, kTextSize, QFont::Normal, Palette::textSecondary, group,
                                          false, true));
        Accessibility::readAsOne(group, Accessibility::joined({entry.providers, entry.text}));
        contentLayout()->addWidget(group);
    }
}

} // namespace lumetra
