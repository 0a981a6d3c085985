#include "app/Dashboard/AntigravityUsageCard.h"

#include "app/Dashboard/ProviderReadingLabel.h"
#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/ProviderCardMark.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/SymbolText.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Kit/UsageBar.h"
#include "core/Presenters/Palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumetra {

namespace {

QWidget* header(const AntigravityCardModel& model, QWidget* parent) {
    auto* result = new QWidget(parent);
    auto* line = new QHBoxLayout(result);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(CardTheme::kAntigravityHeaderGap));
    line->addWidget(new ProviderCardMark(DisplayProvider::antigravity, result), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(themedHeading(QString::fromStdString(model.title),
                                   Theme::font(CardTheme::kAntigravityNameSize, QFont::DemiBold),
                                   qColour(Palette::textPrimary), result));
    if (model.freshness) {
        auto* freshness = new ProviderReadingLabel(*model.freshness, result);
        new QuickHelp(freshness, QString::fromStdString(model.freshnessHelp));
        names->addWidget(freshness);
    }
    line->addLayout(names, 1);
    return result;
}

QWidget* bucketRow(const AntigravityBucketRow& bucket, bool reduceMotion, QWidget* parent) {
    const auto block = CardText::windowBlock(bucket.label, parent);
    QWidget* result = block.widget;
    QVBoxLayout* column = block.column;
    QHBoxLayout* line = block.line;
    if (bucket.live) {
        line->addWidget(CardText::label(bucket.percent, CardTheme::kPercentSize, QFont::DemiBold,
                                        Palette::textPrimary, result, true),
                        0, Qt::AlignBaseline);
        line->addWidget(
            CardText::label(bucket.unit, CardTheme::kUnitSize, QFont::Normal, Palette::textSecondary, result),
            0, Qt::AlignBaseline);
        if (bucket.limitReached)
            line->addWidget(new SymbolText(QString::fromUtf8(AntigravityCardPresenter::kLimitReachedSymbol),
                                           Palette::limited, AntigravityCardPresenter::kLimitReached,
                                           Palette::textPrimary, CardTheme::kDetailSize, result));
    }
    line->addStretch(1);
    if (!bucket.live) {
        line->addWidget(CardText::label(AntigravityCardPresenter::kAwaitingBucket, CardTheme::kDetailSize,
                                        QFont::Normal, Palette::textSecondary, result));
    } else if (bucket.reset) {
        auto* reset =
            new SymbolText(QString::fromUtf8(AntigravityCardPresenter::kClockSymbol), Palette::textSecondary,
                           *bucket.reset, Palette::textSecondary, CardTheme::kDetailSize, result);
        reset->setAccessibleName(QString::fromStdString(*bucket.resetAccessibility));
        line->addWidget(reset);
    }

    if (bucket.barUsed) {
        auto* bar = new UsageBar({.used = *bucket.barUsed,
                                  .projected = std::nullopt,
                                  .idealMarker = std::nullopt,
                                  .color = AntigravityCardPresenter::kBarColour,
                                  .height = CardTheme::kBarHeight,
                                  .roundedFill = true},
                                 reduceMotion, result);
        column->addWidget(bar);
    }
    std::vector<std::string> read{bucket.label};
    if (bucket.live) {
        read.push_back(bucket.percent + " " + bucket.unit);
        if (bucket.limitReached)
            read.emplace_back(AntigravityCardPresenter::kLimitReached);
        if (bucket.reset)
            read.push_back(bucket.resetAccessibility.value_or(*bucket.reset));
    } else {
        read.emplace_back(AntigravityCardPresenter::kAwaitingBucket);
    }
    Accessibility::readAsOne(result, Accessibility::joined(read));
    return result;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::divider());
    line->setPalette(palette);
    return line;
}

} // namespace

AntigravityUsageCard::AntigravityUsageCard(const AntigravityCardModel& model, bool reduceMotion,
                                           QWidget* parent)
    : Card(CardTheme::kPadding, parent) {
    auto* column = contentLayout();
    column->setSpacing(int(CardTheme::kAntigravitySpacing));
    column->addWidget(header(model, this));

    if (model.status)
        column->addWidget(CardText::label(*model.status, CardTheme::kTitleSize, QFont::Normal,
                                          Palette::textSecondary, this, false, true));

    for (const auto& group : model.groups) {
        if (group.dividerAbove)
            column->addWidget(divider(this));
        auto* block = new QVBoxLayout;
        block->setSpacing(int(CardTheme::kAntigravityGroupSpacing));
        block->addWidget(
            CardText::label(group.title, CardTheme::kTitleSize, QFont::DemiBold, Palette::textPrimary, this));
        if (group.awaitingAll)
            block->addWidget(new SymbolText(QString::fromUtf8(AntigravityCardPresenter::kClockSymbol),
                                            Palette::textSecondary, AntigravityCardPresenter::kAwaitingAll,
                                            Palette::textSecondary, CardTheme::kDetailSize, this));
        for (const auto& bucket : group.rows)
            block->addWidget(bucketRow(bucket, reduceMotion, this));
        column->addLayout(block);
    }
}

} // namespace lumetra
