/*
 * Shows a caption and a drop-down of forecast bases inside a settings section, and choosing an
 * entry calls the screen's setBasis action. The constructor fills the list from default settings.
 * Each setInputs call recomputes the items from the current settings and moves the shown choice to
 * the item marked selected, with the combo's signals blocked.
 */
#include "app/Popover/ForecastSection.h"

#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "app/Popover/SettingsScreen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace lumetra {

namespace P = ForecastSectionPresenter;

namespace {

constexpr double kFontSize = 12;

} // namespace

ForecastSection::ForecastSection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    const QString label = QString::fromUtf8(P::kDefaultBasis);
    auto* caption = themedLabel(label, Theme::font(kFontSize), Theme::textPrimary(), this);
    row->addWidget(caption);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(label);
    m_picker->setFont(Theme::font(kFontSize));
    // The caption's keyboard shortcut moves focus to the drop-down.
    caption->setBuddy(m_picker);
    // The titles come from default settings and are added once. setInputs later swaps in items for
    // the real settings but does not re-add titles, so indexes keep mapping row for row.
    m_items = P::basisItems(AppSettings{});
    for (const BasisPickerItem& item : m_items)
        m_picker->addItem(QString::fromStdString(item.title));
    // `activated` comes only from the user, never from setting the shown choice.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        // Rejects -1 (no current item) and any index past the item list.
        if (index >= 0 && std::size_t(index) < m_items.size())
            this->screen().actions().setBasis(m_items[std::size_t(index)].basis);
    });
    row->addWidget(m_picker);
    row->addStretch(1);
    rows()->addLayout(row);
}

void ForecastSection::setInputs(const PopoverScreenInputs& inputs) {
    m_items = P::basisItems(inputs.settings);
    // Blocks the combo's own signals while it selects, so a state update is not reported back as a
    // change.
    const QSignalBlocker blocker(m_picker);
    // If no item is marked selected, the shown choice stays as it was.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].selected)
            m_picker->setCurrentIndex(int(i));
}

} // namespace lumetra
