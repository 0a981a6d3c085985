#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/TrendsCardPresenter.h"

namespace lumetra {

// Each dashboard provider's week against the week before: a four-week sparkline, the tokens and the change.
// A new model builds the content again; the same model leaves it alone, so a screen reader keeps its place.
class TrendsCard : public Card {
    Q_OBJECT
public:
    explicit TrendsCard(TrendsCardModel model, QWidget* parent = nullptr);

    void setModel(TrendsCardModel model);
    const TrendsCardModel& model() const { return m_model; }

private:
    void build();

    TrendsCardModel m_model;
};

} // namespace lumetra
