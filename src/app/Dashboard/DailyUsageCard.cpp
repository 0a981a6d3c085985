/*
 * Builds the daily usage card: a header with the title and an optional spend, one block per
 * provider (or a no-history row), an optional most-active line and a footnote. Each provider block
 * has a heading with name and average above a fixed-height chart of day columns, each a count, a
 * rounded bar and a day label. Any difference in the model clears the content and builds all of it
 * again.
 */
#include "app/Dashboard/DailyUsageCard.h"

#include "app/Dashboard/NoDashboardHistoryRow.h"
#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/RoundedBar.h"
#include "app/Kit/SymbolText.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumetra {

namespace {

// The leading stretch pushes count, bar and label to the bottom, so columns with shorter bars
// still line up along the chart's base.
QWidget* dayColumn(const DayColumn& day, QWidget* parent) {
    using namespace DailyUsageCardPresenter;
    auto* column = new QWidget(parent);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(kColumnInnerSpacing));
    stack->addStretch(1);
    auto* count = CardText::label(day.count, kCountSize, QFont::Medium, Palette::textSecondary, column, true);
    count->setAlignment(Qt::AlignHCenter);
    stack->addWidget(count);
    stack->addWidget(new RoundedBar(day.barHeight, day.barColour, kBarRadius, column));
    auto* label = CardText::label(day.dayLabel, kDaySize, QFont::Normal, Palette::textSecondary, column);
    label->setAlignment(Qt::AlignHCenter);
    stack->addWidget(label);
    // The day's help text serves both as what a screen reader says and as the hover bubble.
    Accessibility::readAsOne(column, QString::fromStdString(day.help));
    new QuickHelp(column, QString::fromStdString(day.help));
    return column;
}

QWidget* providerRow(const DailyUsageRow& usage, QWidget* parent) {
    using namespace DailyUsageCardPresenter;
    auto* block = new QWidget(parent);
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(kRowSpacing));
    auto* heading = new QWidget(block);
    auto* line = new QHBoxLayout(heading);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(CardText::label(usage.name, kNameSize, QFont::Medium, Palette::textSecondary, heading));
    line->addStretch(1);
    line->addWidget(
        CardText::label(usage.average, kAverageSize, QFont::Medium, Palette::textSecondary, heading, true));
    // Name and average read as one, as they appear on one line.
    Accessibility::readAsOne(heading, Accessibility::joined({usage.name, usage.average}));
    stack->addWidget(heading);
    auto* chart = new QWidget(block);
    // Every provider's chart gets the same fixed height, whatever its bars.
    chart->setFixedHeight(int(kChartHeight));
    auto* columns = new QHBoxLayout(chart);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(int(kColumnSpacing));
    for (const auto& day : usage.columns)
        columns->addWidget(dayColumn(day, chart), 1);
    stack->addWidget(chart);
    return block;
}

} // namespace

DailyUsageCard::DailyUsageCard(DailyUsageCardModel model, QWidget* parent)
    : Card(CardTheme::kPadding, parent), m_model(std::move(model)) {
    contentLayout()->setSpacing(int(DailyUsageCardPresenter::kSpacing));
    build();
}

void DailyUsageCard::setModel(DailyUsageCardModel model) {
    // Only an equal model is skipped; a single changed count rebuilds every row.
    if (model == m_model)
        return;
    m_model = std::move(model);
    clearContent();
    build();
}

void DailyUsageCard::build() {
    using namespace DailyUsageCardPresenter;
    auto* header = new QHBoxLayout;
    auto* title = CardText::heading(m_model.title, kTitleSize, QFont::DemiBold, Palette::textPrimary, this);
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    if (m_model.spend)
        header->addWidget(
            CardText::label(*m_model.spend, kSpendSize, QFont::DemiBold, Palette::textPrimary, this, true), 0,
            Qt::AlignBaseline);
    contentLayout()->addLayout(header);
    for (const auto& row : m_model.rows)
        contentLayout()->addWidget(row.noHistory ? noDashboardHistoryRow(row.name, this)
                                                 : providerRow(row, this));
    // The most-active line appears only when the model names one.
    if (m_model.mostActive) {
        auto* peak = new QHBoxLayout;
        peak->setSpacing(5);
        peak->addWidget(new SymbolText(QString::fromUtf8(kPeakSymbol), Palette::accent, *m_model.mostActive,
                                       Palette::textSecondary, kPeakSize, this, QFont::Medium));
        peak->addStretch(1);
        contentLayout()->addLayout(peak);
    }
    contentLayout()->addWidget(CardText::label(m_model.footnote, kFootnoteSize, QFont::Normal,
                                               Palette::textTertiary, this, false, true));
}

} // namespace lumetra
