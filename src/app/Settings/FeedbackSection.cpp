/*
 * Builds the Feedback card: one button that asks the screen's actions to send feedback, with a
 * caption under it. It takes no inputs, so setInputs does nothing.
 */
#include "app/Settings/FeedbackSection.h"

#include "app/Kit/SmallButton.h"
#include "app/Settings/SettingsRows.h"
#include "app/Settings/SettingsScreen.h"
#include "core/Presenters/FeedbackSectionPresenter.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace P = FeedbackSectionPresenter;

FeedbackSection::FeedbackSection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    m_report = new SmallButton(QString::fromUtf8(P::kReport));
    // The click is only forwarded; the card keeps no state.
    connect(m_report, &QAbstractButton::clicked, this, [this] { this->screen().actions().sendFeedback(); });
    rows()->addWidget(SettingsRows::buttonRow(m_report, this));
    rows()->addWidget(SettingsRows::caption(QString::fromUtf8(P::kCaption), QFont::Normal, this));
}

} // namespace lumetra
