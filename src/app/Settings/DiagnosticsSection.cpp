/*
 * Builds the Diagnostics card: a column of provider health rows, a last-update caption and a copy
 * button. setInputs turns the enabled providers, their health, the last refresh time and the time
 * zone into a model, and skips all work when it equals the stored one. Provider rows are torn down
 * and rebuilt only when the row list itself changes; the caption is updated on any other change.
 */
#include "app/Settings/DiagnosticsSection.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/SmallButton.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"
#include "app/Settings/SettingsSectionCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace {

namespace P = DiagnosticsSectionPresenter;

constexpr double kNameSize = 12;
constexpr double kHealthSize = 10;

// One provider's line, read as one: "Claude Code, connected · Pro plan". The health wraps at the card's
// width, right-aligned beside the name: a long one ("unavailable · Open Claude Code and sign in, or connect
// its status line.") must not widen the settings column.
QWidget* providerRow(const DiagnosticsRow& model, QWidget* parent) {
    // Name and health sit side by side in a flush horizontal layout.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        themedLabel(QString::fromStdString(model.name), Theme::font(kNameSize), Theme::textSecondary(), row),
        0, Qt::AlignTop);
    auto* health = themedLabel(QString::fromStdString(model.health), Theme::font(kHealthSize),
                               Theme::textTertiary(), row);
    health->setWordWrap(true);
    health->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Stretch 1 gives the health label the width the name leaves, so it wraps there instead of
    // widening the row.
    layout->addWidget(health, 1);
    // Screen readers get the name and the health as one joined label.
    Accessibility::readAsOne(row, Accessibility::joined({model.name, model.health}));
    return row;
}

} // namespace

DiagnosticsSection::DiagnosticsSection(SettingsScreen& screen, QWidget* parent)
    : SettingsSection(screen, parent) {
    m_providers = new QWidget(this);
    m_providerRows = new QVBoxLayout(m_providers);
    m_providerRows->setContentsMargins(0, 0, 0, 0);
    m_providerRows->setSpacing(SettingsSectionCard::kRowSpacing);
    // Hidden until a model brings at least one row.
    m_providers->setVisible(false);
    rows()->addWidget(m_providers);
    m_lastUpdate = SettingsRows::caption({}, QFont::Normal, this);
    m_lastUpdate->setVisible(false);
    rows()->addWidget(m_lastUpdate);
    m_copy = new SmallButton(QString::fromUtf8(P::kCopy));
    connect(m_copy, &QAbstractButton::clicked, this, [this] { this->screen().actions().copyDiagnostics(); });
    rows()->addWidget(SettingsRows::buttonRow(m_copy, this));
}

void DiagnosticsSection::setInputs(const PopoverScreenInputs& inputs) {
    DiagnosticsSectionModel model =
        P::model(inputs.enabledProviders, inputs.providerHealth, inputs.lastRefresh, inputs.timeZone);
    if (model == m_model)
        return;
    if (model.rows != m_model.rows) {
        // takeAt(0) returns null once the layout is empty, ending the loop; each row widget and
        // its layout item are deleted.
        while (QLayoutItem* item = m_providerRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const DiagnosticsRow& row : model.rows)
            m_providerRows->addWidget(providerRow(row, m_providers));
        m_providers->setVisible(!model.rows.empty());
    }
    // No last update gives an empty caption, which the next line hides.
    const QString lastUpdate = QString::fromStdString(model.lastUpdate.value_or(std::string()));
    SettingsRows::setText(m_lastUpdate, lastUpdate);
    m_lastUpdate->setVisible(model.lastUpdate.has_value());
    m_model = std::move(model);
}

} // namespace lumetra
