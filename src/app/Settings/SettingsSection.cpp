/*
 * Gives each section a margin-free column whose row spacing matches the card's own rows, so
 * subclasses only add rows.
 */
#include "app/Settings/SettingsSection.h"

#include "app/Settings/SettingsSectionCard.h"

#include <QVBoxLayout>

namespace lumetra {

SettingsSection::SettingsSection(SettingsScreen& screen, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_rows(new QVBoxLayout(this)) {
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(SettingsSectionCard::kRowSpacing);
}

} // namespace lumetra
