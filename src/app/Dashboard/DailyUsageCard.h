#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/DailyUsageCardPresenter.h"

namespace lumetra {

// Each dashboard provider's tokens of the last seven days as bars, with its average and spend.
// A new model builds the content again; the same model leaves it alone, so a screen reader keeps its place.
class DailyUsageCard : public Card {
    Q_OBJECT
public:
    explicit DailyUsageCard(DailyUsageCardModel model, QWidget* parent = nullptr);

    void setModel(DailyUsageCardModel model);
    const DailyUsageCardModel& model() const { return m_model; }

private:
    void build();

    DailyUsageCardModel m_model;
};

} // namespace lumetra
