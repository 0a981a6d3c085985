/*
 * Builds the card once from its model: a title, then one row per model row. Each row holds a mark,
 * the name, a stretch and the status in its own colour. Rows that ask for an activity mark get one
 * drawn against `clock`, which is kept in `m_marks`. The other rows get a fixed provider mark.
 */
#include "Views/AgentsCard.h"

#include "Presenters/Palette.h"
#include "Views/CardText.h"
#include "Views/CardTheme.h"
#include "Views/ProviderActivityMark.h"
#include "Views/ProviderCardMark.h"
#include "Views/QuickHelp.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumetra {

AgentsCard::AgentsCard(const AgentsCardModel& model, std::function<Seconds()> clock, QWidget* parent)
    : Card(CardTheme::kPadding, parent) {
    contentLayout()->setSpacing(int(CardTheme::kCardSpacing));
    contentLayout()->addWidget(
        CardText::label(model.title, CardTheme::kTitleSize, QFont::DemiBold, Palette::textSecondary, this));

    auto* rows = new QVBoxLayout;
    rows->setSpacing(int(CardTheme::kAgentRowSpacing));
    for (const auto& shown : model.rows) {
        auto* row = new QWidget(this);
        row->setMinimumHeight(int(CardTheme::kAgentRowMinHeight));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(CardTheme::kAgentRowGap));

        // Both kinds of mark get the same fixed frame, so the names line up from row to row.
        QWidget* mark = nullptr;
        if (shown.activityMark) {
            auto* activity = new ProviderActivityMark(clock, row);
            activity->setFixedSize(int(CardTheme::kAgentMarkFrame), int(CardTheme::kAgentMarkFrame));
            activity->set(shown.provider, shown.working, shown.animated);
            m_marks.push_back(activity);
            mark = activity;
        } else {
            mark = new ProviderCardMark(shown.provider, row);
            mark->setFixedSize(int(CardTheme::kAgentMarkFrame), int(CardTheme::kAgentMarkFrame));
        }
        line->addWidget(mark);
        line->addWidget(
            CardText::label(shown.name, CardTheme::kAgentNameSize, QFont::Medium, Palette::textPrimary, row));
        // The stretch pushes the status to the row's right edge.
        line->addStretch(1);
        line->addWidget(CardText::label(shown.status, CardTheme::kAgentStatusSize, QFont::Medium,
                                        shown.statusColor, row, true));
        // Screen readers hear the name and the status joined as "name, status".
        row->setAccessibleName(QString::fromStdString(shown.name + ", " + shown.status));
        if (shown.help)
            new QuickHelp(row, QString::fromStdString(*shown.help), shown.helpOffset);
        rows->addWidget(row);
    }
    contentLayout()->addLayout(rows);
}

} // namespace lumetra
