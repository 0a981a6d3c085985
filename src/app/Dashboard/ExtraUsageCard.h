#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/ExtraUsageCardPresenter.h"

namespace lumetra {

// Claude Code's paid overage: the amount spent, and against a cap a bar and the budget line.
// A new model builds the content again; the same model leaves it alone, so a screen reader keeps its place.
class ExtraUsageCard : public Card {
    Q_OBJECT
public:
    ExtraUsageCard(ExtraUsageCardModel model, bool reduceMotion, QWidget* parent = nullptr);

    void setModel(ExtraUsageCardModel model);
    const ExtraUsageCardModel& model() const { return m_model; }

private:
    void build();

    ExtraUsageCardModel m_model;
    bool m_reduceMotion;
};

} // namespace lumetra
