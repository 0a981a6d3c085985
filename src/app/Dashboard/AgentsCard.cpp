/*
 * Builds the agents card's rows from an AgentsCardModel and keeps them in step with later models.
 * The constructor adds the title and an empty row column; build() then makes one widget row per
 * model row, and apply() writes the parts that can change: status text and colour, the activity
 * mark's state, the accessible name and the help bubble. setModel() reruns apply() on the kept
 * rows when only those parts differ, and otherwise tears every row down and builds again. m_shown
 * and m_marks follow the model's row order and are cleared together.
 */
#include "app/Dashboard/AgentsCard.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/CardText.h"
#include "app/Kit/ProviderActivityMark.h"
#include "app/Kit/ProviderCardMark.h"
#include "app/Kit/QtColour.h"
#include "app/Kit/QuickHelp.h"
#include "app/Kit/Theme.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace lumetra {

namespace {

// Rows that differ only in what they say: same providers, same kind of mark, help or not.
bool sameRows(const AgentsCardModel& a, const AgentsCardModel& b) {
    // Passing both ends makes std::equal false when the counts differ, so a model with a row added
    // or removed is never updated in place; status, colour, mark state and help text are left out
    // because apply() can change them on an existing row.
    return std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(),
                      [](const AgentsCardRow& x, const AgentsCardRow& y) {
                          return x.provider == y.provider && x.name == y.name &&
                                 x.activityMark == y.activityMark && x.help.has_value() == y.help.has_value();
                      });
}

} // namespace

AgentsCard::AgentsCard(const AgentsCardModel& model, std::function<Seconds()> clock, QWidget* parent)
    : Card(CardTheme::kPadding, parent), m_model(model), m_clock(std::move(clock)) {
    contentLayout()->setSpacing(int(CardTheme::kCardSpacing));
    m_title =
        CardText::label(model.title, CardTheme::kTitleSize, QFont::DemiBold, Palette::textSecondary, this);
    contentLayout()->addWidget(m_title);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(int(CardTheme::kAgentRowSpacing));
    contentLayout()->addLayout(m_rows);
    build();
}

void AgentsCard::setModel(const AgentsCardModel& model) {
    if (model == m_model)
        return;
    // Taken before m_model is overwritten, since it needs the old rows.
    const bool inPlace = sameRows(model, m_model);
    m_model = model;
    m_title->setText(QString::fromStdString(m_model.title));
    if (inPlace) {
        // inPlace means the old and new row lists have the same length, and m_shown holds one
        // entry per old row, so m_model.rows[i] always matches m_shown[i].
        for (std::size_t i = 0; i < m_shown.size(); ++i)
            apply(m_shown[i], m_model.rows[i]);
        return;
    }
    // Rows leave the layout and are hidden at once, but are deleted only when control returns to
    // the event loop.
    for (const Row& row : m_shown) {
        m_rows->removeWidget(row.widget);
        row.widget->hide();
        row.widget->deleteLater();
    }
    m_shown.clear();
    // m_marks points at marks inside the rows being deleted, so it is emptied before build() fills
    // it again.
    m_marks.clear();
    build();
}

void AgentsCard::build() {
    for (const auto& shown : m_model.rows) {
        Row row{new QWidget(this), nullptr, nullptr, nullptr, std::nullopt};
        row.widget->setMinimumHeight(int(CardTheme::kAgentRowMinHeight));
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(CardTheme::kAgentRowGap));

        QWidget* mark = nullptr;
        // Only an activity row keeps its mark in row.mark and m_marks; a ProviderCardMark is never
        // touched by apply().
        if (shown.activityMark) {
            row.mark = new ProviderActivityMark(m_clock, row.widget);
            m_marks.push_back(row.mark);
            mark = row.mark;
        } else {
            mark = new ProviderCardMark(shown.provider, row.widget);
        }
        mark->setFixedSize(int(CardTheme::kAgentMarkFrame), int(CardTheme::kAgentMarkFrame));
        line->addWidget(mark);
        line->addWidget(CardText::label(shown.name, CardTheme::kAgentNameSize, QFont::Medium,
                                        Palette::textPrimary, row.widget));
        line->addStretch(1);
        row.status = CardText::label(shown.status, CardTheme::kAgentStatusSize, QFont::Medium,
                                     shown.statusColor, row.widget, true);
        line->addWidget(row.status);
        // On this first call row.help is null and helpText empty, so a row with help gets its
        // bubble here.
        apply(row, shown);
        m_rows->addWidget(row.widget);
        row.widget->show();
        m_shown.push_back(row);
    }
}

void AgentsCard::apply(Row& row, const AgentsCardRow& shown) {
    row.status->setText(QString::fromStdString(shown.status));
    QPalette palette = row.status->palette();
    palette.setColor(QPalette::WindowText, qColour(shown.statusColor));
    row.status->setPalette(palette);
    if (row.mark)
        row.mark->set(shown.provider, shown.working, shown.animated);
    Accessibility::readAsOne(row.widget, Accessibility::joined({shown.name, shown.status}));
    // A help bubble showing now stays up unless its text changes.
    if (shown.help == row.helpText && (row.help || !shown.help))
        return;
    delete row.help;
    row.help = shown.help ? new QuickHelp(row.widget, QString::fromStdString(*shown.help), shown.helpOffset)
                          : nullptr;
    row.helpText = shown.help;
}

} // namespace lumetra
