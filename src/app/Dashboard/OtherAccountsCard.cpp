#include "app/Dashboard/OtherAccountsCard.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/CardTheme.h"
#include "app/Kit/DepletionBar.h"
#include "app/Kit/SymbolText.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumetra {

namespace {

QWidget* resetDetail(const OtherAccountWindowRow& window, QWidget* parent) {
    auto* result = new QWidget(parent);
    if (window.resetState == RememberedResetState::Kind::expected) {
        auto* line = new QHBoxLayout(result);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(CardTheme::kBucketSpacing));
        line->addWidget(new SymbolText(window.warningIcon ? QStringLiteral("exclamationmark.triangle.fill")
                                                          : QStringLiteral("clock"),
                                       window.color, window.resetTitle, window.resetTitleColor,
                                       CardTheme::kDetailSize, result, QFont::Medium));
        line->addStretch(1);
        line->addWidget(new SymbolText(QStringLiteral("clock"), Palette::textSecondary, window.resetDetail,
                                       Palette::textSecondary, CardTheme::kDetailSize, result));
        return result;
    }
    auto* lines = new QVBoxLayout(result);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(CardText::label(window.resetTitle, CardTheme::kResetTitleSize, QFont::Medium,
                                     window.resetTitleColor, result));
    lines->addWidget(CardText::label(window.resetDetail, CardTheme::kResetSecondSize, QFont::Normal,
                                     Palette::textSecondary, result));
    return result;
}

QWidget* rememberedWindow(const OtherAccountWindowRow& window, QWidget* parent) {
    const auto block = CardText::windowBlock(window.label, parent);
    QWidget* result = block.widget;
    QVBoxLayout* column = block.column;
    QHBoxLayout* line = block.line;
    line->addStretch(1);
    line->addWidget(
        CardText::label(window.percent, CardTheme::kPercentSize, QFont::DemiBold, window.color, result, true),
        0, Qt::AlignBaseline);
    line->addWidget(
        CardText::label("used", CardTheme::kUnitSize, QFont::Medium, Palette::textTertiary, result), 0,
        Qt::AlignBaseline);
    column->addWidget(new DepletionBar(window.barFraction, window.color, CardTheme::kBarHeight, result));
    column->addWidget(resetDetail(window, result));
    Accessibility::readAsOne(result, Accessibility::joined({window.label, window.percent + " used",
                                                            window.resetTitle, window.resetDetail}));
    return result;
}

} // namespace

OtherAccountsCard::OtherAccountsCard(const OtherAccountsCardModel& model, QWidget* parent)
    : Card(CardTheme::kPadding, parent) {
    auto* column = contentLayout();
    column->setSpacing(int(CardTheme::kCardSpacing));
    column->addWidget(
        CardText::label(model.title, CardTheme::kTitleSize, QFont::DemiBold, Palette::textSecondary, this));

    for (const auto& account : model.accounts) {
        auto* block = new QVBoxLayout;
        block->setSpacing(int(CardTheme::kAccountSpacing));
        auto* heading = new QHBoxLayout;
        heading->setSpacing(int(CardTheme::kAccountLineGap));
        heading->addWidget(CardText::label(account.providerName, CardTheme::kProviderNameSize, QFont::Medium,
                                           Palette::textPrimary, this));
        auto* label = CardText::label(account.label, CardTheme::kAccountLabelSize, QFont::Normal,
                                      Palette::textTertiary, this);
        // One line at most: a long label is cut rather than widening the card.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        heading->addWidget(label, 1);
        block->addLayout(heading);
        for (const auto& window : account.windows)
            block->addWidget(rememberedWindow(window, this));
        column->addLayout(block);
    }

    column->addWidget(CardText::label(model.footnote, CardTheme::kFootnoteSize, QFont::Normal,
                                      Palette::textTertiary, this, false, true));
}

} // namespace lumetra
