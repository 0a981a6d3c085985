#pragma once

#include "Presenters/AgentsCardPresenter.h"
#include "Views/Card.h"

#include <functional>
#include <vector>

namespace lumetra {

class ProviderActivityMark;

// The dashboard's agents card: one row per dashboard provider, Codex and Claude with their activity.
class AgentsCard : public Card {
    Q_OBJECT
public:
    // `clock` is the steady time the activity marks' tide is drawn at.
    explicit AgentsCard(const AgentsCardModel& model, std::function<Seconds()> clock = {},
                        QWidget* parent = nullptr);

    const std::vector<ProviderActivityMark*>& activityMarks() const { return m_marks; }

private:
    std::vector<ProviderActivityMark*> m_marks;
};

} // namespace lumetra
