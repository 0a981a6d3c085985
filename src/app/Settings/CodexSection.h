#pragma once

#include "app/Settings/SettingsSection.h"

class QLabel;

namespace lumetra {

class StatusPill;

// The Codex card: whether the Codex command-line tool is on the search path, as the state last found.
class CodexSection final : public SettingsSection {
    Q_OBJECT
public:
    CodexSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs& inputs) override;

    StatusPill* pill() const { return m_pill; }
    QLabel* caption() const { return m_caption; }

private:
    StatusPill* m_pill;
    QLabel* m_caption;
};

} // namespace lumetra
