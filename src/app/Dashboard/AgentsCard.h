#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/AgentsCardPresenter.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace lumetra {

class ProviderActivityMark;
class QuickHelp;

// The dashboard's agents card: one row per dashboard provider, Codex and Claude with their activity.
class AgentsCard : public Card {
    Q_OBJECT
public:
    // `clock` is the steady time the activity marks' tide is drawn at.
    explicit AgentsCard(const AgentsCardModel& model, std::function<Seconds()> clock = {},
                        QWidget* parent = nullptr);

    // A model with the same rows updates them in place, so a running tide keeps its phase; other models
    // build the rows again.
    void setModel(const AgentsCardModel& model);
    const AgentsCardModel& model() const { return m_model; }
    const std::vector<ProviderActivityMark*>& activityMarks() const { return m_marks; }

private:
    struct Row {
        QWidget* widget;
        QLabel* status;
        ProviderActivityMark* mark; // null for a still mark
        QuickHelp* help;            // null without help
        std::optional<std::string> helpText;
    };

    void build();
    void apply(Row& row, const AgentsCardRow& shown);

    AgentsCardModel m_model;
    std::function<Seconds()> m_clock;
    QLabel* m_title;
    QVBoxLayout* m_rows;
    std::vector<Row> m_shown;
    std::vector<ProviderActivityMark*> m_marks;
};

} // namespace lumetra
