#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/RecommendationsCardPresenter.h"

namespace lumetra {

// The dashboard's advice: up to three entries, each the providers it names and its text, read as one.
// A new model builds the content again; the same model leaves it alone, so a screen reader keeps its place.
class RecommendationsCard : public Card {
    Q_OBJECT
public:
    explicit RecommendationsCard(RecommendationsCardModel model, QWidget* parent = nullptr);

    void setModel(RecommendationsCardModel model);
    const RecommendationsCardModel& model() const { return m_model; }

private:
    void build();

    RecommendationsCardModel m_model;
};

} // namespace lumetra
