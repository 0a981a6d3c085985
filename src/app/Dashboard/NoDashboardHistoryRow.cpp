/*
 * Builds one row with the provider's name on the left and the no-history note pushed to the right
 * by a stretch, both aligned on the baseline. Screen readers hear the row as one joined text.
 */
#include "app/Dashboard/NoDashboardHistoryRow.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/DailyUsageCardPresenter.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>

namespace lumetra {

QWidget* noDashboardHistoryRow(const std::string& name, QWidget* parent) {
    constexpr const char* kText = DailyUsageCardPresenter::kNoHistory;
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(CardText::label(name, 11, QFont::Medium, Palette::textSecondary, row), 0,
                    Qt::AlignBaseline);
    line->addStretch(1);
    // Keeps six pixels between name and note even when the stretch shrinks to nothing.
    line->addSpacing(6);
    line->addWidget(CardText::label(kText, 10, QFont::Normal, Palette::textTertiary, row), 0,
                    Qt::AlignBaseline);
    Accessibility::readAsOne(row, Accessibility::joined({name, kText}));
    return row;
}

} // namespace lumetra
