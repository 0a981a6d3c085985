/*
 * Shows whether the Codex tool was found, as a status pill above a wrapped caption, both taken
 * from the presenter's model. The constructor fills them from the not-found model; each setInputs
 * call rebuilds the model from the found flag and updates both in place.
 */
#include "app/Settings/CodexSection.h"

#include "app/Kit/StatusPill.h"
#include "app/Kit/Theme.h"
#include "app/Settings/SettingsRows.h"
#include "core/Presenters/CodexSectionPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumetra {

namespace P = CodexSectionPresenter;

CodexSection::CodexSection(SettingsScreen& screen, QWidget* parent) : SettingsSection(screen, parent) {
    // Starts from the not-found state until the first inputs arrive.
    const CodexSectionModel model = P::model(false);
    auto* row = new QHBoxLayout;
    m_pill = new StatusPill(model.pill, this);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    row->addStretch(1);
    rows()->addLayout(row);
    m_caption = SettingsRows::wrappedText(QString::fromStdString(model.caption), P::kCaptionSize,
                                          Theme::textTertiary(), this);
    rows()->addWidget(m_caption);
}

void CodexSection::setInputs(const PopoverScreenInputs& inputs) {
    const CodexSectionModel model = P::model(inputs.codexFound);
    m_pill->setModel(model.pill);
    SettingsRows::setText(m_caption, QString::fromStdString(model.caption));
}

} // namespace lumetra
