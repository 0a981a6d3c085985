/*
 * Fills the More providers card once, at construction, with one row per name from the presenter.
 * Each row has a symbol and the name at the left and a coming-soon label at the right. setInputs
 * does nothing, so the rows never change afterwards.
 */
#include "app/Settings/MoreProvidersSection.h"

#include "app/Kit/SymbolText.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "core/Presenters/MoreProvidersSectionPresenter.h"
#include "core/Presenters/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace P = MoreProvidersSectionPresenter;

MoreProvidersSection::MoreProvidersSection(SettingsScreen& screen, QWidget* parent)
    : SettingsSection(screen, parent) {
    for (const std::string& name : P::names()) {
        auto* row = new QHBoxLayout;
        // The symbol before the name; only the name is read.
        row->addWidget(new SymbolText(QString::fromUtf8(P::kSymbol), Palette::textTertiary, name,
                                      Palette::textSecondary, P::kNameSize, this),
                       0, Qt::AlignVCenter);
        // The stretch keeps the coming-soon label at the row's right edge, whatever the width of
        // the name.
        row->addStretch(1);
        row->addWidget(themedLabel(QString::fromUtf8(P::kComingSoon), Theme::font(P::kComingSoonSize),
                                   Theme::textTertiary(), this),
                       0, Qt::AlignVCenter);
        rows()->addLayout(row);
    }
}

} // namespace lumetra
