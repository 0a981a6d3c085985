/*
 * Shows the connection rows as a column, each row a name over a status line. setRows reuses
 * existing row widgets. It deletes surplus widgets from the end and adds missing ones with
 * makeRow. It then rewrites every row's texts and status colour through show. After each setRows,
 * the widget list and the stored rows have the same length.
 */
#include "app/Settings/ProviderConnectList.h"

#include "app/Kit/QtColour.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace {

constexpr int kRowSpacing = 7;
constexpr int kNameStatusSpacing = 1;
constexpr double kNameSize = 11;
constexpr double kStatusSize = 10;

} // namespace

ProviderConnectList::ProviderConnectList(std::vector<ProviderConnectRow> rows, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kRowSpacing);
    setAccessibleName(QStringLiteral("Connections"));
    setRows(std::move(rows));
}

ProviderConnectList::Row ProviderConnectList::makeRow() {
    Row row;
    row.widget = new QWidget(this);
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kRowSpacing);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kNameStatusSpacing);
    row.name = themedLabel({}, Theme::font(kNameSize, QFont::Medium), Theme::textSecondary(), row.widget);
    row.status = themedLabel({}, Theme::font(kStatusSize), Theme::textSecondary(), row.widget);
    // A long hint takes the lines it needs at the width it is given.
    row.status->setWordWrap(true);
    texts->addWidget(row.name);
    texts->addWidget(row.status);
    line->addLayout(texts, 1);
    line->addStretch(0);
    // Pins the name-and-status block to the top when the row is taller than its texts.
    line->setAlignment(texts, Qt::AlignTop);
    m_column->addWidget(row.widget);
    return row;
}

void ProviderConnectList::show(const Row& row, const ProviderConnectRow& content) {
    const QString name = QString::fromStdString(content.name);
    const QString status = QString::fromStdString(content.status);
    row.name->setText(name);
    row.name->setAccessibleName(name);
    row.status->setText(status);
    row.status->setAccessibleName(status);
    QPalette palette = row.status->palette();
    // The status line takes the row's own colour through the WindowText palette role; the name
    // keeps the secondary text colour.
    palette.setColor(QPalette::WindowText, qColour(content.statusColour));
    row.status->setPalette(palette);
}

void ProviderConnectList::setRows(std::vector<ProviderConnectRow> rows) {
    // Equal rows with a matching widget count leave nothing to redraw. This also covers the
    // constructor's call with no rows, when both lists are empty.
    if (rows == m_rows && m_widgets.size() == rows.size())
        return;
    // Trims from the end: going from three rows to one deletes widgets 2 and 1 and keeps widget 0,
    // which show then rewrites. Deleting a widget also takes it out of the column layout.
    while (m_widgets.size() > rows.size()) {
        delete m_widgets.back().widget;
        m_widgets.pop_back();
    }
    while (m_widgets.size() < rows.size())
        m_widgets.push_back(makeRow());
    for (std::size_t i = 0; i < rows.size(); ++i)
        show(m_widgets[i], rows[i]);
    m_rows = std::move(rows);
}

// An index that is negative or past the last row gives null.
QLabel* ProviderConnectList::nameLabel(int index) const {
    return index >= 0 && std::size_t(index) < m_widgets.size() ? m_widgets[std::size_t(index)].name : nullptr;
}

QLabel* ProviderConnectList::statusLabel(int index) const {
    return index >= 0 && std::size_t(index) < m_widgets.size() ? m_widgets[std::size_t(index)].status
                                                               : nullptr;
}

} // namespace lumetra
