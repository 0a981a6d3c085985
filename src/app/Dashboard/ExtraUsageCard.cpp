/*
 * Builds the extra-usage card from its model: a header that reads the title and the amount used as
 * one, then either a bar with the budget line under it, when the model has a bar fraction, or the
 * model's note alone. setModel tears the content down and builds it again only for a model that
 * differs.
 */
#include "app/Dashboard/ExtraUsageCard.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/Theme.h"
#include "app/Kit/UsageBar.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>

namespace lumetra {

ExtraUsageCard::ExtraUsageCard(ExtraUsageCardModel model, bool reduceMotion, QWidget* parent)
    : Card(CardTheme::kPadding, parent), m_model(std::move(model)), m_reduceMotion(reduceMotion) {
    contentLayout()->setSpacing(int(ExtraUsageCardPresenter::kSpacing));
    build();
}

void ExtraUsageCard::setModel(ExtraUsageCardModel model) {
    if (model == m_model)
        return;
    m_model = std::move(model);
    // The old content goes first, so the rebuilt widgets do not sit beside it.
    clearContent();
    build();
}

void ExtraUsageCard::build() {
    using namespace ExtraUsageCardPresenter;
    auto* header = new QWidget(this);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(
        CardText::label(m_model.title, kTitleSize, QFont::DemiBold, Palette::textSecondary, header));
    line->addStretch(1);
    line->addWidget(CardText::label(m_model.used, kUsedSize, QFont::DemiBold, m_model.colour, header, true));
    Accessibility::readAsOne(header, Accessibility::joined({m_model.title, m_model.used}));
    contentLayout()->addWidget(header);
    if (m_model.barFraction) {
        UsageBar::Values values;
        // The model's fraction becomes a percentage for the bar, e.g. 0.42 gives 42.
        values.used = *m_model.barFraction * 100;
        values.color = m_model.barColour;
        values.height = kBarHeight;
        values.roundedFill = false;
        auto* bar = new UsageBar(values, m_reduceMotion, this);
        // The bar is hidden from assistive technology; the header already reads the amount in
        // words.
        Accessibility::hide(bar);
        contentLayout()->addWidget(bar);
        contentLayout()->addWidget(
            CardText::label(m_model.budgetLine, kLineSize, QFont::Normal, Palette::textTertiary, this, true));
    } else {
        contentLayout()->addWidget(CardText::label(m_model.note, kLineSize, QFont::Normal,
                                                   Palette::textTertiary, this, false, true));
    }
}

} // namespace lumetra
