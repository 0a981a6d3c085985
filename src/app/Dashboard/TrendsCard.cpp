/*
 * Builds the trends card from its model: a title, then one line per trend. A trend without history
 * gets the shared no-history row. Any other trend gets a horizontal line of name, sparkline, this
 * week's figure and change, read by screen readers as a single node. setModel rebuilds only when
 * the model really differs.
 */
#include "app/Dashboard/TrendsCard.h"

#include "app/Dashboard/NoDashboardHistoryRow.h"
#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/RoundedBar.h"
#include "app/Kit/SymbolText.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>

namespace lumetra {

namespace {

// The chart has a fixed size, and each bar gets an equal share of its width (stretch 1). Bars sit
// on the bottom edge, so shorter ones rise from a common baseline. The chart is hidden from
// readers because the line's joined name already speaks for it.
QWidget* sparkline(const std::vector<SparkBar>& bars, QWidget* parent) {
    using namespace TrendsCardPresenter;
    auto* chart = new QWidget(parent);
    chart->setFixedSize(int(kSparkWidth), int(kSparkHeight));
    auto* row = new QHBoxLayout(chart);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(kSparkSpacing));
    for (const auto& bar : bars)
        row->addWidget(new RoundedBar(bar.height, bar.colour, kSparkRadius, chart), 1, Qt::AlignBottom);
    Accessibility::hide(chart);
    return chart;
}

} // namespace

TrendsCard::TrendsCard(TrendsCardModel model, QWidget* parent)
    : Card(CardTheme::kPadding, parent), m_model(std::move(model)) {
    contentLayout()->setSpacing(int(TrendsCardPresenter::kSpacing));
    build();
}

void TrendsCard::setModel(TrendsCardModel model) {
    // An equal model keeps the existing widgets, so a reader's place in them survives.
    if (model == m_model)
        return;
    m_model = std::move(model);
    // The old content must go before build appends, or the new lines would follow the old ones.
    clearContent();
    build();
}

void TrendsCard::build() {
    using namespace TrendsCardPresenter;
    auto* title = CardText::heading(m_model.title, kTitleSize, QFont::DemiBold, Palette::textSecondary, this);
    contentLayout()->addWidget(title);
    for (const auto& trend : m_model.rows) {
        if (trend.noHistory) {
            // This row is the shared one for a provider with no history yet.
            contentLayout()->addWidget(noDashboardHistoryRow(trend.name, this));
            continue;
        }
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(kSpacing));
        auto* name = CardText::label(trend.name, kNameSize, QFont::Medium, Palette::textPrimary, row);
        name->setFixedWidth(int(kNameWidth));
        line->addWidget(name);
        line->addWidget(sparkline(trend.sparkline, row));
        line->addWidget(
            CardText::label(trend.thisWeek, kWeekSize, QFont::Medium, Palette::textSecondary, row, true));
        // The stretch pushes the change to the right edge, and the fixed 4 keeps a gap even when
        // the stretch shrinks to nothing.
        line->addStretch(1);
        line->addSpacing(4);
        // With no symbol, the change shows as a plain label at the smaller size.
        if (trend.symbol.empty())
            line->addWidget(CardText::label(trend.change, kNewSize, QFont::Normal, trend.changeColour, row));
        else
            line->addWidget(new SymbolText(QString::fromStdString(trend.symbol), trend.changeColour,
                                           trend.change, trend.changeColour, kChangeSize, row,
                                           QFont::DemiBold));
        // joined skips empty parts. For example, a name "Foo", "12k" and an empty change read as
        // "Foo, 12k this week".
        Accessibility::readAsOne(
            row, Accessibility::joined({trend.name, trend.thisWeek + " this week", trend.change}));
        contentLayout()->addWidget(row);
    }
}

} // namespace lumetra
