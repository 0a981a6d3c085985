#pragma once

#include "app/Kit/Card.h"
#include "core/Presenters/AntigravityCardPresenter.h"

#include <functional>
#include <vector>

namespace lumetra {

// The dashboard's Google Antigravity card: the reading's state or its model groups with a row per bucket.
// A model with the same groups and rows (only readings and times differ) updates the widgets in place, so
// a screen reader keeps its place; another one builds them again.
class AntigravityUsageCard : public Card {
    Q_OBJECT
public:
    // `reduceMotion` is the desktop's setting, passed to the bucket bars.
    explicit AntigravityUsageCard(const AntigravityCardModel& model, bool reduceMotion,
                                  QWidget* parent = nullptr);

    void setModel(const AntigravityCardModel& model);
    const AntigravityCardModel& model() const { return m_model; }

private:
    using Apply = std::function<void(const AntigravityCardModel&)>;

    void build();
    QWidget* header();
    QWidget* bucketRow(std::size_t group, std::size_t row);

    AntigravityCardModel m_model;
    bool m_reduceMotion;
    std::vector<Apply> m_apply;
};

} // namespace lumetra
