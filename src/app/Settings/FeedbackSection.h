#pragma once

#include "app/Settings/SettingsSection.h"

namespace lumetra {

class SmallButton;

// The Feedback card: the button that starts a mail message to the maker, and where it opens.
class FeedbackSection final : public SettingsSection {
    Q_OBJECT
public:
    FeedbackSection(SettingsScreen& screen, QWidget* parent);

    void setInputs(const PopoverScreenInputs&) override {}

    SmallButton* reportButton() const { return m_report; }

private:
    SmallButton* m_report;
};

} // namespace lumetra
