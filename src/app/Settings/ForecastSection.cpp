/*
 * Builds the Forecast card's basis picker from the presenter's items for the current settings, and
 * sends the chosen item's basis through the screen's actions.
 */
#include "app/Settings/ForecastSection.h"

#include "app/Kit/Picker.h"
#include "app/Settings/SettingsScreen.h"

#include <QVBoxLayout>

namespace lumetra {

namespace P = ForecastSectionPresenter;

ForecastSection::ForecastSection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    m_picker = new Picker(QString::fromUtf8(P::kDefaultBasis), this);
    connect(m_picker, &Picker::chosen, this, [this](int index) {
        // Only in-range indexes into the stored items are acted on.
        if (index >= 0 && std::size_t(index) < m_items.size())
            this->screen().actions().setBasis(m_items[std::size_t(index)].basis);
    });
    rows()->addWidget(m_picker);
}

void ForecastSection::setInputs(const PopoverScreenInputs& inputs) {
    m_items = P::basisItems(inputs.settings);
    std::vector<QString> titles;
    // Stays -1 when no item is marked selected; with several marked, the last one wins.
    int current = -1;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        titles.push_back(QString::fromStdString(m_items[i].title));
        if (m_items[i].selected)
            current = int(i);
    }
    m_picker->setItems(titles, current);
}

} // namespace lumetra
